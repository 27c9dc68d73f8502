// tuxan trace: where tracing goes, its files and backups, and why it is off.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/files.h"
#include "tests/common/files.h"
#include "tests/tools/commands/tool_run.h"

namespace fs = std::filesystem;
using tuxantest::contains;
using tuxantest::example;
using tuxantest::Json;
using tuxantest::linesOf;
using tuxantest::readFile;
using tuxantest::sourceDirectory;
using tuxantest::ToolOutput;
using tuxantest::ToolRun;
using tuxantest::withoutCarriageReturns;
using tuxantest::writeFile;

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

// trace names the file this run wrote (the private copy unless --live), and a
// relative --root is the same directory as the absolute one.
TEST_F(ToolRun, TraceSaysWhichFileThisRunWroteForARelativeAndAnAbsoluteRoot)
{
    const fs::path root = machineWide(readFile(example("brelo.ini")), readFile(example("log4crc.xml")));
    const fs::path installed = root / "Application Data" / "lumentarvio" / "brelo" / "tuxan.log";
    writeFile(installed, "the modules' history\r\n");
    for (const std::string &given : {root.string(), root.filename().string()}) {
        SCOPED_TRACE(given);
        const ToolOutput run = tuxan({"trace", "--root", given}, {}, scratch.string());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "Tracing            on: this run wrote ")) << run.out;
        EXPECT_TRUE(contains(run.out, "(a private copy, removed at exit; the installed ")) << run.out;
        EXPECT_FALSE(contains(run.out, "does not exist")) << run.out;
        EXPECT_TRUE(contains(run.out, "    file           present, 22 bytes\n")) << run.out;
        EXPECT_EQ(readFile(installed), "the modules' history\r\n");
    }
    const Json live = tuxanJson({"trace", "--live", "--root", root.string()}, 0);
    EXPECT_TRUE(live["tracing"]["on"].get<bool>());
    EXPECT_FALSE(live["tracing"]["privateCopy"].get<bool>());
    EXPECT_EQ(live["tracing"]["writtenTo"], platform_native_path(live["tracing"]["file"].get<std::string>()));
    EXPECT_GT(readFile(installed).size(), 22u) << "--live writes into the installed file";
}

} // namespace
