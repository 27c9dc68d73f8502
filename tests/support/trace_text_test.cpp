// Trace text: control characters escaped, ordinary text and Windows paths
// left byte for byte, and the escaped form reads back exactly.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>

#include "support/trace_text.h"
#include "tests/common/files.h"

namespace {

using tuxantest::visible;

TEST(TraceText, ControlCharactersEscapedPathsUnchanged)
{
    struct Case {
        std::string text;
        const char *written;
    } cases[] = {
        {"C:\\ProgramData\\Application Data\\lumentarvio\\brelo\\tuxan.log",
         "C:\\ProgramData\\Application Data\\lumentarvio\\brelo\\tuxan.log"},
        {"C:\\xfer\\x1\\xyz\\x\\new\\r\\t", "C:\\xfer\\x1\\xyz\\x\\new\\r\\t"},
        {"Dur\xE9"
         "e 50% \\\\server\\share",
         "Dur\xE9"
         "e 50% \\\\server\\share"},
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
