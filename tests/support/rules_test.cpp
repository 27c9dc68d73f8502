// The rules the library and the tool share: where brelo.ini is looked for,
// configured paths, the decimal numbers and the indentation unit of
// log4crc.xml, and the names of a trace file's backups.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>

#include "support/rules.h"
#include "tests/common/fake_platform.h"
#include "tests/common/files.h"
#include "tests/common/test_directory.h"

namespace {

using tuxantest::visible;

class LocationTest : public ::testing::Test {
protected:
    std::string locate(const std::map<std::string, std::string> &environment)
    {
        fake.environment = environment;
        char path[260];
        memset(path, 'x', sizeof path);
        locateConfigFile(path, sizeof path);
        EXPECT_LT(strnlen(path, sizeof path), sizeof path);
        return path;
    }

    tuxantest::FakePlatform fake;
    tuxantest::TestDirectory tree;
};

TEST_F(LocationTest, MachineWideFileFirst)
{
    tree.write("all/lumentarvio/brelo/brelo.ini", "[CONFIG]\r\nNbCanaux=1\r\n");
    const std::string all = (tree.root / "all").string();
    const std::string expected = all + "\\lumentarvio\\brelo\\brelo.ini";
    std::map<std::string, std::string> environment = {
        {"ALLUSERSPROFILE", all}, {"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\user1"}, {"WINDIR", "C:\\Windows"}};
    EXPECT_EQ(locate(environment), expected);
    environment["ALLUSERSPROFILE"] = all + "\\";
    EXPECT_EQ(locate(environment), expected);
}

TEST_F(LocationTest, FallbackWhenNoMachineWideFile)
{
    const std::string all = (tree.root / "all").string();
    struct Case {
        const char *drive, *home, *windir, *path;
    };
    const Case cases[] = {
        {"C:", "\\Users\\user1", "C:\\Windows", "C:\\Users\\user1\\Windows\\brelo.ini"},
        {"C:", "\\Users\\user1", "C:\\WINNT", "C:\\Users\\user1\\WINNT\\brelo.ini"},
        {"C:", "\\Users\\user1\\", "C", "C:\\Users\\user1\\brelo.ini"},
        {"", "", "", "\\brelo.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::map<std::string, std::string> environment = {{"ALLUSERSPROFILE", all}};
        if (*c.drive)
            environment["HOMEDRIVE"] = c.drive;
        if (*c.home)
            environment["HOMEPATH"] = c.home;
        if (*c.windir)
            environment["WINDIR"] = c.windir;
        EXPECT_EQ(locate(environment), c.path);
    }
}

TEST_F(LocationTest, PathsThatCannotBeHeldWhole)
{
    const std::string longValue(300, 'p');
    // A machine-wide path too long to hold is one that does not open.
    EXPECT_EQ(locate({{"ALLUSERSPROFILE", longValue}, {"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\u"}}), "C:\\u\\brelo.ini");
    // A fallback too long to hold leaves no path, and every load answers 0x8001.
    EXPECT_EQ(locate({{"HOMEPATH", longValue}}), "");
    EXPECT_EQ(locate({{"HOMEDRIVE", "C:"}, {"WINDIR", "C:" + longValue}}), "");
    // 259 characters fit, 260 do not ("\brelo.ini" is 10).
    EXPECT_EQ(locate({{"HOMEPATH", std::string(249, 'h')}}), std::string(249, 'h') + "\\brelo.ini");
    EXPECT_EQ(locate({{"HOMEPATH", std::string(250, 'h')}}), "");
}

TEST(ConfiguredPath, UsedWholeExpandedAndNeverUnderTheCurrentDirectory)
{
    tuxantest::FakePlatform fake;
    fake.environment["TRACES"] = "C:\\traces";
    struct Case {
        std::string text;
        PathExpansion result;
        std::string path;
    };
    const Case cases[] = {
        {"%TRACES%\\trace.log", PathExpansion::kExpanded, "C:\\traces\\trace.log"},
        {"trace.log", PathExpansion::kExpanded, "trace.log"},
        {"%MISSING%\\trace.log", PathExpansion::kUnexpanded, "%MISSING%\\trace.log"},
        {"C:\\%MISSING%\\trace.log", PathExpansion::kExpanded, "C:\\%MISSING%\\trace.log"},
        {std::string(259, 'n'), PathExpansion::kExpanded, std::string(259, 'n')},
        {std::string(260, 'n'), PathExpansion::kTooLong, ""},
    };
    for (const Case &c : cases) {
        char path[260];
        memset(path, 'x', sizeof path);
        EXPECT_EQ(expandConfiguredPath(c.text.c_str(), path, sizeof path), c.result) << c.text;
        EXPECT_EQ(path, c.path) << c.text;
    }
    char path[260];
    EXPECT_EQ(expandConfiguredPath(nullptr, path, sizeof path), PathExpansion::kTooLong);
}

TEST(ConfigDecimal, ReadsAsTheRuntimeReadsALong)
{
    struct Case {
        const char *text;
        int32_t value;
    };
    const Case cases[] = {
        {"12", 12},
        {" \t\r\n12abc", 12},
        {"+7", 7},
        {"-3", -3},
        {"1MB", 1},
        {"", 0},
        {"x1", 0},
        {"- 1", 0},
        {"2147483647", INT32_MAX},
        {"99999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999", INT32_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(configDecimal(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(configDecimal(nullptr), 0);
}

TEST(IndentationUnit, BackslashTBecomesATab)
{
    struct Case {
        const char *written, *unit;
    };
    const Case cases[] = {
        {"\\t", "\t"},  {"\\t\\t", "\t\t"}, {"  ", "  "},      {"", ""},
        {"\\T", "\\T"}, {"a\\", "a\\"},     {"\\\\t", "\\\t"}, {"-\\t-", "-\t-"},
    };
    for (const Case &c : cases) {
        char unit[16];
        memset(unit, 'x', sizeof unit);
        indentationUnit(c.written, unit);
        EXPECT_STREQ(unit, c.unit) << c.written;
    }
}

TEST(BackupName, LastDotAndTheFiveCharactersFromIt)
{
    struct Case {
        const char *path;
        int number;
        const char *backup;
    } cases[] = {
        {"C:\\x\\trace.log", 1, "C:\\x\\trace1.bak"},        {"C:\\x\\trace.json", 3, "C:\\x\\trace3.bak"},
        {"C:\\x\\trace.longext", 1, "C:\\x\\trace1.bakext"}, {"C:\\logs.old\\trace", 3, "C:\\logs3.baktrace"},
        {"C:\\x\\trace.", 2, "C:\\x\\trace2.bak"},           {"t.x", 9, "t9.bak"},
    };
    for (const Case &c : cases) {
        char name[260] = "";
        EXPECT_TRUE(backupName(c.path, c.number, name, sizeof name)) << c.path;
        EXPECT_STREQ(name, c.backup) << c.path;
    }

    char name[260] = "untouched";
    EXPECT_FALSE(backupName("C:\\x\\trace", 1, name, sizeof name)) << "no dot";
    EXPECT_FALSE(backupName("a.log", 0, name, sizeof name));
    EXPECT_FALSE(backupName("a.log", kMaxBackups + 1, name, sizeof name));
    EXPECT_STREQ(name, "untouched");
    // The backup of 254 characters and ".log" has 259 characters; one more does not fit.
    EXPECT_TRUE(backupName((std::string(254, 'a') + ".log").c_str(), 1, name, sizeof name));
    EXPECT_EQ(strlen(name), 259u);
    EXPECT_FALSE(backupName((std::string(255, 'a') + ".log").c_str(), 1, name, sizeof name)) << "longer than 259";
    char small[8];
    EXPECT_FALSE(backupName("abc.log", 1, small, sizeof small)) << "8 characters and the terminator";
    EXPECT_TRUE(backupName("ab.log", 1, small, sizeof small));
    EXPECT_STREQ(small, "ab1.bak");
}

// Trace text: control characters escaped, ordinary text and Windows paths
// left byte for byte, and the escaped form reads back exactly.
TEST(TraceText, ControlCharactersEscapedPathsUnchanged)
{
    struct Case {
        std::string text;
        const char *written;
    } cases[] = {
        {"C:\\ProgramData\\Application Data\\lumentarvio\\brelo\\tuxan.log",
         "C:\\ProgramData\\Application Data\\lumentarvio\\brelo\\tuxan.log"},
        {"C:\\xfer\\x1\\xyz\\x\\new\\r\\t", "C:\\xfer\\x1\\xyz\\x\\new\\r\\t"},
        {"Dur\xE9""e 50% \\\\server\\share", "Dur\xE9""e 50% \\\\server\\share"},
        {"", ""},
        {"a\nb", "a\\x0Ab"},
        {"a\r\n[BAD:1] 05/03/2024", "a\\x0D\\x0A[BAD:1] 05/03/2024"},
        {"\t\x1B\x7F\x01", "\\x09\\x1B\\x7F\\x01"},
        {"C:\\xAB\\x0A", "C:\\x5CxAB\\x5Cx0A"}, // a backslash that would read as an escape
        {"\\\n", "\\\\x0A"},
        {"\\\\xFF", "\\\\x5CxFF"},
        {"\\xA\n", "\\xA\\x0A"},
        // The edges of the bytes looked at: 0x1F and 0x7F are escaped; the
        // space, "~", the bytes from 0x80 and a final backslash are not.
        {" ~\x80\x9F\xFF end\\", " ~\x80\x9F\xFF end\\"},
        {"\x1F \x7F\x80", "\\x1F \\x7F\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(traceTextNeedsEscape(c.text.c_str()), c.text != c.written);
        char out[64];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(escapeTraceText(c.text.c_str(), out, sizeof out), strlen(c.written));
        EXPECT_STREQ(out, c.written);
        EXPECT_EQ(unescapeTraceText(out), c.text.size());
        EXPECT_EQ(std::string(out), c.text);
    }
    EXPECT_FALSE(traceTextNeedsEscape(nullptr));
    EXPECT_EQ(unescapeTraceText(nullptr), 0u);
    char none[4] = "abc";
    EXPECT_EQ(escapeTraceText(nullptr, none, sizeof none), 0u);
    EXPECT_EQ(escapeTraceText("a", none, 0), 0u);
    EXPECT_STREQ(none, "abc");
}

// Every string of the bytes that matter (backslash, "x", hexadecimal digits
// of both cases, controls, a plain letter) up to five long reads back.
TEST(TraceText, EveryShortTextReadsBack)
{
    const char alphabet[] = {'\\', 'x', 'A', '0', 'f', '\n', '\x7F', 'q'};
    constexpr size_t kLetters = sizeof alphabet;
    for (size_t length = 1; length <= 5; ++length) {
        size_t combinations = 1;
        for (size_t i = 0; i < length; ++i)
            combinations *= kLetters;
        for (size_t n = 0; n < combinations; ++n) {
            std::string text;
            for (size_t i = 0, rest = n; i < length; ++i, rest /= kLetters)
                text += alphabet[rest % kLetters];
            char out[32];
            escapeTraceText(text.c_str(), out, sizeof out);
            ASSERT_EQ(strpbrk(out, "\n\x7F"), nullptr) << visible(text);
            unescapeTraceText(out);
            ASSERT_EQ(std::string(out), text) << visible(text);
        }
    }
}

// Texts are looked at several bytes at a time: a byte to escape is found at
// every place of a text, in a whole group or in the tail, and the bytes next
// to those that need an escape never pass for them.
TEST(TraceText, NeedsEscapeAtEveryPosition)
{
    const char *needing[] = {"\x01", "\x1F", "\x7F", "\\xAB"};
    const char *plain[] = {" ", "\x7E", "\x80", "\x9F", "\xFF", "[", "]", "\\", "\\xab"};
    for (size_t position = 0; position < 20; ++position) {
        for (const char *piece : needing) {
            const std::string text = std::string(position, 'a') + piece + std::string(19 - position, 'a');
            EXPECT_TRUE(traceTextNeedsEscape(text.c_str())) << position << " " << visible(piece);
        }
        for (const char *piece : plain) {
            const std::string text = std::string(position, 'a') + piece + std::string(19 - position, 'a');
            EXPECT_FALSE(traceTextNeedsEscape(text.c_str())) << position << " " << visible(piece);
        }
    }
}

TEST(TraceText, CutTextKeepsItsEscapesWhole)
{
    char out[8];
    EXPECT_EQ(escapeTraceText("ab\ncd", out, sizeof out), 7u); // "ab\x0Ac" and the terminator
    EXPECT_STREQ(out, "ab\\x0Ac");
    EXPECT_EQ(escapeTraceText("abcd\n", out, sizeof out), 4u); // the escape would not fit whole
    EXPECT_STREQ(out, "abcd");
}

} // namespace
