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

// Checks the `log` command against recorded traces and against small traces the tests write
// themselves. The tests on the ToolRun fixture run the tool with arguments and compare its exit
// status, standard output and standard error, so their expected values are tied to the exact
// contents of the recorded files. The LogFollowing tests instead call readLog in this process: a
// Follow object runs it on its own thread, its output collects in a SharedText, and an atomic flag
// tells it to stop. There the test appends calls with writeCall, waits for them with
// Follow::calls, and finishes with Follow::end.
std::string trace(const std::string &name) { return tuxantest::recordedTracePath(name); }

TEST_F(ToolRun, LogListsSummarisesAndWritesJson)
{
    const ToolOutput listing = tuxan({"log", trace("error.log")});
    ASSERT_EQ(listing.status, 0) << listing.err;
    // The whole text is compared, spacing included. An error within a call is indented under it
    // without a time; the one at 14:07:09.200, after the first call's 6 ms are over, has a line of
    // its own with time and ids.
    EXPECT_EQ(listing.out,
              "05/03/2024 14:07:09.120  1A2C:3F0      LitTableResources          6 ms  0x800F TUXAN_ERR_PAD\n"
              "    ERROR Numero de PAD invalide (config/initbri.cpp:124)\n"
              "05/03/2024 14:07:09.200  1A2C:3F0      ERROR Fichier log4crc.xml illisible (trace/startup.cpp:40)\n"
              "05/03/2024 14:07:09.300  1A2C:3F0      Bri_LireVersion            1 ms  0x4000 G_ERRPARAM\n");
    EXPECT_EQ(listing.err, "");

    // The filter takes the process id in hexadecimal, here in lower case and without 0x, while the
    // JSON gives it as a number: 2b3d comes back as 0x2B3D, which is 11069.
    const ToolOutput json = tuxan({"log", "--json", "--pid", "2b3d", trace("interleaved.log")});
    ASSERT_EQ(json.status, 0) << json.err;
    // Without --summary the output is one JSON document per call and line, so each line is parsed
    // by itself; the summary below is a single document.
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
    // No log file is named on the command line: the tool has to find it through the appender in
    // the log4crc.xml under this root, which is why the configuration is built with the scratch
    // path in it.
    const fs::path root =
        machineWide(readFile(example("brelo.ini")), "<log4c version=\"1.2.1\"><category name=\"TUXAN\" appender=\"" +
                                                        log.string() + "\"/><appender name=\"" + log.string() +
                                                        "\" type=\"stream\" layout=\"dated\"/></log4c>\n");
    const ToolOutput run = tuxan({"log", "--root", root.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).size(), 2u) << run.out;
    EXPECT_TRUE(contains(run.err, "tuxan.log:2: warning: not a line of the trace (torn or foreign), skipped"))
        << run.err;
    // The exact count makes the test fail on any further message, not just on a missing one.
    EXPECT_EQ(linesOf(run.err).size(), 3u) << run.err;
}

TEST_F(ToolRun, LogDrawsATimelineThatRenders)
{
    const fs::path picture = scratch / "calls.svg";
    const ToolOutput run = tuxan({"log", "--svg", picture.string(), trace("interleaved.log")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "calls.svg: 3 calls in 2 lanes")) << run.out;
    const Json drawn = tuxanJson({"log", "--svg", picture.string(), trace("interleaved.log")}, 0);
    // The whole object is compared, so a member added to the JSON fails here as well as a wrong
    // number.
    EXPECT_EQ(drawn, (Json{{"svg", picture.string()}, {"calls", 3}, {"lanes", 2}}));
    EXPECT_EQ(readFile(picture).rfind("<?xml", 0), 0u);
    // The trace and its backups: rotations marked, failures labelled.
    const fs::path rotated = scratch / "rotated.svg";
    ASSERT_EQ(tuxan({"log", "--svg", rotated.string(), trace("backups/tuxan.log")}).status, 0);
    EXPECT_TRUE(contains(readFile(rotated), "<g class=\"rotation\">"));
    // Skipped only at this point, so the checks above that need no renderer still run on a machine
    // without one.
    if (std::string_view(TUXAN_RSVG_CONVERT).empty())
        GTEST_SKIP() << "no rsvg-convert here to render the picture";
    for (const fs::path &svg : {picture, rotated}) {
        const fs::path png = scratch / (svg.stem().string() + ".png");
        ProcessRequest request;
        request.program = TUXAN_RSVG_CONVERT;
        request.arguments = {"--format", "png", "--output", png.string(), svg.string()};
        ProcessOutcome outcome;
        ASSERT_EQ(platform_run_process(request, outcome), 0);
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
        // A PNG file begins with one byte that is not text, followed by the letters PNG, so the
        // comparison starts at offset 1. It shows that a picture was written, which the exit
        // status alone would not.
        EXPECT_EQ(readFile(png).substr(1, 3), "PNG");
    }
}

