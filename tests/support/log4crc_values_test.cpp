// The decimal numbers and the indentation unit of log4crc.xml.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>

#include "support/log4crc_values.h"

namespace {

// Runs two small readers of configuration text against tables of expected results: one turns
// leading decimal digits into a 32-bit number held to its limits, the other turns a written \t
// into a tab.
TEST(ConfigDecimal, ReadsAsTheRuntimeReadsALong)
{
    struct Case {
        const char *text;
        int32_t value;
    };
    // Reading stops at the first character that is not a digit, and a sign must touch its digits:
    // "- 1" gives 0.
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
    // In \\t the first backslash stays and the second joins the t.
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

} // namespace
