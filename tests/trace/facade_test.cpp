// The trace facade and the lines of the loader and the exports, caught by an
// appender of the test's own on the category "TUXAN".
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "config/initbri.h"
#include "config/tables.h"
#include "config/tuxanw64.h"
#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "logging/inc/indent.h"
#include "logging/inc/init.h"
#include "platform/host/environment.h"
#include "tests/config/fixture.h"
#include "trace/startup.h"
#include "trace/trace.h"

using namespace configtest;

namespace {

// Checks what the trace functions hand to the logging library, by recording lines in memory
// instead of a file. The suite first starts tracing with no configuration and counts what gets
// through, then writes a configuration and starts again. From then on tracing stays on for the
// whole process, so the tests share one start. A trace call reaches the capturing appender, which
// adds a record to g_lines, and each test compares those records with literal ones or with the C
// runtime's output. SetUp empties g_lines before each test, and tests clear it again between
// steps.
struct Line {
    int priority;
    int mark; // 0 plain, 1 entry, 2 exit
    std::string message;
    bool operator==(const Line &) const = default;
};

std::vector<Line> g_lines;

int captureOpen(log4c_appender *) { return 0; }
// Reads indent_mark at the moment of the append, since the event itself does not carry the entry
// or exit mark. It takes no lock, so the two-thread test relies on the facade letting one append
// through at a time.
int captureAppend(log4c_appender *, const log4c_event *event)
{
    g_lines.push_back({event->priority, indent_mark, event->message ? event->message : "(null)"});
    return 0;
}
int captureClose(log4c_appender *) { return 0; }
const log4c_appender_type kCaptureType = {"capture", captureOpen, captureAppend, captureClose};

// Gives the category a threshold of 800, the highest level used in this file, so that a line at
// 800 that goes missing was dropped before the category. The ASSERT_NE leaves this helper only;
// the caller carries on.
void captureTuxanLines()
{
    log4c_appender *appender = log4c_appender_get("capture");
    ASSERT_NE(appender, nullptr);
    log4c_appender_set_type(appender, &kCaptureType);
    log4c_category *category = log4c_category_get("TUXAN");
    log4c_category_set_priority(category, 800);
    log4c_category_set_appender(category, appender);
}

// Runs once with tracing off and once with it on, so both results come from the same twelve calls.
void traceAllKinds()
{
    traceEntry(600, "entry %d", 600);
    traceEntry(700, "entry %d", 700);
    traceEntry(800, "entry %d", 800);
    traceEntry(400, "entry %d", 400);
    traceExit(600, "exit %d", 600);
    traceExit(700, "exit %d", 700);
    traceExit(800, "exit %d", 800);
    traceExit(300, "exit %d", 300);
    traceInfo("info");
    traceDebug("debug");
    traceWarning("warning");
    traceError("error");
}

// Keeps the order of g_lines, so the nesting of calls can be compared as one sequence.
std::vector<Line> entryAndExitLines()
{
    std::vector<Line> marked;
    for (const Line &line : g_lines)
        if (line.mark != 0)
            marked.push_back(line);
    return marked;
}

// One process: tracing off without a configuration, then on for every test
// after it.
class Facade : public ::testing::Test {
protected:
    // The order matters: the start without a configuration must come first, because nothing here
    // turns tracing off again. Results of that phase are kept in statics, as g_lines is cleared
    // before the first test body runs.
    static void SetUpTestSuite()
    {
        tree_ = new TempTree;
        platform_set_variable("ALLUSERSPROFILE", tree_->root.string().c_str());
        platform_set_variable("USERPROFILE", tree_->root.string().c_str());
        // No logging configuration: the start fails and tracing stays off.
        traceStartup();
        lockMadeWhileOff_ = g_traceLockCreated == 1;
        startedWhileOff_ = g_traceStarted == 1;
        // The appender must be in place before the calls below; without it, a count of zero lines
        // would prove nothing.
        captureTuxanLines();
        traceAllKinds();
        linesWhileOff_ = g_lines.size();

        tree_->write("Application Data/lumentarvio/brelo/log4crc.xml", "<?xml version=\"1.0\"?>\n<log4c>\n</log4c>\n");
        traceStartup();
        startedWithConfiguration_ = g_traceStarted == 1 && log4c_is_initialized() == 1;
        // Installed again after the second start, so the tests do not depend on what that start
        // leaves on the category.
        captureTuxanLines();
    }
    static void TearDownTestSuite()
    {
        delete tree_;
        tree_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test reports misleading
        // differences when the start itself failed.
        ASSERT_TRUE(startedWithConfiguration_);
        g_lines.clear();
    }

