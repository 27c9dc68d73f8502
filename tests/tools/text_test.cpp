// Windows-1252 names and host texts as UTF-8.
#include <gtest/gtest.h>

#include "tools/text.h"

namespace {

// Checks that toUtf8 converts every byte separately, while hostText leaves valid UTF-8 alone and
// converts only what is not.
TEST(Text, NamesAreWindows1252BytesAndHostTextKeepsUtf8)
{
    EXPECT_EQ(toUtf8("plain"), "plain");
    EXPECT_EQ(toUtf8("d\xE9tection"), "d\xC3\xA9tection");
    EXPECT_EQ(toUtf8("\x80 \x9F"), "\xE2\x82\xAC \xC5\xB8");
    // Windows-1252 assigns no character to 0x81, so it becomes U+0081, encoded as C2 81.
    EXPECT_EQ(toUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(toUtf8("d\xC3\xA9"), "d\xC3\x83\xC2\xA9") << "modules receive two bytes, shown as two letters";
    EXPECT_EQ(hostText("d\xC3\xA9j\xC3\xA0"), "d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(hostText("\xC3"), "\xC3\x83") << "a cut sequence is not UTF-8";
    EXPECT_TRUE(holdsUtf8Letters("D\xC3\x89P\xC3\x94T"));
    EXPECT_FALSE(holdsUtf8Letters("D\xC9P\xD4T"));
    EXPECT_FALSE(holdsUtf8Letters("plain"));
}

} // namespace
