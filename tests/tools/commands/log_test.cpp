// tuxan log on the recorded traces: listing, JSON, summary, the configured trace, the timeline.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/processes.h"
#include "tests/common/files.h"
#include "tests/common/test_directory.h"
#include "tests/tools/commands/tool_run.h"
#include "tools/commands/log.h"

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
    if (std::string_view(TUXAN_RSVG_CONVERT).empty())
        GTEST_SKIP() << "no rsvg-convert here to render the picture";
    ProcessRequest request;
    request.program = TUXAN_RSVG_CONVERT;
    request.arguments = {"--format", "png", "--output", (scratch / "calls.png").string(), picture.string()};
    ProcessOutcome outcome;
    ASSERT_EQ(platform_run_process(request, outcome), 0);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(readFile(scratch / "calls.png").substr(1, 3), "PNG");
}

TEST_F(ToolRun, LogRefusesBadUsage)
{
    struct Case {
        std::vector<std::string> arguments;
        const char *says;
    };
    const Case cases[] = {
        {{"log", (scratch / "none.log").string()}, "or any of its backups"},
        {{"log", "--pid", "zz", trace("error.log")}, "--pid: \"zz\" is not a process id: give it in hexadecimal"},
        {{"log", "--tid", "1A2C:3F0", trace("error.log")}, "--tid: \"1A2C:3F0\" is not a thread id"},
        {{"log", "--since", "tomorrow", trace("error.log")}, "--since: \"tomorrow\" is not a time"},
        {{"log", "--until", "31/02/2024", trace("error.log")}, "--until: \"31/02/2024\" is not a time"},
        {{"log", "--call", "LitConfigSectoin", trace("error.log")},
         "--call: \"LitConfigSectoin\" is not an export of the library (did you mean LitConfigSection?)"},
        {{"log", "--slow", "abc", trace("error.log")},
         "--slow: \"abc\" is not a number of milliseconds (for example 50)"},
        {{"log", "--slow", "-3", trace("error.log")}, "--slow: \"-3\" is not a number of milliseconds"},
        {{"log", "-n", "ten", trace("error.log")}, "-n: \"ten\" is not a number of calls (for example 10)"},
        {{"log", "--follow", "--summary", trace("error.log")}, "excludes"},
        {{"log", "--svg", (scratch / "basic.svg").string(), trace("basic.log")}, "no call with a time to draw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        const ToolOutput run = tuxan(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, c.says)) << run.err;
        EXPECT_EQ(run.out, "");
        // Under --json the same error is one JSON document on standard output.
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--json");
        const ToolOutput json = tuxan(arguments);
        EXPECT_EQ(json.status, 2);
        const Json document = Json::parse(json.out, nullptr, false);
        ASSERT_TRUE(document.is_object()) << json.out << json.err;
        EXPECT_TRUE(contains(document.value("error", ""), c.says)) << json.out;
        EXPECT_EQ(document.value("exitStatus", 0), 2);
        EXPECT_EQ(json.err, "");
    }
}

// Filters take what the operator has at hand: export names in any letter
// case, the decimal ids --json prints, its ISO 8601 times, the last N calls.
TEST_F(ToolRun, LogFiltersTakeTheFormsAtHand)
{
    const auto calls = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "log");
        arguments.push_back(trace("interleaved.log"));
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> names;
        for (const std::string &line : linesOf(run.out))
            if (line.size() > 40 && line[0] != ' ')
                names.push_back(line.substr(39, line.find(' ', 39) - 39));
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(calls({"--call", "litconfigsection"}), Names{"LitConfigSection"});
    EXPECT_EQ(calls({"--pid", std::to_string(0x2B3D)}), (Names{"LitConfigSection", "LitTableProtocoles"}));
    EXPECT_EQ(calls({"--pid", "2b3d", "--tid", std::to_string(0x2B3E)}), (Names{"LitConfigSection", "LitTableProtocoles"}));
    EXPECT_EQ(calls({"--since", "2024-03-05T14:07:09.300"}), Names{"LitTableProtocoles"});
    EXPECT_EQ(calls({"--until", "2024-03-05 14:07:09.120"}), Names{"DonneNombreRessources"});
    EXPECT_EQ(calls({"-n", "2"}), (Names{"DonneNombreRessources", "LitTableProtocoles"}));
    EXPECT_EQ(calls({"-n", "0"}), Names{});
    EXPECT_EQ(calls({"-n", "9"}).size(), 3u);
    EXPECT_EQ(calls({"--since", "yesterday", "--until", "today"}), Names{}) << "the trace is of 2024";

    // A trace whose seconds slipped: the call begun at 04.000, written 03.000,
    // is found in its true span and takes its true millisecond.
    const ToolOutput slipped =
        tuxan({"log", "--since", "14:07:04", "--until", "14:07:04.010", trace("slipped-seconds.log")});
    EXPECT_EQ(slipped.out, "05/03/2024 14:07:04.000  2B3D:2B3D     Bri_LireVersion            1 ms  0x0000 TUXAN_OK\n");
}