TEST_F(ToolRun, LogRefusesBadUsage)
{
    // `says` is only a part of the expected message, so it can leave out paths and trailing hints.
    struct Case {
        std::vector<std::string> arguments;
        const char *says;
    };
    // Some of these look nearly right: 1A2C:3F0 is the process and thread pair as the listing
    // prints it, but --tid wants the thread alone, and 31/02/2024 has the form of a date but names
    // a day that does not exist.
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
        // --json goes before the command name here, as an option of the tool as a whole.
        arguments.insert(arguments.begin(), "--json");
        const ToolOutput json = tuxan(arguments);
        EXPECT_EQ(json.status, 2);
        // With exceptions turned off, text that is not JSON gives a discarded value. The assertion
        // below then fails and prints the output, where a throw would end the test without it.
        const Json document = Json::parse(json.out, nullptr, false);
        ASSERT_TRUE(document.is_object()) << json.out << json.err;
        EXPECT_TRUE(contains(document.value("error", ""), c.says)) << json.out;
        // The defaults given to value() differ from what is expected, so a missing member fails
        // the check instead of throwing.
        EXPECT_EQ(document.value("exitStatus", 0), 2);
        EXPECT_EQ(json.err, "");
    }
}

// Filters take what the operator has at hand: export names in any letter
// case, the decimal ids --json prints, its ISO 8601 times, the last N calls.
TEST_F(ToolRun, LogFiltersTakeTheFormsAtHand)
{
    // Runs `log` with the given filters on the interleaved trace and returns the names of the
    // calls listed, in the order printed.
    const auto calls = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "log");
        arguments.push_back(trace("interleaved.log"));
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> names;
        // The export's name starts at column 39: 23 characters of time, 2 spaces, then 14 for the
        // padded ids. Error lines under a call start with a space and are passed over. The length
        // test keeps substr in range and also drops the short line printed when nothing matched,
        // which is why such cases expect an empty list.
        for (const std::string &line : linesOf(run.out))
            if (line.size() > 40 && line[0] != ' ')
                names.push_back(line.substr(39, line.find(' ', 39) - 39));
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(calls({"--call", "litconfigsection"}), Names{"LitConfigSection"});
    // to_string gives 11069, which could also be read as a hexadecimal number, so the test holds
    // only if the decimal reading is accepted too.
    EXPECT_EQ(calls({"--pid", std::to_string(0x2B3D)}), (Names{"LitConfigSection", "LitTableProtocoles"}));
    EXPECT_EQ(calls({"--pid", "2b3d", "--tid", std::to_string(0x2B3E)}), (Names{"LitConfigSection", "LitTableProtocoles"}));
    EXPECT_EQ(calls({"--since", "2024-03-05T14:07:09.300"}), Names{"LitTableProtocoles"});
    EXPECT_EQ(calls({"--until", "2024-03-05 14:07:09.120"}), Names{"DonneNombreRessources"});
    EXPECT_EQ(calls({"-n", "2"}), (Names{"DonneNombreRessources", "LitTableProtocoles"}));
    EXPECT_EQ(calls({"-n", "0"}), Names{});
    // Asking for more calls than the trace has gives all three, without an error.
    EXPECT_EQ(calls({"-n", "9"}).size(), 3u);
    EXPECT_EQ(calls({"--since", "yesterday", "--until", "today"}), Names{}) << "the trace is of 2024";

    // A trace whose seconds slipped: the call begun at 04.000, written 03.000,
    // is found in its true span and takes its true millisecond.
    const ToolOutput slipped =
        tuxan({"log", "--since", "14:07:04", "--until", "14:07:04.010", trace("slipped-seconds.log")});
    EXPECT_EQ(slipped.out, "05/03/2024 14:07:04.000  2B3D:2B3D     Bri_LireVersion            1 ms  0x0000 TUXAN_OK\n");
}

