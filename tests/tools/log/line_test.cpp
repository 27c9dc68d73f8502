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

} // namespace
