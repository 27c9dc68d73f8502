// tuxan log's pieces in process: the recorded traces under traces/ paired into
// calls, the backups read in order, a rotation met while following, the
// filters, the summary's figures and the timeline's structure.
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/common/files.h"
#include "tests/common/test_directory.h"
#include "tools/svg.h"
#include "tools/tracelog.h"
#include "tools/tracestream.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// TUXAN_TEST_SOURCE_DIR names the source tree. When it is unset the path is relative, and the
// tests must be started from the root of that tree.
std::string trace(const std::string &name)
{
    const char *value = std::getenv("TUXAN_TEST_SOURCE_DIR");
    return std::string(value != nullptr ? value : ".") + "/tests/tools/traces/" + name;
}

// What one pass over a trace gives. The calls stand in the order the pairer handed them over,
// which is not the order of their starts: in interleaved.log LitConfigSection comes before
// DonneNombreRessources, which began earlier. Errors met outside a call go to loose.
struct Read {
    std::vector<Call> calls;
    std::vector<LooseError> loose;
    PairingIssues issues;
};

Read readTrace(const std::string &path, bool tree = true)
{
    Read read;
    // Both callbacks write into read by reference, so it is declared before the pairer and
    // outlives it. Each call is moved in, not copied. With tree false a call still carries its
    // errors, only its items are not asked for.
    CallPairer pairer(tree, {[&](Call &&call) { read.calls.push_back(std::move(call)); },
                             [&](LooseError &&error) { read.loose.push_back(std::move(error)); }});
    TraceStream stream(path);
    // A check that fails here lets the function go on, since the fatal ASSERT form needs a
    // function returning void. The path is added to the message because many tests share this
    // helper.
    EXPECT_TRUE(stream.readAll([&](std::string_view line, const std::string &file, long long number) {
        pairer.line(line, file, number);
    })) << path;
    // Calls with no exit line stay inside the pairer until now and come out as unfinished. Without
    // this step they would be absent from the result, and the counters must be read after it.
    pairer.finish();
    read.issues = pairer.issues();
    return read;
}

// name@pid:tid duration code, or "unfinished": the shape of a listing.
std::vector<std::string> shape(const std::vector<Call> &calls)
{
    std::vector<std::string> out;
    for (const Call &call : calls) {
        // A closed call reads like "LitTableProtocoles@2B3D:2B3E 4 3": 4 ms, code 3. An absent
        // duration becomes "-" and an absent code "?", so neither can pass for a zero.
        std::string text = call.name + "@" + threadLabel(call.processId, call.threadId) + " ";
        if (call.unfinished)
            text += "unfinished";
        else
            text += (call.durationMs() ? std::to_string(*call.durationMs()) : "-") + " " +
                    (call.code ? std::to_string(*call.code) : "?");
        out.push_back(text);
    }
    return out;
}

