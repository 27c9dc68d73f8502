// The basic and dated layouts, and the depth rules of the indentation.
#include "fixture.h"

#include <regex>

namespace {

// FILETIME ticks of `seconds` since 1970 (UTC) and `ticks` into that second.
constexpr uint64_t ticksAt(int64_t seconds, uint64_t ticks = 0)
{
    return 116444736000000000ull + static_cast<uint64_t>(seconds) * 10000000ull + ticks;
}

constexpr int64_t kExampleSecond = 1709647629; // 5 March 2024 14:07:09 UTC
constexpr uint64_t kExampleStamp = ticksAt(kExampleSecond, 120 * 10000ull + 5678); // millisecond 120

class LayoutTest : public LoggingTest {
protected:
    // Identifiers 1A2C and 3F0, the clocks at 5 March 2024 14:07:09.120,
    // local time read as UTC.
    void fixTheClock()
    {
        fake.fixedClock = true;
        fake.processId = 0x1A2C;
        fake.threadId = 0x3F0;
        fake.now = kExampleSecond;
        fake.systemTicks = kExampleStamp;
    }

    std::string format(const log4c_layout_type &type, int priority, const char *category, const char *message,
                       uint64_t stamp = kExampleStamp)
    {
        log4c_event event = {};
        event.category = category;
        event.priority = priority;
        event.message = message;
        event.timestamp = stamp;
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
    FILETIME now = {};
    platform_system().GetSystemTimeAsFileTime(&now);
    const uint64_t stamp = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    std::string line = format(log4c_layout_type_dated, 300, "TUXAN", "plain", stamp);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(
        line, parts,
        std::regex(
            R"(\[([0-9A-F]+):([0-9A-F]+)\] (\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d{3}) ERROR    TUXAN      plain\n)")))
        << visible(line);
    EXPECT_EQ(std::stoul(parts[1].str(), nullptr, 16), platform_system().GetCurrentProcessId());
    EXPECT_EQ(std::stoul(parts[2].str(), nullptr, 16), platform_system().GetCurrentThreadId());
    // The machine's local time of the stamp, to the millisecond.
    const time_t second = static_cast<time_t>((stamp - ticksAt(0)) / 10000000);
    struct tm local = {};
    ASSERT_NE(platform_system().localtime(&second, &local), nullptr);
    EXPECT_EQ(std::stoi(parts[3].str()), local.tm_mday);
    EXPECT_EQ(std::stoi(parts[4].str()), local.tm_mon + 1);
    EXPECT_EQ(std::stoi(parts[5].str()), local.tm_year + 1900);
    EXPECT_EQ(std::stoi(parts[6].str()), local.tm_hour);
    EXPECT_EQ(std::stoi(parts[7].str()), local.tm_min);
    EXPECT_EQ(std::stoi(parts[8].str()), local.tm_sec);
    EXPECT_EQ(std::stoul(parts[9].str()), (stamp - ticksAt(0)) / 10000 % 1000);
}

// A line's date, time and milliseconds are those of the event's stamp, taken
// when it was dispatched, whatever the clock in seconds says when the line is
// formatted: ahead of the stamp (an event a tick before a second boundary,
// formatted after it) or behind it (a seconds clock that lags the precise
// one, as Linux's coarse clock and Wine's do).
TEST_F(LayoutTest, DatedLineIsTheInstantOfTheEventsStamp)
{
    fixTheClock();
    constexpr int64_t k2024 = 1704067200; // 1 January 2024 00:00:00 UTC
    constexpr int64_t kMarch2024 = 1709251200;
    struct Case {
        uint64_t stamp;
        time_t secondsClock;
        const char *shown;
    };
    const Case cases[] = {
        {ticksAt(kExampleSecond, 9999999), kExampleSecond + 1, "05/03/2024 14:07:09.999"},
        {ticksAt(kExampleSecond + 1), kExampleSecond, "05/03/2024 14:07:10.000"},
        {ticksAt(kExampleSecond + 1, 40000), kExampleSecond + 1, "05/03/2024 14:07:10.004"},
        {ticksAt(k2024 - 1, 9990000), k2024, "31/12/2023 23:59:59.999"},
        {ticksAt(k2024), k2024 - 1, "01/01/2024 00:00:00.000"},
        {ticksAt(kMarch2024 - 1, 9999999), kMarch2024, "29/02/2024 23:59:59.999"},
    };
    log4c_category *tuxan = log4c_category_get("TUXAN");
    log4c_category_set_appender(tuxan, recordingAppender("recorded", log4c_layout_get("dated")));
    for (const Case &c : cases) {
        fake.systemTicks = c.stamp; // the event's stamp, taken as it is dispatched
        fake.now = c.secondsClock;  // what a second read of the clock would say
        log4c_category_log(tuxan, 600, "m");
    }
    ASSERT_EQ(g_recorder.rendered.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(g_recorder.rendered[i], std::string("[1A2C:3F0] ") + cases[i].shown + " INFO     TUXAN      m\n");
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
        int64_t second;   // since 1970, UTC (the fake's local time)
        const char *date; // as the format writes that second
        const char *category;
        size_t messageLength;
    };
    constexpr int64_t kLastOf9999 = 253402300799;
    const Case cases[] = {
        {0, 0, 0, "01/01/1970 00:00:00", "C", 1},
        {0xFFFFFFFF, 0x10, kLastOf9999, "31/12/9999 23:59:59", "TUXAN", 1},
        {1, 2, kLastOf9999 + 1, "01/01/10000 00:00:00", "a.category.longer.than.ten", 3}, // five digits
        {0x1A2C, 0x3F0, kExampleSecond, "05/03/2024 14:07:09", "C", 9999 - 55 - 1}, // the line and its NUL: 10 000 bytes
        {0x1A2C, 0x3F0, kExampleSecond, "05/03/2024 14:07:09", "C", 9999 - 55},     // one more: cut
    };
    for (const Case &c : cases) {
        fake.processId = c.processId;
        fake.threadId = c.threadId;
        const std::string message(c.messageLength, 'm');
        std::vector<char> expected(10000);
        int length = snprintf(expected.data(), expected.size(), "[%X:%X] %s.120 %-8s %-10s %s\n",
                              static_cast<unsigned>(c.processId), static_cast<unsigned>(c.threadId), c.date, "INFO",
                              c.category, message.c_str());
        if (length >= 10000) {
            expected[9998] = '\n';
            expected[9999] = '\0';
        }
        EXPECT_EQ(format(log4c_layout_type_dated, 600, c.category, message.c_str(), ticksAt(c.second, 120 * 10000ull)),
                  std::string(expected.data()))
            << c.processId << " " << c.second << " " << c.messageLength;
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
    // A stamp past what FILETIME describes has no millisecond either.
    fake.localtimeFails = false;
    EXPECT_EQ(format(log4c_layout_type_dated, 600, "C", "far", 0x8000000000000000ull | kExampleStamp),
              "[1A2C:3F0] 00/00/0000 00:00:00.000 INFO     C          far\n");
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