// The habits of journalctl: a text and a priority to look for, a line when
// nothing matched, failures alike shown once with their count.
TEST_F(ToolRun, LogReadsAsJournalctlDoes)
{
    struct Case {
        std::vector<std::string> arguments;
        // The lines are joined with "|", and "-- No entries --" stands for a listing without a
        // match.
        const char *listed; // the export or ERROR text of each line, in order
    };
    // A match on any text of a call lists the call together with its error. "usInitialiser"
    // appears nowhere in the listed lines, so the search covers more of the trace than the listing
    // shows. "^Numero" matches at the start of the message, not of the raw line with its ids and
    // time. Bri_LireVersion has no ERROR line but comes under "-p error", because its return code
    // is a failure.
    const Case cases[] = {
        {{"-g", "PAD"}, "LitTableResources|    ERROR Numero de PAD invalide (config/initbri.cpp:124)"},
        {{"-g", "pad"}, "LitTableResources|    ERROR Numero de PAD invalide (config/initbri.cpp:124)"},
        {{"-g", "Pad"}, "-- No entries --"}, // a capital asks for that letter case
        {{"--grep", "log4crc|^Numero"},
         "LitTableResources|    ERROR Numero de PAD invalide (config/initbri.cpp:124)|ERROR Fichier log4crc.xml "
         "illisible (trace/startup.cpp:40)"},
        {{"-g", "usInitialiser"}, "LitTableResources|    ERROR Numero de PAD invalide (config/initbri.cpp:124)"},
        {{"-p", "error"},
         "LitTableResources|    ERROR Numero de PAD invalide (config/initbri.cpp:124)|ERROR Fichier log4crc.xml "
         "illisible (trace/startup.cpp:40)|Bri_LireVersion"},
        {{"--priority", "CRIT"}, "-- No entries --"},
        {{"-p", "INFO", "--call", "Bri_LireVersion"}, "Bri_LireVersion"},
        {{"--pid", "9999"}, "-- No entries --"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"log"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(trace("error.log"));
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string listed;
        for (const std::string &line : linesOf(run.out)) {
            // A call's line is cut down to the export's name. Indented error lines and the short
            // "no entries" line are kept whole.
            std::string shown = line.size() > 40 && line[0] != ' ' ? line.substr(39, line.find(' ', 39) - 39) : line;
            // An error outside any call has the word ERROR where a name would be, so the cut above
            // leaves just that word; the full message is taken from column 39 instead.
            if (line.size() > 40 && line.compare(39, 6, "ERROR ") == 0)
                shown = line.substr(39);
            listed += (listed.empty() ? "" : "|") + shown;
        }
        EXPECT_EQ(listed, c.listed) << c.arguments[0] << ' ' << c.arguments[1] << '\n' << run.out;
    }
    EXPECT_EQ(tuxan({"--json", "log", "--pid", "9999", trace("error.log")}).out, "") << "NDJSON: no line at all";

    const ToolOutput level = tuxan({"log", "-p", "loud", trace("error.log")});
    EXPECT_EQ(level.status, 2);
    EXPECT_TRUE(contains(level.err, "--priority: \"loud\" is not a priority of the trace (FATAL, ALERT")) << level.err;
    const ToolOutput pattern = tuxan({"log", "-g", "(PAD", trace("error.log")});
    EXPECT_EQ(pattern.status, 2);
    EXPECT_TRUE(contains(pattern.err, "--grep: \"(PAD\" is not a regular expression")) << pattern.err;
}

// --lines: the trace's own lines for any viewer, in UTF-8, the last N with -n;
// filters of calls do not go with it, nor --json.
TEST_F(ToolRun, LogLinesInUtf8ForViewers)
{
    const ToolOutput all = tuxan({"log", "--lines", trace("interleaved.log")});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::vector<std::string> lines = linesOf(all.out);
    ASSERT_EQ(lines.size(), 21u);
    // The literal is split after \xA9 because the next letter, e, is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(lines[15], "[2B3D:2B3E] 05/03/2024 14:07:09.133 INFO     TUXAN      \tDur\xC3\xA9" "e de la tempo de retry "
                         "namedPipe = 250");
    // The last two are compared with the end of the full output, so -n must choose lines without
    // changing them.
    EXPECT_EQ(linesOf(tuxan({"log", "--lines", "-n", "2", trace("interleaved.log")}).out),
              (std::vector<std::string>{lines[19], lines[20]}));
    EXPECT_EQ(tuxan({"log", "--lines", "--errors", trace("interleaved.log")}).status, 2);
    EXPECT_EQ(tuxan({"--json", "log", "--lines", trace("interleaved.log")}).status, 2);
}

