// The names of a trace file's backups.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>

#include "support/backups.h"

namespace {

// The number and ".bak" make five characters, which take the place of the last dot and up to four
// characters after it. In "trace.longext", ".long" becomes "1.bak" and "ext" stays; in
// "C:\logs.old\trace" the last dot is the directory's, so ".old\" is replaced, separator included.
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
        // Emptied for each case, so a name left by the previous one cannot pass.
        char name[260] = "";
        EXPECT_TRUE(backupName(c.path, c.number, name, sizeof name)) << c.path;
        EXPECT_STREQ(name, c.backup) << c.path;
    }

    char name[260] = "untouched";
    EXPECT_FALSE(backupName("C:\\x\\trace", 1, name, sizeof name)) << "no dot";
    // The path has a dot, so only the number can cause the refusal: 0 lies just below the range,
    // kMaxBackups + 1 just above.
    EXPECT_FALSE(backupName("a.log", 0, name, sizeof name));
    EXPECT_FALSE(backupName("a.log", kMaxBackups + 1, name, sizeof name));
    EXPECT_STREQ(name, "untouched");
    // The backup of 254 characters and ".log" has 259 characters; one more does not fit.
    EXPECT_TRUE(backupName((std::string(254, 'a') + ".log").c_str(), 1, name, sizeof name));
    EXPECT_EQ(strlen(name), 259u);
    EXPECT_FALSE(backupName((std::string(255, 'a') + ".log").c_str(), 1, name, sizeof name)) << "longer than 259";
    char small[8];
    EXPECT_FALSE(backupName("abc.log", 1, small, sizeof small)) << "8 characters and the terminator";
    // "ab1.bak" is 7 characters, and the terminator takes the eighth byte.
    EXPECT_TRUE(backupName("ab.log", 1, small, sizeof small));
    EXPECT_STREQ(small, "ab1.bak");
}

} // namespace
