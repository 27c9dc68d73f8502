// The reader of trace lines: both layouts, entry and exit marks, times.
#include <gtest/gtest.h>

#include "tools/log/line.h"

namespace {

TEST(TraceLine, ReadsDatedAndBasicLines)
{
    auto dated = parseTraceLine("[1A2C:3F0] 05/03/2024 14:07:09.120 ERROR    TUXAN      \t\tNumero de PAD invalide "
                                "(initbri.cpp:12)");
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->processId.value_or(0), 0x1A2Cu);
    EXPECT_EQ(dated->priority, "ERROR");
    EXPECT_EQ(dated->message, "Numero de PAD invalide (initbri.cpp:12)");

    auto entry = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 INFO     TUXAN      [LitNombreResources] => IN");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->message, "[LitNombreResources]");
    auto exit = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 INFO     TUXAN      [x code retour : 0x0] <= OUT");
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->message, "[x code retour : 0x0]");

    // A category longer than its 10 columns pushes the message right.
    auto wide = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 DEBUG    TUXAN.LONGNAME message");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->message, "message");

    auto basic = parseTraceLine("DEBUG    TUXAN - Lecture du Canal1");
    ASSERT_TRUE(basic);
    EXPECT_FALSE(basic->processId);
    EXPECT_EQ(basic->priority, "DEBUG");
    EXPECT_EQ(basic->message, "Lecture du Canal1");

    EXPECT_FALSE(parseTraceLine("[zz:1] not a line"));
    EXPECT_FALSE(parseTraceLine("free text"));
}

// A date or time that no clock shows is not the library's: the line is foreign,
// never moved to a neighbouring day or second.
TEST(TraceLine, ImpossibleDatesAndTimesAreForeign)
{
    struct Case {
        const char *stamp;
        bool read;
    } cases[] = {
        {"05/03/2024 14:07:09.120", true},  {"29/02/2024 23:59:59.999", true}, {"31/12/9999 23:59:59.999", true},
        {"05/03/2024 14:07:60.000", false}, {"31/02/2024 14:07:09.120", false}, {"29/02/2023 14:07:09.120", false},
        {"31/04/2024 14:07:09.120", false}, {"00/03/2024 14:07:09.120", false}, {"05/13/2024 14:07:09.120", false},
        {"05/03/0000 14:07:09.120", false}, {"05/03/10000 14:07:09.120", false}, {"05/03/2024 24:00:00.000", false},
        {"05/03/2024 14:60:09.120", false},
    };
    for (const Case &c : cases) {
        const std::string line = std::string("[1:2] ") + c.stamp + " INFO     TUXAN      [LitNombreResources] => IN";
        EXPECT_EQ(parseTraceLine(line).has_value(), c.read) << c.stamp;
        EXPECT_EQ(readTraceTime(c.stamp).has_value(), c.read) << c.stamp;
    }
    // The line the library writes when its clock cannot be converted is its
    // own, without a time.
    TraceLineView view;
    EXPECT_TRUE(readTraceLine("[1:2] 00/00/0000 00:00:00.120 INFO     TUXAN      [LitNombreResources] => IN", view));
    EXPECT_FALSE(view.time);
    EXPECT_EQ(view.kind, LineKind::entry);
    EXPECT_FALSE(readTraceLine("[1:2] 00/00/0000 00:00:00.1x0 INFO     TUXAN      m", view));

    // The longest line the library writes is read; a longer one is not.
    const std::string head = "[1:2] 05/03/2024 14:07:09.120 DEBUG    TUXAN      ";
    EXPECT_TRUE(parseTraceLine(head + std::string(kLongestTraceLine - head.size(), 'v')));
    EXPECT_FALSE(parseTraceLine(head + std::string(kLongestTraceLine - head.size() + 1, 'v')));
}

} // namespace