// Under --errors, a failure repeated call after call is shown once, with how
// many more there were and when the last began; another failure listed
// between starts a new group.
TEST_F(ToolRun, LogGroupsFailuresAlike)
{
    std::string bytes;
    // Appends one call to `bytes`: its entry, an ERROR line if `error` is given, and its return
    // code. All carry the same time, so each call lasts 0 ms. `ms` counts from 14:07:00, so 1400
    // is written 14:07:01.400.
    const auto call = [&](int ms, const char *code, const char *error) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "05/03/2024 14:07:%02d.%03d", ms / 1000, ms % 1000);
        bytes += std::string("[1A2C:3F0] ") + stamp + " INFO     TUXAN      [LitCheminExe] => IN\r\n";
        if (error != nullptr)
            bytes += std::string("[1A2C:3F0] ") + stamp + " ERROR    TUXAN      \t" + error + "\r\n";
        bytes += std::string("[1A2C:3F0] ") + stamp + " INFO     TUXAN      [LitCheminExe code retour : " + code +
                 "] <= OUT\r\n";
    };
    // Five failures alike, begun from 01.000 to 01.400: the first is shown, and the other four
    // become the "4 more alike" line.
    for (int i = 0; i < 5; ++i)
        call(1000 + i * 100, "0x8011", "Fichier brelo.ini illisible");
    call(1900, "0x0", nullptr); // not listed under --errors, so the run goes on
    call(2000, "0x8001", "Autre");
    // The same failure as the first five, but "Autre" was listed in between, so it is shown again
    // and not added to their count.
    call(2100, "0x8011", "Fichier brelo.ini illisible");
    // The code is the same as in the call before and only the message differs, which is enough to
    // start a new group.
    call(2200, "0x8011", "Fichier brelo.ini absent");
    call(2300, "0x8011", "Fichier brelo.ini absent");
    const fs::path log = scratch / "repeated.log";
    writeFile(log, bytes);
    const ToolOutput run = tuxan({"log", "--errors", log.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = "  1A2C:3F0      LitCheminExe               0 ms  0x8011 ";
    EXPECT_TRUE(contains(run.out, "05/03/2024 14:07:01.000" + line)) << run.out;
    // Three lines for the first group (call, error, count), two each for "Autre" and the lone
    // "illisible", and three for the "absent" pair: 10.
    EXPECT_EQ(linesOf(run.out).size(), 10u) << run.out;
    EXPECT_TRUE(contains(run.out, "    ERROR Fichier brelo.ini illisible\n"
                                  "    (4 more alike, the last begun 05/03/2024 14:07:01.400)\n05/03/2024 14:07:02.000"))
        << run.out;
    // A failure that stands alone has no count line, so the next call's time follows its error
    // directly.
    EXPECT_TRUE(contains(run.out, "    ERROR Autre\n05/03/2024 14:07:02.100")) << run.out;
    EXPECT_TRUE(contains(run.out, "    ERROR Fichier brelo.ini absent\n"
                                  "    (1 more alike, the last begun 05/03/2024 14:07:02.300)\n"))
        << run.out;
    // Nine are the failures before grouping, 5 + 1 + 1 + 2; the call that returned 0x0 is still
    // left out.
    EXPECT_EQ(linesOf(tuxan({"--json", "log", "--errors", log.string()}).out).size(), 9u) << "scripts get every call";
}

// Failed calls in colour on a terminal, never in a pipe, with NO_COLOR or
// for a dumb terminal.
TEST_F(ToolRun, LogColoursFailuresOnATerminal)
{
    // The colour spans both the code and its name, and is reset right after them.
    const std::string failed = "\x1B[1;31m0x800F TUXAN_ERR_PAD\x1B[0m";
    EXPECT_FALSE(contains(tuxan({"log", trace("error.log")}).out, "\x1B[")) << "standard output is a pipe here";
    EXPECT_TRUE(contains(tuxan({"--color=always", "log", trace("error.log")}).out, failed));
    if (std::string_view(TUXAN_SCRIPT_PROGRAM).empty())
        GTEST_SKIP() << "no program here gives the tool a terminal (script)";
    const auto onTerminal = [&](std::vector<std::pair<std::string, std::string>> variables) {
        ProcessRequest request;
        request.program = TUXAN_SCRIPT_PROGRAM;
        // script runs the command given with -c on a pseudo-terminal and copies what it prints to
        // its own standard output, which is captured here. Its record of the session goes to
        // /dev/null.
        request.arguments = {"-qec", std::string(TUXAN_TOOL_PATH) + " log " + trace("error.log"), "/dev/null"};
        request.setVariables = std::move(variables);
        ProcessOutcome outcome;
        EXPECT_EQ(platform_run_process(request, outcome), 0);
        return outcome.standardOutput;
    };
    // TERM is set explicitly so that the result does not depend on the terminal, if any, that the
    // tests are started from.
    EXPECT_TRUE(contains(onTerminal({{"TERM", "xterm"}}), failed));
    EXPECT_FALSE(contains(onTerminal({{"TERM", "xterm"}, {"NO_COLOR", "1"}}), "\x1B["));
    EXPECT_FALSE(contains(onTerminal({{"TERM", "dumb"}}), "\x1B["));
}

// Text one thread writes and another reads.
class SharedText : public std::streambuf {
public:
    std::string text() const
    {
        // The copy is made under the lock, so the reader can go through it while the other thread
        // goes on writing.
        std::lock_guard<std::mutex> hold(lock);
        return written;
    }

protected:
    int_type overflow(int_type c) override
    {
        // The stream is given no buffer, so characters come straight here or to xsputn and nothing
        // written waits for a flush before text() shows it. The end-of-file value is not a
        // character and is not stored.
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> hold(lock);
            written += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char *bytes, std::streamsize count) override
    {
        // One lock for the whole run of bytes: a reader sees all of a single write or none of it.
        std::lock_guard<std::mutex> hold(lock);
        written.append(bytes, static_cast<size_t>(count));
        return count;
    }

private:
    // Mutable because text() is const and still has to lock it.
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
        // Everything the follower reads is set before its thread starts, as the options and
        // control are not locked. The thread works on this object's members, so end() must be
        // called before the object goes away: destroying a std::thread that has not been joined
        // terminates the program.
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
        // The flag is set before the file is touched. The other way round, the follower could
        // wake, find that it should go on, and sleep again until the one-minute fallback.
        stop = true;
        std::ofstream(wake, std::ios::binary | std::ios::app) << "\r\n";
        // `status` is written by the follower's thread, so it is read only after the join.
        follower.join();
        return status;
    }
    // The calls listed so far, once there are `count` (or the wait is over).
    std::vector<std::string> calls(size_t count)
    {
        // Half the fallback interval, so the wait ends before a look made without a notification
        // could come to its aid.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> lines;
        do {
            // Each turn takes a fresh copy of all the output so far. `count` is a minimum: more
            // lines are returned if they are there, and fewer once the time is up, so the caller's
            // comparison shows what did arrive.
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
    // Declared after `text`, whose address it takes.
    std::ostream out{&text};
    std::ostringstream errors;
    // Atomic because the test's thread sets it while the follower reads it through keepFollowing.
    std::atomic<bool> stop{false};
    // Stays -1 until readLog returns, so it cannot be taken for the 0 the tests expect.
    int status = -1;
    std::thread follower;
};

// One call of LitCheminExe by process 1 at second `second` (of 14:00), as the library writes it.
void writeCall(const fs::path &log, int second)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "05/03/2024 14:%02d:%02d.000", second / 60, second % 60);
    // The file is opened and closed for each call, so the bytes are in it when the function
    // returns, and after a rename the next call creates a new file under the log's own name.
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
        // Only the seconds within the minute are kept, as calls() does, so two calls a whole
        // minute apart would look the same.
        std::snprintf(text, sizeof text, "LitCheminExe@%02d", second % 60);
        calls.push_back(text);
    }
    return calls;
}