// depth:text duration/code, for the tree of one call.
std::vector<std::string> tree(const Call &call)
{
    std::vector<std::string> out;
    for (const CallItem &item : call.items) {
        // Depth 0 is what lies directly inside the call; the call itself is not an item.
        std::string text = std::to_string(item.depth) + ":" + (item.error ? "ERROR " : "") + item.text;
        // Only steps have a duration and a code, so messages and errors end with their text. The
        // fallbacks -1 and 65535 mark a step whose time or code is unknown.
        if (item.step)
            text += item.unfinished ? " unfinished"
                                    : " " + std::to_string(item.durationMs.value_or(-1)) + "/" +
                                          std::to_string(item.code.value_or(0xFFFF));
        out.push_back(text);
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(LogPairing, InterleavedProcessesNestedStepsAndTheDoubleExitOfARefusal)
{
    const Read read = readTrace(trace("interleaved.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitConfigSection@2B3D:2B3E 19 0", "DonneNombreRessources@1A2C:3F0 25 0",
                                        "LitTableProtocoles@2B3D:2B3E 4 3"}));
    // The two processes write between each other's lines, yet each tree holds only its own
    // thread's items. The depth shows the nesting: usInitNomFichiers ran inside usInitialiser, and
    // the message at depth 3 was written inside usInitNomFichiers.
    EXPECT_EQ(tree(read.calls[1]), (Lines{"0:LitNombreResources 11/0", "1:usInitialiser 8/0", "2:usInitNomFichiers 2/0",
                                          "3:Fichier brelo.ini trouve", "1:Nombre de ressource = 5"}));
    EXPECT_EQ(tree(read.calls[0]).front(), "0:usInitialiser 9/0");
    EXPECT_EQ(read.issues.unmatchedExits, 0) << "the second exit line of LitTableProtocoles belongs to it";
    EXPECT_EQ(read.issues.unreadable, 0);
}

TEST(LogPairing, ErrorsBelongToTheirCallAndRefusalsReadAsCodes)
{
    const Read read = readTrace(trace("error.log"));
    // Codes are compared in decimal: 32783 is 0x800F and 16384 is 0x4000.
    EXPECT_EQ(shape(read.calls), (Lines{"LitTableResources@1A2C:3F0 6 32783", "Bri_LireVersion@1A2C:3F0 1 16384"}));
    EXPECT_EQ(read.calls[0].errors, Lines{"Numero de PAD invalide (config/initbri.cpp:124)"});
    // An error inside a call is kept twice, in the call's errors and at its place among the items,
    // here inside a step and so at depth 1.
    EXPECT_EQ(tree(read.calls[0])[2], "1:ERROR Numero de PAD invalide (config/initbri.cpp:124)");
    ASSERT_EQ(read.loose.size(), 1u);
    EXPECT_EQ(read.loose[0].message, "Fichier log4crc.xml illisible (trace/startup.cpp:40)");
}

TEST(LogPairing, CallsWithoutTheirExitOrTheirEntry)
{
    const Read read = readTrace(trace("unfinished.log"));
    // The closed call comes first and the one still open comes last, from finish. A step open
    // inside it is unfinished as well.
    EXPECT_EQ(shape(read.calls), (Lines{"LitNombreProtocoles@2B3D:2B3E 4 0", "LitCheminExe@1A2C:3F0 unfinished"}));
    EXPECT_EQ(tree(read.calls[1]), Lines{"0:usInitialiser unfinished"});
    EXPECT_EQ(read.issues.unmatchedExits, 2) << "the exits of a call begun before the file";
}

TEST(LogPairing, TornAndForeignLinesAreCountedAndSkipped)
{
    const Read read = readTrace(trace("torn.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitNombreResources@1A2C:3F0 2 0", "LitNombreResources@2B3D:2B3E 2 0"}))
        << "the line written into another is still read";
    // The count covers every unreadable line, while firstUnreadable keeps where they were; the
    // line numbers checked below count skipped lines too.
    EXPECT_EQ(read.issues.unreadable, 3);
    ASSERT_EQ(read.issues.firstUnreadable.size(), 3u);
    EXPECT_EQ(read.issues.firstUnreadable[0].line, 2);
    EXPECT_EQ(read.issues.firstUnreadable[1].line, 3);
    EXPECT_EQ(read.issues.firstUnreadable[2].line, 6) << "the last line, cut short";
}

TEST(LogPairing, BasicLayoutGivesCallsWithoutTimes)
{
    const Read read = readTrace(trace("basic.log"));
    // This layout gives neither process, thread nor time, hence "-" for the label and for the
    // duration. The code is still read: 32781 is 0x800D.
    EXPECT_EQ(shape(read.calls), Lines{"LitNombreResources@- - 32781"});
    EXPECT_EQ(read.calls[0].errors.size(), 1u);
    EXPECT_EQ(tree(read.calls[0]).front(), "0:usInitialiser -1/32781");
}

TEST(LogStream, BackupsAreReadOldestFirstThenTheLog)
{
    std::vector<std::string> files;
    TraceStream stream(trace("backups/tuxan.log"));
    stream.readAll([&](std::string_view, const std::string &file, long long number) {
        files.push_back(fs::path(file).filename().string() + ":" + std::to_string(number));
    });
    // The backup with the highest number is the oldest, so it comes first. Numbering starts again
    // at 1 in each file, which is why the sink receives the file's name along with the number.
    EXPECT_EQ(files, (Lines{"tuxan2.bak:1", "tuxan2.bak:2", "tuxan2.bak:3", "tuxan1.bak:1", "tuxan1.bak:2",
                            "tuxan.log:1", "tuxan.log:2", "tuxan.log:3"}));
    const Read read = readTrace(trace("backups/tuxan.log"));
    // The middle backup has just two lines, the entry and exit of the step. The 1000 ms call
    // around it therefore opens in tuxan2.bak and closes in tuxan.log, so pairing has to carry
    // open calls from file to file.
    EXPECT_EQ(shape(read.calls), (Lines{"LitConfigSection@1A2C:3F0 1 0", "LitTableResources@1A2C:3F0 1000 0",
                                        "LitCheminExe@1A2C:3F0 10 0"}));
    EXPECT_EQ(tree(read.calls[1]), Lines{"0:usInitialiser 100/0"}) << "its step lies in the middle backup";
}

