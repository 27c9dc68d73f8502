// The basic and dated layouts, and the depth rules of the indentation.
#include "fixture.h"

#include <regex>

namespace {

class LayoutTest : public LoggingTest {
protected:
    // 5 March 2024 14:07:09 local, identifiers 1A2C and 3F0, event millisecond 120.
    void fixTheClock()
    {
        fake.fixedClock = true;
        fake.processId = 0x1A2C;
        fake.threadId = 0x3F0;
        fake.now = 1709647629;
        fake.localNow = {};
        fake.localNow.tm_mday = 5;
        fake.localNow.tm_mon = 2;
        fake.localNow.tm_year = 124;
        fake.localNow.tm_hour = 14;
        fake.localNow.tm_min = 7;
        fake.localNow.tm_sec = 9;
    }

    std::string format(const log4c_layout_type &type, int priority, const char *category, const char *message)
    {
        log4c_event event = {};
        event.category = category;
        event.priority = priority;
        event.message = message;
        event.timestamp = 133540000000000000ull + 120 * 10000ull + 5678; // millisecond 120
        const char *text = type.format(nullptr, &event);
        return text ? text : "(none)";
    }
};

TEST_F(LayoutTest, BasicLine)
{
    struct Case {
        int priority;
        const char *category;
        const char *message;
        const char *line;
    };
    const Case cases[] = {
        {700, "TUXAN", "[usInitialiser]", "DEBUG    TUXAN - [usInitialiser]\n"},
        {650, "c", "50% %s", "INFO     c - 50% %s\n"},
        {1200, "a.very.long.category", "", "UNKNOWN  a.very.long.category - \n"},
        {100, "x", "m", "ALERT    x - m\n"},
    };
    indent_depth = 3; // plays no part in a basic line
    setIndentUnit("\t");
    indent_mark = LOG4C_MARK_ENTRY;
    for (const Case &c : cases)
        EXPECT_EQ(format(log4c_layout_type_basic, c.priority, c.category, c.message), c.line);

    std::string line = format(log4c_layout_type_basic, 600, "c", std::string(2000, 'z').c_str());
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line.substr(0, 14), "INFO     c - z");
    EXPECT_EQ(line.substr(1020), "zz\n");
}

TEST_F(LayoutTest, DatedLineOfTheExample)
{
    fixTheClock();
    indent_mark = LOG4C_MARK_ENTRY;
    EXPECT_EQ(format(log4c_layout_type_dated, 600, "TUXAN", "[LitNombreResources]"),
              "[1A2C:3F0] 05/03/2024 14:07:09.120 INFO     TUXAN      [LitNombreResources] => IN\n");
    indent_mark = LOG4C_MARK_EXIT;
    EXPECT_EQ(format(log4c_layout_type_dated, 1200, "a.long.category", "100% %d"),
              "[1A2C:3F0] 05/03/2024 14:07:09.120 UNKNOWN  a.long.category 100% %d <= OUT\n");
    indent_mark = LOG4C_MARK_PLAIN;
    EXPECT_EQ(format(log4c_layout_type_dated, 650, "C", ""),
              "[1A2C:3F0] 05/03/2024 14:07:09.120 INFO     C          \n");

    // Too long for the buffer: cut to 9999 characters, its line end kept
    // last, so that the next line starts on a line of its own.
    std::string line = format(log4c_layout_type_dated, 600, "C", std::string(20000, 'm').c_str());
    EXPECT_EQ(line.size(), 9999u);
    EXPECT_EQ(line.substr(9996), "mm\n");
}

TEST_F(LayoutTest, DatedLineFromTheRealClock)
{
    indent_mark = LOG4C_MARK_PLAIN;
    std::string line = format(log4c_layout_type_dated, 300, "TUXAN", "plain");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(
        line, parts,
        std::regex(
            R"(\[([0-9A-F]+):([0-9A-F]+)\] (\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d)\.120 ERROR    TUXAN      plain\n)")))
        << visible(line);
    EXPECT_EQ(std::stoul(parts[1].str(), nullptr, 16), platform_system().GetCurrentProcessId());
    EXPECT_EQ(std::stoul(parts[2].str(), nullptr, 16), platform_system().GetCurrentThreadId());
    time_t now = platform_system().time(nullptr);
    struct tm local = {};
    platform_system().localtime(&now, &local);
    EXPECT_EQ(std::stoi(parts[5].str()), local.tm_year + 1900);
    EXPECT_EQ(std::stoi(parts[4].str()), local.tm_mon + 1);
    EXPECT_LE(std::stoi(parts[6].str()), 23);
}

