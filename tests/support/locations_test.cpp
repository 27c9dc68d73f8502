// Where brelo.ini is looked for, where the installed files lie, and how a
// configured path is expanded.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>

#include "support/locations.h"
#include "tests/common/fake_platform.h"
#include "tests/common/files.h"
#include "tests/common/test_directory.h"

namespace {

// Checks the paths built from environment variables: which brelo.ini is chosen, how a configured
// path with %NAME% parts is expanded, and how the fixed folder names are spelt. Each locate call
// replaces the fake platform's whole environment, so no variable carries over from an earlier
// case, and fills the buffer with 'x' first, so that a missing terminator shows. A machine-wide
// file exists only in the test that writes one under the tree; the others fall through to the home
// path.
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
    // A backslash already at the end of the variable must not be doubled: the path comes out the
    // same as without it.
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
        // An empty field leaves its variable unset rather than set to an empty string, so the last
        // case runs with none of the three.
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

TEST(InstalledFolders, SpeltAsTheLibraryAndItsModulesKnowThem)
{
    EXPECT_STREQ(kBreloFolder.text, "lumentarvio\\brelo");
    EXPECT_STREQ(kTraceFolder.text, "Application Data\\lumentarvio\\brelo");
    EXPECT_STREQ(kTraceDirectory, "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo");
}

} // namespace