// Text one thread writes and another reads.
class SharedText : public std::streambuf {
public:
    std::string text() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return written;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> hold(lock);
            written += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char *bytes, std::streamsize count) override
    {
        std::lock_guard<std::mutex> hold(lock);
        written.append(bytes, static_cast<size_t>(count));
        return count;
    }

private:
    mutable std::mutex lock;
    std::string written;
};

// `tuxan log --follow` run in process on `log`, ended when the test is done.
// Its look at the files without a change told comes only every minute, so a
// call that shows within the generous bound below was seen through the
// change notification.
class Follow {
public:
    explicit Follow(const fs::path &log, const std::string &last = "")
    {
        options.file = log.string();
        options.follow = true;
        options.last = last;
        control.keepFollowing = [this] { return !stop; };
        control.fallbackMilliseconds = 60'000;
        follower = std::thread([this] { status = readLog(options, false, out, errors, control); });
    }
    // Ends the follow; `wake` is written to make it look once more.
    int end(const fs::path &wake)
    {
        stop = true;
        std::ofstream(wake, std::ios::binary | std::ios::app) << "\r\n";
        follower.join();
        return status;
    }
    // The calls listed so far, once there are `count` (or the wait is over).
    std::vector<std::string> calls(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> lines;
        do {
            lines = linesOf(text.text());
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < deadline);
        for (std::string &line : lines)
            line = line.substr(39, line.find(' ', 39) - 39) + "@" + line.substr(17, 2);
        return lines;
    }

private:
    LogOptions options;
    FollowControl control;
    SharedText text;
    std::ostream out{&text};
    std::ostringstream errors;
    std::atomic<bool> stop{false};
    int status = -1;
    std::thread follower;
};

// One call of LitCheminExe by process 1 at second `second` (of 14:00), as the library writes it.
void writeCall(const fs::path &log, int second)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "05/03/2024 14:%02d:%02d.000", second / 60, second % 60);
    std::ofstream(log, std::ios::binary | std::ios::app)
        << "[1:1] " << stamp << " INFO     TUXAN      [LitCheminExe] => IN\r\n"
        << "[1:1] " << stamp << " INFO     TUXAN      [LitCheminExe code retour : 0x0] <= OUT\r\n";
}

using Calls = std::vector<std::string>;

Calls callsAt(std::initializer_list<int> seconds)
{
    Calls calls;
    for (int second : seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "LitCheminExe@%02d", second % 60);
        calls.push_back(text);
    }
    return calls;
}

TEST(LogFollowing, TheLastCallsThenEachNewOneAcrossRotationsAndEmptying)
{
    tuxantest::TestDirectory directory("tuxan-follow");
    const fs::path log = directory.root / "tuxan.log";
    for (int second = 1; second <= 12; ++second)
        writeCall(log, second);
    Follow follow(log);
    EXPECT_EQ(follow.calls(10), callsAt({3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << "the last 10, as tail -F";

    writeCall(log, 13);
    EXPECT_EQ(follow.calls(11).back(), "LitCheminExe@13") << "a new call, seen when written";
    // Rotated twice before it is looked at: nothing lost, nothing twice.
    writeCall(log, 14);
    fs::rename(log, directory.root / "tuxan1.bak");
    writeCall(log, 15);
    fs::rename(directory.root / "tuxan1.bak", directory.root / "tuxan2.bak");
    fs::rename(log, directory.root / "tuxan1.bak");
    writeCall(log, 16);
    EXPECT_EQ(follow.calls(14), callsAt({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Emptied in place, then written again.
    std::ofstream(log, std::ios::binary | std::ios::trunc).close();
    writeCall(log, 17);
    EXPECT_EQ(follow.calls(15).back(), "LitCheminExe@17");
    EXPECT_EQ(follow.end(directory.root / "wake"), 0);
    EXPECT_EQ(follow.calls(15).size(), 15u);
}

TEST(LogFollowing, EmptyAndAbsentLogsAndTheCountAsked)
{
    tuxantest::TestDirectory directory("tuxan-follow");
    const fs::path empty = directory.root / "empty" / "tuxan.log";
    fs::create_directories(empty.parent_path());
    std::ofstream(empty).close();
    const fs::path absent = directory.root / "absent" / "tuxan.log";
    fs::create_directories(absent.parent_path());
    const fs::path three = directory.root / "three" / "tuxan.log";
    fs::create_directories(three.parent_path());
    for (int second = 1; second <= 5; ++second)
        writeCall(three, second);

    Follow fromEmpty(empty), fromAbsent(absent), lastThree(three, "3");
    EXPECT_EQ(lastThree.calls(3), callsAt({3, 4, 5}));
    writeCall(empty, 30);
    writeCall(absent, 40);
    writeCall(three, 50);
    EXPECT_EQ(fromEmpty.calls(1), callsAt({30}));
    EXPECT_EQ(fromAbsent.calls(1), callsAt({40}));
    EXPECT_EQ(lastThree.calls(4), callsAt({3, 4, 5, 50}));
    EXPECT_EQ(fromEmpty.end(empty.parent_path() / "wake"), 0);
    EXPECT_EQ(fromAbsent.end(absent.parent_path() / "wake"), 0);
    EXPECT_EQ(lastThree.end(three.parent_path() / "wake"), 0);
}

} // namespace
