// tuxan log on the recorded traces: listing, JSON, summary, the configured trace, the timeline.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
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

std::string trace(const std::string &name) { return tuxantest::recordedTracePath(name); }

TEST_F(ToolRun, LogListsSummarisesAndWritesJson)
{
    const ToolOutput listing = tuxan({"log", trace("error.log")});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out,
              "05/03/2024 14:07:09.120  1A2C:3F0      LitTableResources          6 ms  0x800F TUXAN_ERR_PAD\n"
              "    ERROR Numero de PAD invalide (config/initbri.cpp:124)\n"
              "05/03/2024 14:07:09.200  1A2C:3F0      ERROR Fichier log4crc.xml illisible (trace/startup.cpp:40)\n"
              "05/03/2024 14:07:09.300  1A2C:3F0      Bri_LireVersion            1 ms  0x4000 G_ERRPARAM\n");
    EXPECT_EQ(listing.err, "");

    const ToolOutput json = tuxan({"log", "--json", "--pid", "2b3d", trace("interleaved.log")});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    const Json first = Json::parse(lines[0]);
    EXPECT_EQ(first["pid"], 0x2B3D);
    EXPECT_EQ(first["call"], "LitConfigSection");
    EXPECT_EQ(first["durationMs"], 19);
    EXPECT_EQ(Json::parse(lines[1])["codeName"], "ERR_BAD_SIZE");

    const Json summary = tuxanJson({"log", "--summary", trace("unfinished.log")}, 0);
    EXPECT_EQ(summary["exports"][0]["call"], "LitCheminExe");
    EXPECT_EQ(summary["exports"][0]["unfinished"], 1);
    EXPECT_EQ(summary["unmatchedExits"], 2);
    EXPECT_EQ(summary["processes"].size(), 2u);
}

TEST_F(ToolRun, LogReadsTheConfiguredTraceAndReportsTornLines)
{
    const fs::path log = scratch / "trace" / "tuxan.log";
    writeFile(log, readFile(trace("torn.log")));
    const fs::path root =
        machineWide(readFile(example("brelo.ini")), "<log4c version=\"1.2.1\"><category name=\"TUXAN\" appender=\"" +
                                                        log.string() + "\"/><appender name=\"" + log.string() +
                                                        "\" type=\"stream\" layout=\"dated\"/></log4c>\n");
    const ToolOutput run = tuxan({"log", "--root", root.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).size(), 2u) << run.out;
    EXPECT_TRUE(contains(run.err, "tuxan.log:2: warning: not a line of the trace (torn or foreign), skipped"))
        << run.err;
    EXPECT_EQ(linesOf(run.err).size(), 3u) << run.err;
}

TEST_F(ToolRun, LogDrawsATimelineThatRenders)
{
    const fs::path picture = scratch / "calls.svg";
    const ToolOutput run = tuxan({"log", "--svg", picture.string(), trace("interleaved.log")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "calls.svg: 3 calls in 2 lanes")) << run.out;
    const std::string svg = readFile(picture);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
#ifdef TUXAN_RSVG_CONVERT
    ProcessRequest request;
    request.program = TUXAN_RSVG_CONVERT;
    request.arguments = {"--format", "png", "--output", (scratch / "calls.png").string(), picture.string()};
    ProcessOutcome outcome;
    ASSERT_EQ(platform_run_process(request, outcome), 0);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(readFile(scratch / "calls.png").substr(1, 3), "PNG");
#endif
}

TEST_F(ToolRun, LogRefusesBadUsage)
{
    const std::vector<std::vector<std::string>> cases{
        {"log", (scratch / "none.log").string()},
        {"log", "--pid", "zz", trace("error.log")},
        {"log", "--since", "tomorrow", trace("error.log")},
        {"log", "--follow", "--summary", trace("error.log")},
        {"log", "--svg", (scratch / "basic.svg").string(), trace("basic.log")},
    };
    for (const std::vector<std::string> &arguments : cases) {
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 2) << arguments[1];
        EXPECT_FALSE(run.err.empty()) << arguments[1];
    }
}

} // namespace