// Appends bytes as the library does: open, write, close.
void append(const fs::path &path, const std::string &bytes)
{
    // The new content is the old bytes followed by the new ones. A missing file counts as empty,
    // so the first append after a rename makes a new log.
    tuxantest::writeFile(path, (fs::exists(path) ? tuxantest::readFile(path) : std::string()) + bytes);
}

TEST(LogStream, FollowingAcrossRotations)
{
    tuxantest::TestDirectory directory("tuxan-follow");
    const fs::path log = directory.root / "tuxan.log";
    const auto line = [](int n) { return "line " + std::to_string(n); };
    Lines seen;
    // The text is a view that owns nothing, so the sink stores a copy. The carriage return is left
    // on and appears in the expected lines.
    const TraceStream::Sink sink = [&](std::string_view text, const std::string &, long long) {
        seen.emplace_back(text);
    };
    // The file ends in the middle of a line: "line " has neither its number nor its end yet.
    append(log, line(1) + "\r\n" + "line ");
    TraceStream stream(log.string());
    ASSERT_TRUE(stream.readAll(sink));
    EXPECT_EQ(seen, Lines{"line 1\r"}) << "a line not yet ended is held";

    // The line ends, and the file rotates before the next look.
    append(log, "2\r\n");
    fs::rename(log, directory.root / "tuxan1.bak");
    append(log, line(3) + "\r\n");
    stream.poll(sink);
    EXPECT_EQ(seen, (Lines{"line 1\r", "line 2\r", "line 3\r"}));

    // Two rotations between two looks: the backup it became, the newer one, the log.
    append(log, line(4) + "\r\n");
    fs::rename(directory.root / "tuxan1.bak", directory.root / "tuxan2.bak");
    fs::rename(log, directory.root / "tuxan1.bak");
    append(directory.root / "tuxan1.bak", line(5) + "\r\n");
    fs::rename(directory.root / "tuxan2.bak", directory.root / "tuxan3.bak");
    fs::rename(directory.root / "tuxan1.bak", directory.root / "tuxan2.bak");
    append(log, line(6) + "\r\n");
    fs::rename(log, directory.root / "tuxan1.bak");
    append(log, line(7) + "\r\n");
    stream.poll(sink);
    EXPECT_EQ(seen, (Lines{"line 1\r", "line 2\r", "line 3\r", "line 4\r", "line 5\r", "line 6\r", "line 7\r"}));

    stream.poll(sink);
    EXPECT_EQ(seen.size(), 7u) << "nothing new, nothing read twice";
}