TEST(LogFollowing, TheLastCallsThenEachNewOneAcrossRotationsAndEmptying)
{
    tuxantest::TestDirectory directory("tuxan-follow");
    const fs::path log = directory.root / "tuxan.log";
    // Two more than the follow shows at its start when no count is given, so that the first two
    // must be left out.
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
    // The older backup is moved first, so the second rename does not overwrite it. Call 14 ends up
    // in tuxan2.bak, 15 in tuxan1.bak, and 16 goes to a new tuxan.log.
    fs::rename(directory.root / "tuxan1.bak", directory.root / "tuxan2.bak");
    fs::rename(log, directory.root / "tuxan1.bak");
    writeCall(log, 16);
    EXPECT_EQ(follow.calls(14), callsAt({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Emptied in place, then written again.
    std::ofstream(log, std::ios::binary | std::ios::trunc).close();
    writeCall(log, 17);
    // Fifteen is the 10 shown at the start plus calls 13 to 17; emptying the file neither lists
    // old calls again nor hides the new one.
    EXPECT_EQ(follow.calls(15).back(), "LitCheminExe@17");
    EXPECT_EQ(follow.end(directory.root / "wake"), 0);
    // The follower has ended and can add nothing more, so this count also rules out a call listed
    // twice by its last look.
    EXPECT_EQ(follow.calls(15).size(), 15u);
}

TEST(LogFollowing, EmptyAndAbsentLogsAndTheCountAsked)
{
    tuxantest::TestDirectory directory("tuxan-follow");
    // Each log has a directory of its own, so that the writes and the wake file of one follow do
    // not stir the others.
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
    // The first two followers may not have looked at their files yet. The result is the same
    // either way: a call already there is listed among the last ones, and a later one as new.
    writeCall(empty, 30);
    writeCall(absent, 40);
    writeCall(three, 50);
    EXPECT_EQ(fromEmpty.calls(1), callsAt({30}));
    EXPECT_EQ(fromAbsent.calls(1), callsAt({40}));
    // The count of 3 limits only what is shown at the start; the new call is added to those three
    // and pushes none out.
    EXPECT_EQ(lastThree.calls(4), callsAt({3, 4, 5, 50}));
    EXPECT_EQ(fromEmpty.end(empty.parent_path() / "wake"), 0);
    EXPECT_EQ(fromAbsent.end(absent.parent_path() / "wake"), 0);
    EXPECT_EQ(lastThree.end(three.parent_path() / "wake"), 0);
}

} // namespace
