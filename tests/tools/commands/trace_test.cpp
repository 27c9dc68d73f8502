// tuxan trace: where tracing goes, its files and backups, and why it is off.
#include <filesystem>
#include <string>
#include <vector>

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

namespace {

TEST_F(ToolRun, TraceTellsWhereTracingGoesAndWhichFilesExist)
{
    const ToolOutput off = tuxan({"trace", "--ini", example("brelo.ini")});
    EXPECT_EQ(off.status, 0);
    EXPECT_TRUE(contains(off.out, "Looked for in      %ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\n"));
    EXPECT_TRUE(contains(off.out, "log4crc.xml        absent\n"));
    EXPECT_TRUE(contains(off.out, "Tracing            off: there is no log4crc.xml in the trace configuration "
                                  "directory\n"))
        << off.out;

    const ToolOutput on = tuxan({"trace", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")});
    EXPECT_EQ(on.status, 0);
    EXPECT_TRUE(contains(on.out, "Tracing            on: this run wrote ")) << on.out;
    EXPECT_TRUE(contains(on.out, "Rotation           past 1000000 bytes, keeping 3 backups\n"));
    EXPECT_TRUE(contains(on.out, "Indentation        \"\\t\" per level\n"));
    EXPECT_TRUE(contains(on.out, "    type           stream, layout dated\n"));
    EXPECT_TRUE(contains(on.out, "    backups        none\n"));

    // A small filesize: every run past it rotates the file into tuxan1.bak, tuxan2.bak
    // (with --live; otherwise the installed files are left alone).
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string bigSize = "<filesize>1000000</filesize>";
    logConfig.replace(logConfig.find(bigSize), bigSize.size(), "<filesize>100</filesize>");
    const fs::path root = machineWide(readFile(example("brelo.ini")), logConfig);
    for (int i = 0; i < 3; ++i)
        tuxan({"trace", "--live", "--root", root.string()});
    const Json document = tuxanJson({"trace", "--live", "--root", root.string()}, 0);
    EXPECT_TRUE(document["tracing"]["on"].get<bool>()) << document.dump(2);
    EXPECT_EQ(document["options"]["nbmaxfile"], 3);
    EXPECT_EQ(document["options"]["filesize"], 100);
    EXPECT_EQ(document["options"]["indentation"], "\t");
    ASSERT_EQ(document["files"].size(), 1u);
    const Json &file = document["files"][0];
    EXPECT_TRUE(file["tuxan"].get<bool>());
    EXPECT_TRUE(file["present"].get<bool>());
    EXPECT_EQ(file["type"], "stream");
    EXPECT_EQ(file["layout"], "dated");
    ASSERT_EQ(file["backups"].size(), 3u) << file.dump(2);
    for (int n = 1; n <= 3; ++n) {
        const Json &backup = file["backups"][n - 1];
        EXPECT_EQ(backup["number"], n);
        const std::string path = backup["path"];
        EXPECT_TRUE(contains(path, "tuxan" + std::to_string(n) + ".bak")) << path;
        EXPECT_GT(backup["size"].get<long>(), 100);
    }
    EXPECT_TRUE(fs::exists(root / "Application Data" / "lumentarvio" / "brelo" / "tuxan3.bak"));
}

TEST_F(ToolRun, TraceSaysWhenLinesGoToStandardError)
{
    const std::string missing = (scratch / "no-such-directory" / "t.log").string();
    const fs::path root = machineWide(readFile(example("brelo.ini")),
                                      "<log4c><category name=\"TUXAN\" priority=\"debug\" appender=\"" + missing +
                                          "\"/><appender name=\"" + missing + "\" type=\"stream\"/></log4c>\n");
    const ToolOutput run = tuxan({"trace", "--live", "--root", root.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.out, "(its directory does not exist), so it writes its lines to standard error\n"))
        << run.out;
    EXPECT_TRUE(contains(run.err, "[Bri_LireVersion]")) << "the lines went to standard error: " << run.err;
}

TEST_F(ToolRun, TraceReportsAConfigurationTheLibraryRefuses)
{
    const fs::path root =
        machineWide(readFile(example("brelo.ini")),
                    "<log4c version=\"1.2.0\"><category name=\"TUXAN\" appender=\"x.log\"/></log4c>\n");
    const Json document = tuxanJson({"trace", "--root", root.string()}, 0);
    EXPECT_FALSE(document["configurationFile"]["accepted"].get<bool>());
    EXPECT_EQ(document["configurationFile"]["problem"], "log4crc.xml has version \"1.2.0\", not \"1.2.1\"");
    EXPECT_FALSE(document["tracing"]["on"].get<bool>());
}

} // namespace