TEST(LogFilter, ChoosesCalls)
{
    Read read = readTrace(trace("interleaved.log"), false);
    Read errors = readTrace(trace("error.log"), false);
    // The five calls have five different names, so a list of names is enough to tell which ones a
    // filter let through.
    read.calls.insert(read.calls.end(), errors.calls.begin(), errors.calls.end());
    // Midnight of the trace's day, on which a bound given as a bare time of day is placed.
    const long long day = *readTraceTime("05/03/2024");
    struct Case {
        const char *what;
        std::function<void(CallFilter &)> set;
        Lines names;
    };
    // The bounds include their own value. LitTableResources starts at 14:07:09.120 and ends at
    // .126, yet passes an until of .120, so until goes by the start. LitConfigSection lasts
    // exactly 19 ms and passes slowMs 19. The calls expected from errorsOnly are the three whose
    // code is not 0.
    const Case cases[] = {
        {"pid", [](CallFilter &f) { f.processIds = {0x2B3D}; }, {"LitConfigSection", "LitTableProtocoles"}},
        {"tid",
         [](CallFilter &f) { f.threadIds = {0x3F0}; },
         {"DonneNombreRessources", "LitTableResources", "Bri_LireVersion"}},
        {"call",
         [](CallFilter &f) {
             f.names = {"LitTableResources", "Bri_LireVersion"};
         },
         {"LitTableResources", "Bri_LireVersion"}},
        {"errors",
         [](CallFilter &f) { f.errorsOnly = true; },
         {"LitTableProtocoles", "LitTableResources", "Bri_LireVersion"}},
        {"since",
         [&](CallFilter &f) { f.since = readTimeBound("14:07:09.300", 0, day); },
         {"LitTableProtocoles", "Bri_LireVersion"}},
        {"until",
         [](CallFilter &f) { f.until = readTimeBound("05/03/2024 14:07:09.120", 0, 0); },
         {"DonneNombreRessources", "LitTableResources"}},
        {"slow", [](CallFilter &f) { f.slowMs = 19; }, {"LitConfigSection", "DonneNombreRessources"}},
    };
    for (const Case &c : cases) {
        // A new filter for each case: the criteria left unset must let every call through, and
        // none carries over from the case before.
        CallFilter filter;
        c.set(filter);
        Lines names;
        for (const Call &call : read.calls) {
            if (filter.matches(call))
                names.push_back(call.name);
        }
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(LogFilter, TimeBounds)
{
    const long long day = *readTraceTime("05/03/2024");
    // Noon of the same day, a moment different from both midnights, so a result counted from the
    // wrong base shows.
    const long long now = day + 12 * 3'600'000;
    // 14 h is 50,400,000 ms, 7 min is 420,000 and 9.120 s is 9,120, together 50,829,120. A bound
    // with its own date needs no first day, so none is given.
    EXPECT_EQ(readTimeBound("05/03/2024 14:07:09.120", now, std::nullopt), day + 50'829'120);
    EXPECT_EQ(readTimeBound("05/03/2024 14:07", now, std::nullopt), day + 50'820'000);
    EXPECT_EQ(readTimeBound("05/03/2024", now, std::nullopt), day);
    // The first day passed is the day before, so a bare time must land there and not on the day of
    // now.
    EXPECT_EQ(readTimeBound("14:07:09", now, day - 86'400'000), day - 86'400'000 + 50'829'000)
        << "on the trace's first day";
    // A number with a unit counts back from now, whatever the first day is: 10 minutes are 600,000
    // ms.
    EXPECT_EQ(readTimeBound("10m", now, day), now - 600'000);
    EXPECT_EQ(readTimeBound("2h", now, day), now - 7'200'000);
    EXPECT_EQ(readTimeBound("1d", now, day), now - 86'400'000);
    // Text that cannot be read gives an empty result, not a guess: a number without its unit, a
    // unit without its number, a negative age, day 32 and hour 25 are all refused.
    for (const char *bad : {"14h07", "yesterday", "32/01/2024", "05/03/2024 25:00", "10", "m", "-5m"})
        EXPECT_FALSE(readTimeBound(bad, now, day)) << bad;
}

// Builds a closed call without a trace. Process and thread take the same number, so each different
// pid makes one lane in the timeline. Times are milliseconds, and the end is worked out from the
// duration: a start of 1000 with duration 1 ends at 1001.
Call timed(const char *name, unsigned long pid, long long start, long long duration, uint16_t code)
{
    Call call;
    call.processId = pid;
    call.threadId = pid;
    call.name = name;
    call.start = start;
    call.end = start + duration;
    call.code = code;
    return call;
}

TEST(LogSummary, PercentilesFailuresAndProcesses)
{
    CallSummary summary;
    // Call i starts at i seconds and lasts i ms. The longest is therefore also the last, and the
    // calls 10, 20 and so on up to 100 fail.
    for (int i = 1; i <= 100; ++i)
        summary.add(timed("LitTableResources", 7, 1000 * i, i, i % 10 == 0 ? 0x800F : 0));
    summary.add(timed("LitCheminExe", 9, 500, 3, 0x8001));
    PairingIssues issues;
    issues.unreadable = 2;
    const Json json = Json::parse(summary.json(issues));
    const Json &table = json["exports"][1];
    EXPECT_EQ(table["call"], "LitTableResources");
    EXPECT_EQ(table["calls"], 100);
    // The median of 1 to 100 is expected as 50, a duration that occurred, not the 50.5 midway
    // between the two middle values.
    EXPECT_EQ(table["median_ms"], 50);
    EXPECT_EQ(table["p95_ms"], 95);
    EXPECT_EQ(table["longest_ms"], 100);
    EXPECT_EQ(table["failures"]["0x800F"]["calls"], 10);
    EXPECT_EQ(table["failures"]["0x800F"]["code_name"], "TUXAN_ERR_PAD");
    EXPECT_EQ(json["exports"][0]["failures"]["0x8001"]["calls"], 1);
    EXPECT_EQ(json["processes"][0]["pid"], 7);
    // The first call starts at 1000 ms after the epoch and the last at 100,000 ms, which reads as
    // 00:01:40.
    EXPECT_EQ(json["processes"][0]["first"]["start"], "1970-01-01T00:00:01.000");
    EXPECT_EQ(json["processes"][0]["last"]["start"], "1970-01-01T00:01:40.000");
    EXPECT_EQ(json["unreadable_lines"], 2);

    std::ostringstream text;
    summary.print(text, issues);
    // Found as one string, padding included, so the widths of the name and of the five figures are
    // fixed by this line.
    EXPECT_NE(text.str().find("LitTableResources            100      10     50 ms     95 ms    100 ms"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("10 x 0x800F TUXAN_ERR_PAD"), std::string::npos) << text.str();
}

TEST(LogJson, OneObjectPerCall)
{
    const Read read = readTrace(trace("error.log"), false);
    const Json first = Json::parse(callJson(read.calls[0]));
    // The trace writes its dates day first, 05/03/2024, and the JSON year first, 2024-03-05. The
    // milliseconds are kept, and the two times differ by the 6 ms given as the duration.
    EXPECT_EQ(first, Json::parse(R"json({"pid": 6700, "tid": 1008, "call": "LitTableResources",
        "start": "2024-03-05T14:07:09.120", "end": "2024-03-05T14:07:09.126", "duration_ms": 6,
        "code": 32783, "code_name": "TUXAN_ERR_PAD",
        "errors": ["Numero de PAD invalide (config/initbri.cpp:124)"], "unfinished": false})json"));
    const Read unfinished = readTrace(trace("unfinished.log"), false);
    const Json open = Json::parse(callJson(unfinished.calls[1]));
    EXPECT_TRUE(open["unfinished"].get<bool>());
    EXPECT_TRUE(open["end"].is_null() && open["duration_ms"].is_null() && open["code"].is_null());
}

size_t count(const std::string &text, const std::string &part)
{
    size_t found = 0;
    // Moving on by one character, not by the length of part, also counts overlapping matches: "aa"
    // is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST(LogTimeline, OneBarPerCallInALanePerThread)
{
    Timeline timeline;
    // The Read returned is a temporary, and binding the loop to its member calls keeps it alive to
    // the end of the loop. Going through a function that returns a reference into it would not
    // give that guarantee in older C++.
    for (const Call &call : readTrace(trace("interleaved.log"), false).calls)
        timeline.add(call);
    for (const Call &call : readTrace(trace("unfinished.log"), false).calls)
        timeline.add(call);
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    EXPECT_EQ(count(text, "<rect class=\"call\""), 5u);
    // Both traces come from the same two threads. A lane belongs to a process and thread, not to a
    // file, so the second trace adds bars but no lane.
    EXPECT_EQ(count(text, "<g class=\"lane\""), 2u);
    EXPECT_EQ(count(text, "id=\"lane-2B3D-2B3E\""), 1u);
    EXPECT_NE(text.find("<title>LitTableProtocoles 0x0003 ERR_BAD_SIZE, 4 ms"), std::string::npos);
    // The title must follow the fill directly, which ties the colour to this very call; red
    // elsewhere in the picture would not satisfy it.
    EXPECT_NE(text.find("fill=\"#d62728\"><title>LitTableProtocoles"), std::string::npos) << "failed in red";
    EXPECT_NE(text.find("<title>LitCheminExe unfinished"), std::string::npos);
    EXPECT_EQ(count(text, "<svg "), 1u);
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
}

TEST(LogTimeline, ThousandsOfCallsBecomeDensity)
{
    Timeline timeline;
    // Starts lie 37 ms apart over about 222 seconds and pass through processes 1, 2 and 3 in turn.
    // Twelve calls fail, at the indexes 0, 500 and so on up to 5500.
    for (int i = 0; i < 6000; ++i)
        timeline.add(timed("LitNombreResources", 1 + i % 3, 1'000'000 + 37LL * i, 20, i % 500 == 0 ? 0x8001 : 0));
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    EXPECT_EQ(count(text, "<rect class=\"call\""), 0u);
    const size_t cells = count(text, "<rect class=\"density\"");
    EXPECT_GT(cells, 300u);
    // Three lanes of at most 1000 cells each. The lower limit above guards the other side: a
    // picture with hardly any cells would also meet this bound.
    EXPECT_LE(cells, 3u * 1000u) << "bounded by the buckets, whatever the number of calls";
    EXPECT_EQ(count(text, "<g class=\"lane\""), 3u);
    EXPECT_GT(count(text, "fill=\"#d62728\" fill-opacity"), 0u) << "failures stay visible";
    EXPECT_LT(text.size(), 1'000'000u);
}

TEST(LogTimeline, NothingToDrawWithoutTimes)
{
    Timeline timeline;
    for (const Call &call : readTrace(trace("basic.log"), false).calls)
        timeline.add(call);
    std::ostringstream svg;
    // With no start to place a call by, there is no time axis. write tells this by returning
    // false, and unplaced lets a caller say how many calls were passed over.
    EXPECT_FALSE(timeline.write(svg));
    EXPECT_EQ(timeline.unplaced(), 1);
}

} // namespace