    // brelo.ini made of the minimal file with `line` changed to `replacement`,
    // as the loader's file.
    static fs::path useIni(const char *line = nullptr, const char *replacement = nullptr)
    {
        const std::string text = line ? replaceLine(kMinimalIni, line, replacement) : std::string(kMinimalIni);
        fs::path ini = tree_->write("brelo.ini", text);
        EXPECT_TRUE(copyText(g_config.configPath, sizeof g_config.configPath, ini.string().c_str()));
        return ini;
    }
    // Compares level, mark and text together, but not the position among the lines.
    static bool has(const Line &wanted)
    {
        for (const Line &line : g_lines)
            if (line == wanted)
                return true;
        return false;
    }

    static TempTree *tree_;
    static bool lockMadeWhileOff_, startedWhileOff_, startedWithConfiguration_;
    static size_t linesWhileOff_;
};

TempTree *Facade::tree_ = nullptr;
// The flags begin with the values that fail the first test, so a set-up that never reached them
// cannot pass for a good one.
bool Facade::lockMadeWhileOff_ = false, Facade::startedWhileOff_ = true, Facade::startedWithConfiguration_ = false;
size_t Facade::linesWhileOff_ = 0;

TEST_F(Facade, OffWithoutAConfigurationOnWithOne)
{
    EXPECT_TRUE(lockMadeWhileOff_);
    EXPECT_FALSE(startedWhileOff_);
    EXPECT_EQ(linesWhileOff_, 0u);
    EXPECT_TRUE(startedWithConfiguration_);
}

TEST_F(Facade, EachKindOfLineAtItsLevel)
{
    traceAllKinds();
    // Ten lines for twelve calls: both calls at 800 write nothing. Entry 400 is recorded at 300
    // and exit 300 at 600, while their texts still show the number that was passed.
    const std::vector<Line> expected = {
        {600, 1, "entry 600"}, {700, 1, "entry 700"}, {300, 1, "entry 400"}, {600, 2, "exit 600"}, {700, 2, "exit 700"},
        {600, 2, "exit 300"},  {600, 0, "info"},      {700, 0, "debug"},     {400, 0, "warning"},  {300, 0, "error"},
    };
    EXPECT_EQ(g_lines, expected);
}

// What the C runtime's formatter writes of `format` with `args`, for the
// line traceDebug writes of them.
std::string g_formatted;
// A buffer of 10000 leaves room for 9999 characters and the NUL, which is the cut expected of the
// facade. Assigning from text.data() stops at the first NUL, so "ab%cde" with 0 gives "ab".
template <typename... Args> void traceAndFormat(const char *format, Args... args)
{
    std::vector<char> text(10000);
    snprintf(text.data(), text.size(), format, args...);
    g_formatted = text.data();
    traceDebug(format, args...);
}

// The text is static, so the pointer taken from it outlives the call, but the next call overwrites
// it.
const std::string &zeds(size_t count)
{
    static std::string text;
    text.assign(count, 'z');
    return text;
}

// The message is the C runtime formatter's byte for byte, whether the facade
// writes its conversions itself or leaves them to the formatter; cut to 9999
// characters, and never formatted twice.
TEST_F(Facade, MessagesAsTheFormatterWritesThem)
{
    // The lambdas capture nothing and so convert to plain function pointers. The lengths are set
    // at the edge: 9997 letters and 123 make 10000 characters, so the 3 is lost; 9998 letters, a
    // percent and q also make 10000, so the q is lost.
    struct Case {
        const char *what;
        void (*write)();
    } cases[] = {
        {"no conversion", [] { traceAndFormat("no conversion"); }},
        {"empty", [] { traceAndFormat(""); }},
        {"every plain conversion",
         [] { traceAndFormat("%s|%d|%i|%c|%hx|%%|%s", "abc", INT_MIN, INT_MAX, 'A', 0xBEEF, ""); }},
        {"signs and short hexadecimal", [] { traceAndFormat("%d %i %d %hx %hx %hx", -1, 0, 10, -1, 0x12345, 0); }},
        {"ends at the NUL of a %c", [] { traceAndFormat("ab%cde", 0); }},
        {"cut within the number", [] { traceAndFormat("%s%d", zeds(9997).c_str(), 123); }},
        {"cut after the percent", [] { traceAndFormat("%s%%%c", zeds(9998).c_str(), 'q'); }},
        {"cut to 9999", [] { traceAndFormat("%s", zeds(12000).c_str()); }},
        {"a value's conversions are not formatted again", [] { traceAndFormat("value = %s", "100%s%d%n"); }},
        {"flags, widths and other conversions: the formatter's",
         [] { traceAndFormat("%5d|%-4s|%u|%X|%ld|%.2s|%hd|%x", 42, "ab", 7u, 0xABCu, 9L, "abcdef", 5, 0x1Fu); }},
        {"a null text: the formatter's",
         [] {
             // volatile keeps the compiler from knowing the pointer is null, so the call is made
             // with a value found at run time. The %d after it shows that the next argument is
             // still read correctly.
             const char *volatile absent = nullptr;
             traceAndFormat("[%s] after %d", static_cast<const char *>(absent), 1);
         }},
    };
    for (const Case &c : cases) {
        g_lines.clear();
        c.write();
        // Must be fatal, as the next lines index the first element.
        ASSERT_EQ(g_lines.size(), 1u) << c.what;
        EXPECT_EQ(g_lines[0].message, g_formatted) << c.what;
        EXPECT_LE(g_lines[0].message.size(), 9999u) << c.what;
    }
}

TEST_F(Facade, LinesOfTwoThreadsStayWholeAndNoneIsLost)
{
    // Each line is 200 copies of one letter, so a line mixing the two threads' text equals neither
    // expected string.
    auto writer = [](char letter) {
        const std::string text(200, letter);
        for (int i = 0; i < 500; ++i)
            traceInfo("%s", text.c_str());
    };
    std::thread first(writer, 'a'), second(writer, 'b');
    first.join();
    second.join();
    // Read only after both joins; twice 500 calls make 1000 lines.
    ASSERT_EQ(g_lines.size(), 1000u);
    for (const Line &line : g_lines)
        EXPECT_TRUE(line.message == std::string(200, 'a') || line.message == std::string(200, 'b'));
}

TEST_F(Facade, ExportsAndTheLoaderTraceThroughIt)
{
    // The alias holds conversions on purpose: it must appear in the trace as P%s%d, which fails if
    // the value is ever used as a format.
    const fs::path ini = useIni("NomAlias1=", "NomAlias1=P%s%d");
    uint16_t count = 0;
    ASSERT_EQ(DonneNombreRessources(&count), 0);
    // Exits come in the reverse order of entries. The two outer calls trace at 600 and the two
    // loader steps at 700.
    const std::vector<Line> nested = {
        {600, 1, "[DonneNombreRessources]"},
        {600, 1, "[LitNombreResources]"},
        {700, 1, "[usInitialiser]"},
        {700, 1, "[usInitNomFichiers]"},
        {700, 2, "[usInitNomFichiers code retour : 0x0]"},
        {700, 2, "[usInitialiser code retour : 0x0]"},
        {600, 2, "[LitNombreResources code retour : 0x0]"},
        {600, 2, "[DonneNombreRessources code retour : 0x0]"},
    };
    EXPECT_EQ(entryAndExitLines(), nested);
    const Line values[] = {
        {700, 0, "Nom d alias = P%s%d"},
        {700, 0, "Tentative de lecture du fichier brelo.ini situe : " + ini.string()},
        {700, 0, "Lecture du Canal1.PAD1.LAD1"},
        {600, 0, "Nombre de ressource = 2"},
    };
    for (const Line &value : values)
        EXPECT_TRUE(has(value)) << value.message;

    g_lines.clear();
    int32_t channels, retries, delay;
    ASSERT_EQ(LitConfigSection(&channels, &retries, &delay), 0);
    EXPECT_TRUE(has({600, 0, "Nombre de retry pour la d\xE9tection du namedPipe = 7"}));
    // The literal is split because a hexadecimal escape takes every hexadecimal digit after it:
    // \xE9 followed by e would be read as one number. No split is needed before the t of
    // "tection".
    EXPECT_TRUE(has({600, 0,
                     "Dur\xE9"
                     "e de la tempo de retry pour la d\xE9tection du namedPipe = 300"}));
}

// Refusals: the resource table's has only its own exit line, the protocol
// table's is followed by the ordinary one.
TEST_F(Facade, RefusedSizesTraceTheirExitLines)
{
    useIni();
    std::vector<unsigned char> buffer(3000);
    // Larger than the buffer, so the test counts on the refusal coming before anything is written.
    uint16_t size = 26011;
    EXPECT_EQ(LitTableResources(buffer.data(), &size), ERR_BAD_SIZE);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(g_lines.back(), (Line{600, 2, "[LitTableResources code retour : ERR_BAD_SIZE]"}));
    size = 3000;
    g_lines.clear();
    EXPECT_EQ(LitTableProtocoles(buffer.data(), &size), ERR_BAD_SIZE);
    // Fatal, because size() - 2 on a shorter vector would wrap to a huge index.
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[g_lines.size() - 2], (Line{600, 2, "[LitTableProtocoles code retour : ERR_BAD_SIZE]"}));
    EXPECT_EQ(g_lines.back(), (Line{600, 2, "[LitTableProtocoles code retour : 0x3]"}));
}

