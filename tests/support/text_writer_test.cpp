// The bounded text writer writes what the C runtime's formatter writes, and
// cuts where it cuts.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>

#include <string>

#include "support/text_writer.h"

namespace {

// Compares the bounded writer with snprintf for decimal and hexadecimal numbers, then with fixed
// texts for buffers of several sizes. Pieces are appended in call order, and finish hands back the
// terminated text that the checks read.
TEST(TextWriter, NumbersAsTheFormatterWritesThem)
{
    const long long values[] = {0, 7, -7, 42, 99, 100, 999, 1000, 9999, 12345, -12345, INT_MAX, INT_MIN, LLONG_MIN};
    for (long long value : values) {
        // The sign counts in the width: -7 in 3 is -07, while a number wider than its field is
        // written whole.
        for (int width : {1, 2, 3, 4, 8}) {
            char expected[64], written[64];
            snprintf(expected, sizeof expected, "%0*lld", width, value);
            TextWriter out(written, sizeof written);
            out.decimal(value, static_cast<size_t>(width));
            EXPECT_STREQ(out.finish(), expected) << value << " in " << width;
        }
        char expected[64], written[64];
        snprintf(expected, sizeof expected, "%llx|%llX", static_cast<unsigned long long>(value),
                 static_cast<unsigned long long>(value));
        TextWriter out(written, sizeof written);
        out.hex(static_cast<unsigned long long>(value), false);
        out.character('|');
        out.hex(static_cast<unsigned long long>(value), true);
        EXPECT_STREQ(out.finish(), expected) << value;
    }
}

TEST(TextWriter, CutsToTheBufferAndSaysSo)
{
    struct Case {
        size_t size;
        const char *expected;
        bool cut;
    } cases[] = {
        {1, "", true}, {4, "ab ", true}, {9, "ab   12-", true}, {10, "ab   12-x", false}, {64, "ab   12-x", false},
    };
    for (const Case &c : cases) {
        char buffer[64];
        TextWriter out(buffer, c.size);
        // Pads "ab" to five characters, which makes the whole text nine long: size 10 holds it
        // with the terminator, size 9 loses the x and reports a cut.
        out.text("ab", 5);
        out.decimal(12);
        out.character('-');
        out.bytes("x", 1);
        EXPECT_STREQ(out.finish(), c.expected) << c.size;
        EXPECT_EQ(out.cut(), c.cut) << c.size;
        EXPECT_EQ(out.used(), strlen(c.expected));
    }
}

} // namespace