TEST_F(LayoutTest, DatedIndentation)
{
    fixTheClock();
    struct Case {
        const char *unit;
        int depth;
        int mark;
        const char *expected;
    };
    const Case cases[] = {
        {"\t", 3, 0, "\t\t\tm"},    {"\t", 3, 2, "\t\tm <= OUT"}, {"\t", 3, 1, "\t\t\tm => IN"},
        {"\t", 0, 1, "m => IN"},    {"\t", 1, 2, "m <= OUT"},     {"\t", -2, 0, "m"},
        {"  ", 2, 0, "    m"},      {"ab", 2, 2, "abm <= OUT"},   {"", 4, 0, "m"},
        {nullptr, 3, 1, "m => IN"},
    };
    const std::string prefix = "[1A2C:3F0] 05/03/2024 14:07:09.120 INFO     C          ";
    for (const Case &c : cases) {
        platform().free(indent_unit);
        indent_unit = nullptr;
        if (c.unit)
            setIndentUnit(c.unit);
        indent_depth = c.depth;
        indent_mark = c.mark;
        EXPECT_EQ(visible(format(log4c_layout_type_dated, 600, "C", "m")), visible(prefix + c.expected + "\n"))
            << "unit '" << visible(c.unit ? c.unit : "(none)") << "' depth " << c.depth << " mark " << c.mark;
    }
}

// The dated line is written without the formatter where it can be: the same
// bytes as the format "[%X:%X] %02d/%02d/%04d %02d:%02d:%02d.%03ld %-8s %-10s
// %s%s%s\n" gives, at the edges of every field and of the buffer.
TEST_F(LayoutTest, DatedLineIsTheFormatsLineAtEveryEdge)
{
    fixTheClock();
    indent_mark = LOG4C_MARK_PLAIN;
    struct Case {
        DWORD processId, threadId;
        int year, hour; // tm_year + 1900, tm_hour
        const char *category;
        size_t messageLength;
    };
    const Case cases[] = {
        {0, 0, 2024, 0, "C", 1},
        {0xFFFFFFFF, 0x10, 9999, 23, "TUXAN", 1},
        {1, 2, 10000, 7, "a.category.longer.than.ten", 3}, // a year of five digits
        {1, 2, 2024, 100, "C", 3},                           // an hour of three
        {0x1A2C, 0x3F0, 2024, 14, "C", 9999 - 55 - 1},       // the line and its NUL fill the 10 000 bytes
        {0x1A2C, 0x3F0, 2024, 14, "C", 9999 - 55},           // one more: cut
    };
    for (const Case &c : cases) {
        fake.processId = c.processId;
        fake.threadId = c.threadId;
        fake.localNow.tm_year = c.year - 1900;
        fake.localNow.tm_hour = c.hour;
        const std::string message(c.messageLength, 'm');
        std::vector<char> expected(10000);
        int length = snprintf(expected.data(), expected.size(), "[%X:%X] %02d/%02d/%04d %02d:%02d:%02d.%03ld %-8s %-10s %s%s%s\n",
                              static_cast<unsigned>(c.processId), static_cast<unsigned>(c.threadId), 5, 3, c.year, c.hour,
                              7, 9, 120L, "INFO", c.category, "", message.c_str(), "");
        if (length >= 10000) {
            expected[9998] = '\n';
            expected[9999] = '\0';
        }
        EXPECT_EQ(format(log4c_layout_type_dated, 600, c.category, message.c_str()), std::string(expected.data()))
            << c.processId << " " << c.year << " " << c.hour << " " << c.messageLength;
    }
}

TEST_F(LayoutTest, DatedLineWhenTheClockCannotBeConverted)
{
    fixTheClock();
    fake.localtimeFails = true;
    indent_mark = LOG4C_MARK_PLAIN;
    // The event keeps its own message and line end; the date reads as zeros.
    EXPECT_EQ(format(log4c_layout_type_dated, 600, "C", "still here"),
              "[1A2C:3F0] 00/00/0000 00:00:00.120 INFO     C          still here\n");
}