// Faults end with the loader's source file and the line of the check.
TEST_F(Facade, FaultsNameTheirCheck)
{
    // Accepts "start (...initbri.cpp:120)": after the marker, the first character that is not a
    // digit must be the closing parenthesis at the very end. The number is left open, so edits to
    // the loader do not break the test. An empty message fails the first check, before back() is
    // called.
    auto endsWithLocation = [](const std::string &message, const std::string &start) {
        const std::string marker = "initbri.cpp:";
        if (message.rfind(start + " (", 0) != 0 || message.back() != ')')
            return false;
        size_t at = message.find(marker);
        return at != std::string::npos &&
               message.find_first_not_of("0123456789", at + marker.size()) == message.size() - 1;
    };
    // A count of 0 is reported with the same message as a missing entry.
    const fs::path ini = useIni("NbCanaux=", "NbCanaux=0");
    EXPECT_EQ(usInitialiser(), 0x800D);
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[g_lines.size() - 2].priority, 300);
    EXPECT_TRUE(endsWithLocation(g_lines[g_lines.size() - 2].message,
                                 "Fichier de configuration errone : il manque la rubrique NBCANAUX"))
        << g_lines[g_lines.size() - 2].message;
    EXPECT_EQ(g_lines.back(), (Line{700, 2, "[usInitialiser code retour : 0x800d]"}));

    g_lines.clear();
    // g_config still names the removed file, so the next load looks for it and fails.
    fs::remove(ini);
    EXPECT_EQ(usInitialiser(), TUXAN_ERR_NO_FILE);
    // Fixes the whole count, since the fault and the exit line after it are found by position, 4
    // and 5.
    ASSERT_EQ(g_lines.size(), 7u);
    EXPECT_TRUE(endsWithLocation(g_lines[4].message, "Fichier brelo.ini absent")) << g_lines[4].message;
    EXPECT_EQ(g_lines[5], (Line{700, 2, "[usInitNomFichiers code retour : 0x8001]"}));
}

} // namespace
