// The run of the library: the location from --root or the environment, and the private copy that keeps the installed trace untouched.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/commands/tool_run.h"

namespace fs = std::filesystem;
using tuxantest::contains;
using tuxantest::example;
using tuxantest::Json;
using tuxantest::readFile;
using tuxantest::ToolOutput;
using tuxantest::ToolRun;
using tuxantest::writeFile;

namespace {

TEST_F(ToolRun, RootAndDefaultLocation)
{
    const fs::path root = machineWide(readFile(example("brelo.ini")));
    const Json viaRoot = tuxanJson({"check", "--root", root.string()}, 0);
    EXPECT_FALSE(viaRoot["temporaryLocation"].get<bool>());
    EXPECT_TRUE(contains(viaRoot["configurationFile"].get<std::string>(), "lumentarvio\\brelo\\brelo.ini"));

    // Without --ini or --root the library finds its file from the environment.
    const Json viaEnvironment = tuxanJson({"check"}, 0, {{"ALLUSERSPROFILE", root.string()}});
    EXPECT_EQ(viaEnvironment["summary"]["resources"], 15);

    fs::remove(root / "lumentarvio" / "brelo" / "brelo.ini");
    const ToolOutput missing = tuxan({"check", "--root", root.string()},
                                     {{"HOMEDRIVE", ""}, {"HOMEPATH", (scratch / "nowhere").string()}, {"WINDIR", ""}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.out, "Refused            0x8001 TUXAN_ERR_NO_FILE")) << missing.out;
}

// Without --live, show, check and trace trace into a private copy: the
// installed trace files stay byte for byte as they were, wherever they are named.
TEST_F(ToolRun, TheInstalledTraceIsUntouched)
{
    const fs::path elsewhere = scratch / "logs";
    fs::create_directories(elsewhere);
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string named = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\\tuxan.log";
    const std::string absolute = (elsewhere / "other.log").string();
    logConfig.replace(logConfig.find("appender=\"" + named), 10 + named.size(), "appender=\"" + absolute);
    logConfig.replace(logConfig.find("name=\"" + named), 6 + named.size(), "name=\"" + absolute);
    const fs::path root = machineWide(readFile(example("brelo.ini")), logConfig);
    writeFile(elsewhere / "other.log", "the modules' history\r\n");
    writeFile(elsewhere / "other1.bak", "older history\r\n");
    writeFile(scratch / "TUXAN", "a file named after the appender\n");

    for (const char *command : {"show", "check", "trace"}) {
        SCOPED_TRACE(command);
        const ToolOutput run = tuxan({command, "--root", root.string()});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(readFile(elsewhere / "other.log"), "the modules' history\r\n");
        EXPECT_EQ(readFile(elsewhere / "other1.bak"), "older history\r\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2);
    }
    const ToolOutput check = tuxan({"check", "--root", root.string()});
    EXPECT_TRUE(contains(check.out, "\nOwn trace          1454 lines to ")) << check.out;
    EXPECT_TRUE(contains(check.out, "(a private copy, removed at exit; --live traces into the installed file)"));
    EXPECT_TRUE(toolTempIsEmpty());

    const ToolOutput live = tuxan({"check", "--live", "--root", root.string()});
    EXPECT_EQ(live.status, 0) << live.err;
    EXPECT_GT(readFile(elsewhere / "other.log").size(), 1000u) << "--live writes into the installed file";
}

// An attribute without a value before the name: the library reads the name all
// the same, and so the private copy moves it.
TEST_F(ToolRun, AnAppenderNameAfterAnAttributeWithoutValueIsMovedToo)
{
    const fs::path installed = scratch / "logs" / "REAL";
    writeFile(installed, "the modules' history\r\n");
    const fs::path root =
        machineWide(readFile(example("brelo.ini")),
                    "<log4c version=\"1.2.1\"><category name=\"TUXAN\" priority=\"debug\" appender=\"" +
                        installed.string() + "\"/><appender flag name=\"" + installed.string() +
                        "\" type=\"stream\" layout=\"dated\"/></log4c>\n");
    const ToolOutput run = tuxan({"show", "--root", root.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile(installed), "the modules' history\r\n");
    EXPECT_TRUE(toolTempIsEmpty());
}

} // namespace