// An exported call through the configuration loader, as the trace file shows it.
TEST_F(LayoutTest, DepthFollowsEntryAndExitLines)
{
    fixTheClock();
    const std::string path = file("trace.log");
    log4c_appender *appender = log4c_appender_get(path.c_str());
    log4c_appender_set_layout(appender, log4c_layout_get("dated"));
    log4c_category *tuxan = log4c_category_get("TUXAN");
    log4c_category_set_appender(tuxan, appender);
    setDepthTable({"other", path});
    setIndentUnit("\t");

    log4c_category_log_entry(tuxan, 600, "[LitNombreResources]");
    log4c_category_log_entry(tuxan, 700, "[usInitialiser]");
    log4c_category_log(tuxan, 700, "Recuperation du nombre de canaux");
    log4c_category_log_exit(tuxan, 700, "[usInitialiser code retour : 0x0]");
    log4c_category_log(tuxan, 700, "Nombre de ressource = 3");
    log4c_category_log_exit(tuxan, 600, "[LitNombreResources code retour : 0x0]");
    EXPECT_EQ(indent_table[1].depth, 0);
    EXPECT_EQ(indent_table[0].depth, 0);

    const std::string head = "[1A2C:3F0] 05/03/2024 14:07:09.";
    const char *tails[] = {
        "INFO     TUXAN      [LitNombreResources] => IN",
        "DEBUG    TUXAN      \t[usInitialiser] => IN",
        "DEBUG    TUXAN      \t\tRecuperation du nombre de canaux",
        "DEBUG    TUXAN      \t[usInitialiser code retour : 0x0] <= OUT",
        "DEBUG    TUXAN      \tNombre de ressource = 3",
        "INFO     TUXAN      [LitNombreResources code retour : 0x0] <= OUT",
    };
    std::string bytes = readFile(path);
    size_t position = 0;
    for (const char *tail : tails) {
        size_t end = bytes.find("\r\n", position);
        ASSERT_NE(end, std::string::npos) << visible(bytes);
        std::string line = bytes.substr(position, end - position);
        EXPECT_EQ(line.substr(0, head.size()), head);
        EXPECT_EQ(visible(line.substr(head.size() + 4)), visible(tail)); // after the milliseconds and a blank
        position = end + 2;
    }
    EXPECT_EQ(position, bytes.size());
}

TEST_F(LayoutTest, DepthIsCountedPerFile)
{
    fixTheClock();
    const std::string first = file("first.log");
    const std::string second = file("second.log");
    const std::string untracked = file("untracked.log");
    setDepthTable({first, second, ""});
    setIndentUnit(">");
    log4c_category *one = log4c_category_get("one");
    log4c_category *two = log4c_category_get("two");
    log4c_category *three = log4c_category_get("three");
    const std::string paths[] = {first, second, untracked};
    log4c_category *categories[] = {one, two, three};
    for (int i = 0; i < 3; ++i) {
        log4c_appender *appender = log4c_appender_get(paths[i].c_str());
        log4c_appender_set_layout(appender, log4c_layout_get("dated"));
        log4c_category_set_appender(categories[i], appender);
    }

    log4c_category_log_entry(one, 600, "a");
    log4c_category_log_entry(one, 600, "b");
    log4c_category_log(two, 600, "flush");      // its own depth, 0
    log4c_category_log(one, 600, "deep");       // loads depth 2
    log4c_category_log(three, 600, "borrowed"); // not in the table: the last loaded depth
    EXPECT_EQ(indent_table[0].depth, 2);
    EXPECT_EQ(indent_table[1].depth, 0);

    auto lastMessage = [](const std::string &path) {
        std::string bytes = readFile(path);
        std::string line = bytes.substr(0, bytes.size() - 2);
        line = line.substr(line.rfind('\n') + 1);
        return line.substr(55); // after "[1A2C:3F0] 05/03/2024 14:07:09.120 INFO     one        "
    };
    EXPECT_EQ(lastMessage(second), "flush");
    EXPECT_EQ(lastMessage(first), ">>deep");
    EXPECT_EQ(lastMessage(untracked), ">>borrowed");
}

} // namespace
