// Eight host processes making exported calls at once, all tracing at DEBUG
// into one file, with rotation off and on: every line of every process is
// there, whole and in its process's order, across the file and its backups;
// one crossing of the size gives one rotation, whatever the number of
// processes. With the rotation lock held for ever by another process (another
// user where the test can make one), nothing rotates, nothing is lost, and
// the hosts take about as long as without it. Where each line is written
// under the file's write lock (Wine), that lock held by another process for a
// while, and objects squatting the names of the lock an older build took: no
// line torn or lost, and no call stalled. Sixteen threads of one host calling
// at once, rotation on: each gets the answers of serial calls, and the trace
// holds each thread's calls whole, as a serial run writes them.
//
// CALLS_PER_PROCESS is set by the build (fewer under Wine, whose process
// start-up and file calls are slow).
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "robust.h"
#include "tests/common/hostile.h"

namespace {

using namespace robust;

constexpr int kProcesses = 8;
constexpr int kCalls = CALLS_PER_PROCESS;
constexpr int kBackups = 9;

class ProcessesTest : public Tree {
protected:
    // The bodies of the lines of one LitNombreResources call, from a single
    // run, and the bytes they take.
    std::vector<std::string> oneCall(size_t *bytes = nullptr)
    {
        putIni();
        putConfig(log4crc());
        run(request(TUXAN_HOST, {TUXAN_LIBRARY, "LitNombreResources"}));
        std::vector<TraceLine> lines;
        std::vector<std::string> torn;
        const std::string trace = readFile(tracePath);
        if (bytes)
            *bytes = trace.size();
        splitTrace(trace, lines, torn);
        EXPECT_TRUE(torn.empty());
        fs::remove(tracePath);
        std::vector<std::string> bodies;
        for (const TraceLine &line : lines)
            bodies.push_back(line.body);
        return bodies;
    }

    using Steps = std::vector<std::string>;

    static Steps callsOf(int count) { return Steps(count, "LitNombreResources"); }

    // Starts the eight hosts together, host p with steps(p), and waits for
    // them all; each must answer every call with code 0 and every file step
    // with "ok". The durations of their "slowest" steps, in milliseconds, go
    // to `slowest` when given.
    std::vector<ProcessOutcome> runHosts(const std::function<Steps(int)> &steps,
                                         std::vector<long long> *slowest = nullptr)
    {
        std::vector<ProcessOutcome> outcomes(kProcesses);
        std::vector<int> started(kProcesses, -1);
        std::vector<ProcessRequest> made;
        for (int p = 0; p < kProcesses; ++p) {
            Steps arguments{TUXAN_LIBRARY};
            const Steps own = steps(p);
            arguments.insert(arguments.end(), own.begin(), own.end());
            made.push_back(request(TUXAN_HOST, arguments));
        }
        std::vector<std::thread> threads;
        for (int p = 0; p < kProcesses; ++p)
            threads.emplace_back([&, p] { started[p] = platform_run_process(made[p], outcomes[p]); });
        for (std::thread &thread : threads)
            thread.join();
        for (int p = 0; p < kProcesses; ++p) {
            std::string expected;
            for (const std::string &step : steps(p))
                expected += step == "LitNombreResources" ? "LitNombreResources code=0x0000 count=2\n"
                            : step == "slowest"          ? "slowest\n"
                                                         : step + " ok\n";
            EXPECT_EQ(started[p], 0);
            EXPECT_EQ(outcomes[p].exitStatus, 0) << outcomes[p].standardError.substr(0, 400);
            std::string answers = withLineFeeds(outcomes[p].standardOutput);
            for (size_t at = answers.find("slowest "); at != std::string::npos; at = answers.find("slowest ", at)) {
                const size_t end = answers.find('\n', at);
                if (slowest)
                    slowest->push_back(std::stoll(answers.substr(at + 8)));
                answers.erase(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
            }
            EXPECT_TRUE(answers == expected) << "host " << p << " answered otherwise, beginning with "
                                             << answers.substr(0, 200) << outcomes[p].standardError.substr(0, 400);
        }
        return outcomes;
    }

    // Each host makes `calls` calls.
    void runHosts(int calls = kCalls)
    {
        runHosts([&](int) { return callsOf(calls); });
    }

    // The trace files, oldest first: backups 9 to 1, then the file itself.
    std::vector<fs::path> traceFiles() const
    {
        std::vector<fs::path> files;
        for (int n = kBackups; n >= 1; --n)
            if (fs::exists(traceDirectory / ("tuxan" + std::to_string(n) + ".bak")))
                files.push_back(traceDirectory / ("tuxan" + std::to_string(n) + ".bak"));
        if (fs::exists(tracePath))
            files.push_back(tracePath);
        return files;
    }

    // A trace: a file's bytes, or what a host wrote to standard error.
    struct Trace {
        std::string name;
        std::string bytes;
    };
    static std::vector<Trace> tracesOf(const std::vector<fs::path> &files)
    {
        std::vector<Trace> traces;
        for (const fs::path &file : files)
            traces.push_back(Trace{file.filename().string(), readFile(file)});
        return traces;
    }

    static void expectEveryLine(const std::vector<fs::path> &files, const std::vector<std::string> &call,
                                const char *what, int calls = kCalls)
    {
        expectEveryLine(tracesOf(files), call, what, calls);
    }

    // Checks the lines of `traces` (oldest first) taken as one trace: none
    // torn or foreign, and per process the call's lines over and over, in
    // order, none missing. One lost line puts all later ones of its process
    // out of place, so the report counts the lines that belong to no call.
    // No thread's line is stamped earlier than the one it wrote before.
    static void expectEveryLine(const std::vector<Trace> &traces, const std::vector<std::string> &call,
                                const char *what, int calls = kCalls)
    {
        std::map<std::string, size_t> seen;
        size_t whole = 0, tornCount = 0, misplaced = 0, mixed = 0;
        std::string firstDamage;
        StampOrder order;
        // Outside the loop: GCC 12 at -O3 takes their destruction at the end
        // of one turn for a use after free in the next.
        std::vector<TraceLine> lines;
        std::vector<std::string> torn;
        for (const Trace &trace : traces) {
            lines.clear();
            torn.clear();
            splitTrace(trace.bytes, lines, torn);
            whole += lines.size();
            tornCount += torn.size();
            if (!torn.empty() && firstDamage.empty())
                firstDamage = trace.name + ": torn: " + torn.front();
            for (const TraceLine &line : lines) {
                order.see(line);
                size_t position = seen[line.process]++;
                misplaced += line.body != call[position % call.size()];
                if (std::find(call.begin(), call.end(), line.body) == call.end() && mixed++ == 0 && firstDamage.empty())
                    firstDamage = trace.name + ": mixed: " + line.body;
            }
        }
        const size_t expected = static_cast<size_t>(kProcesses) * calls * call.size();
        const size_t lost = expected > whole - mixed ? expected - (whole - mixed) : 0;
        printf("[ %s ] %d processes x %d calls: %zu files, %zu lines expected, %zu whole, %zu torn, %zu mixed, "
               "%zu lost\n",
               what, kProcesses, calls, traces.size(), expected, whole, tornCount, mixed, lost);
        EXPECT_EQ(tornCount + mixed, 0u) << firstDamage;
        EXPECT_EQ(misplaced, 0u);
        EXPECT_EQ(order.backwards, 0u) << order.first;
        EXPECT_EQ(lost, 0u);
        EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses));
        for (const auto &[process, count] : seen)
            EXPECT_EQ(count, static_cast<size_t>(calls) * call.size()) << "process " << process;
    }

    // A configuration rotating at `filesize` with nine backups.
    static std::string rotating(size_t filesize)
    {
        return log4crc("    <nbmaxfile>" + std::to_string(kBackups) + "</nbmaxfile>\n    <filesize>" +
                       std::to_string(filesize) + "</filesize>\n");
    }
};

TEST_F(ProcessesTest, WithoutRotationNoLineIsLostTornOrMixed)
{
    const std::vector<std::string> call = oneCall();
    ASSERT_GT(call.size(), 20u);
    runHosts();
    expectEveryLine({tracePath}, call, "rotation off");
}

// A size that the run crosses about six times, so that nine backups keep
// everything. Each backup was renamed once it had passed the size, never
// before (a rotation made twice renames a nearly empty file), and after it
// passed the size took at most the one line each process had under way.
TEST_F(ProcessesTest, WithRotationNoLineIsLostTornOrMixed)
{
    size_t callBytes = 0;
    const std::vector<std::string> call = oneCall(&callBytes);
    ASSERT_GT(call.size(), 20u);
    const size_t filesize = static_cast<size_t>(kProcesses) * kCalls * callBytes / 6;
    putConfig(rotating(filesize));
    runHosts();

    const std::vector<fs::path> files = traceFiles();
    EXPECT_GE(files.size(), 5u) << "rotated too seldom";
    EXPECT_LE(files.size(), static_cast<size_t>(kBackups)) << "a backup may have been dropped";
    expectEveryLine(files, call, "rotation on ");
    for (const fs::path &file : files) {
        if (file == tracePath)
            continue;
        const std::string bytes = readFile(file);
        EXPECT_GT(bytes.size(), filesize) << file.filename() << " was rotated before it passed the size";
        // The line that took the file past the size, then the lines after it.
        size_t end = 0;
        while (end <= filesize) {
            size_t lineEnd = bytes.find("\r\n", end);
            if (lineEnd == std::string::npos) {
                end = bytes.size();
                break;
            }
            end = lineEnd + 2;
        }
        std::vector<TraceLine> after;
        std::vector<std::string> torn;
        splitTrace(bytes.substr(end), after, torn);
        std::set<std::string> writers;
        for (const TraceLine &line : after)
            EXPECT_TRUE(writers.insert(line.process).second)
                << file.filename() << ": process " << line.process << " wrote twice after the size was passed";
    }
}

// A holder that never lets go: no rotation, every line in the log file past
// the size, and no line waits for the lock, only one short wait now and then:
// the hosts take about as long as the same run without the lock held.
TEST_F(ProcessesTest, RotationLockHeldForEverLosesNoLineAndStallsNoCall)
{
    size_t callBytes = 0;
    const std::vector<std::string> call = oneCall(&callBytes);
    // Under Wine a lock held for ever on a file makes the server keep every
    // descriptor closed on that file until the lock goes (it works around the
    // locks of POSIX, which a close would release): few calls there.
    const int calls = HELD_LOCK_CALLS;
    putConfig(log4crc("    <nbmaxfile>3</nbmaxfile>\n    <filesize>" + std::to_string(callBytes) + "</filesize>\n"));
    auto clock = std::chrono::steady_clock::now;
    auto start = clock();
    runHosts(calls);
    const auto free = clock() - start;
    for (const fs::path &file : traceFiles())
        fs::remove(file);

    writeFile(tracePath, "");
    tuxantest::hostile::HeldLock lock(tracePath, tuxantest::hostile::FileLock::rotation);
    ASSERT_TRUE(lock.held());
    start = clock();
    runHosts(calls);
    const auto held = clock() - start;
    EXPECT_EQ(traceFiles(), std::vector<fs::path>{tracePath}) << "rotated without the lock";
    expectEveryLine({tracePath}, call, "lock held  ", calls);
    EXPECT_LT(held, 2 * free + std::chrono::seconds(10))
        << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms against "
        << std::chrono::duration_cast<std::chrono::milliseconds>(free).count() << " ms without the lock held";
}

// How long any one call may take while another process holds a lock or its
// old names: far more than the one short wait per back-off it may cost, far
// less than a wait for every line of a call.
constexpr long long kSlowestCall = 4000;

// Checks the durations `slowest` of the hosts' "slowest" steps.
void expectNoStall(const std::vector<long long> &slowest, const char *behind)
{
    long long longest = -1;
    for (long long milliseconds : slowest)
        longest = std::max(longest, milliseconds);
    printf("[ slowest call ] %lld ms\n", longest);
    EXPECT_FALSE(slowest.empty());
    EXPECT_LT(longest, kSlowestCall) << "a call stalled behind " << behind;
}

// The write lock of the trace file (where appends race, each line is written
// under it) held by another process while the hosts make their first calls,
// then let go: those lines go whole to standard error, none into the file,
// no call waits longer than one short wait, and once the holder has let go
// (and the back-off after the failed wait has passed) the lines go to the
// file again. With the rotation's range held too and rotation on, nothing is
// lost across the backups either.
struct HeldRanges {
    const char *name;
    bool rotationToo;
    friend void PrintTo(const HeldRanges &ranges, std::ostream *out) { *out << ranges.name; }
};

class HeldWriteLock : public ProcessesTest, public ::testing::WithParamInterface<HeldRanges> {};

TEST_P(HeldWriteLock, LinesGoWholeToStandardErrorUntilItIsLetGo)
{
    using namespace tuxantest::hostile;
    if (const char *why = noWriteLockFallback())
        GTEST_SKIP() << why;
    size_t callBytes = 0;
    const std::vector<std::string> call = oneCall(&callBytes);
    // Few calls: see RotationLockHeldForEverLosesNoLineAndStallsNoCall.
    const int calls = HELD_LOCK_CALLS;
    // Crossed about three times by the calls made after the lock was let go.
    putConfig(GetParam().rotationToo ? rotating(kProcesses * calls * callBytes / 3) : log4crc());
    writeFile(tracePath, "");
    HeldLock write(tracePath, FileLock::write);
    ASSERT_TRUE(write.held());
    std::optional<HeldLock> rotation;
    if (GetParam().rotationToo) {
        ASSERT_TRUE(rotation.emplace(tracePath, FileLock::rotation).held());
    }

    // Each host makes its first calls, says so, waits for the holder to let
    // go, and makes its last calls once the back-off (5 s) has passed: within
    // it a line only tries the lock, which the hosts' own busy lines may hold
    // (the next line after the lock is let go is had in
    // FaultsTest.WriteLockLetGoHasTheNextLineInTheFile).
    const fs::path letGo = root / "let-go";
    auto done = [&](int p) { return root / ("done-" + std::to_string(p)); };
    std::thread holder([&] {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        for (int p = 0; p < kProcesses && std::chrono::steady_clock::now() < end;)
            if (fs::exists(done(p)))
                ++p;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        write.release();
        if (rotation)
            rotation->release();
        writeFile(letGo, "");
    });
    std::vector<long long> slowest;
    const std::vector<ProcessOutcome> outcomes = runHosts(
        [&](int p) {
            Steps steps = callsOf(calls);
            steps.insert(steps.end(),
                         {"slowest", "mkdir=" + done(p).string(), "await=" + letGo.string(), "pause=6000"});
            const Steps last = callsOf(calls);
            steps.insert(steps.end(), last.begin(), last.end());
            steps.push_back("slowest");
            return steps;
        },
        &slowest);
    holder.join();

    expectNoStall(slowest, "the held lock");
    // Standard error first: it holds the first calls of its host.
    std::vector<Trace> traces;
    for (int p = 0; p < kProcesses; ++p) {
        traces.push_back(Trace{"standard error of host " + std::to_string(p), outcomes[p].standardError});
        std::vector<TraceLine> lines;
        std::vector<std::string> torn;
        splitTrace(outcomes[p].standardError, lines, torn);
        EXPECT_EQ(lines.size(), calls * call.size()) << "host " << p
                                                     << ": the lines under the lock go to standard "
                                                        "error, and only those";
    }
    const std::vector<Trace> files = tracesOf(traceFiles());
    traces.insert(traces.end(), files.begin(), files.end());
    expectEveryLine(traces, call, GetParam().name, 2 * calls);
    if (GetParam().rotationToo) {
        EXPECT_GE(files.size(), 3u) << "rotated too seldom once the locks were let go";
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, HeldWriteLock,
                         ::testing::Values(HeldRanges{"write lock", false}, HeldRanges{"both locks", true}),
                         [](const ::testing::TestParamInfo<HeldRanges> &info) {
                             return std::string(info.param.rotationToo ? "WriteAndRotation" : "Write");
                         });

// Sixteen threads of one host making every kind of call at once, rotation on
// (the calls of threads once crashed their host through the walk's shared
// state). Each thread's answers are those of the same calls made serially,
// and its lines in the trace are the serial run's, call after call: the
// calls took turns.
TEST_F(ProcessesTest, SixteenThreadsGetTheAnswersOfSerialCalls)
{
    constexpr int kThreads = 16;
    constexpr int kRounds = 4;
    const Steps calls{"LitNombreResources",    "LitTableResources=204",  "LitCheminExe",
                      "LitNombreProtocoles",   "LitTableProtocoles=262", "Bri_LireVersion",
                      "DonneNombreRessources", "DonneTableRessources=4", "LitConfigSection"};
    putIni();
    putConfig(log4crc());
    Steps arguments{TUXAN_LIBRARY};
    arguments.insert(arguments.end(), calls.begin(), calls.end());
    const std::string serial = run(request(TUXAN_HOST, arguments)).standardOutput;
    const std::string serialTrace = readFile(tracePath);
    fs::remove(tracePath);
    std::vector<TraceLine> serialLines;
    std::vector<std::string> torn;
    splitTrace(serialTrace, serialLines, torn);
    ASSERT_TRUE(torn.empty());
    ASSERT_GT(serialLines.size(), 50u);

    // About five rotations over the run, within the nine backups.
    putConfig(rotating(kThreads * kRounds * serialTrace.size() / 5));
    arguments = {"--threads=" + std::to_string(kThreads), TUXAN_LIBRARY};
    for (int r = 0; r < kRounds; ++r)
        arguments.insert(arguments.end(), calls.begin(), calls.end());
    const std::string answers = run(request(TUXAN_HOST, arguments)).standardOutput;
    std::string expected;
    for (int t = 0; t < kThreads; ++t) {
        expected += "thread " + std::to_string(t) + "\n";
        for (int r = 0; r < kRounds; ++r)
            expected += serial;
    }
    EXPECT_TRUE(answers == expected) << answers.substr(0, 2000);

    const std::vector<fs::path> files = traceFiles();
    EXPECT_GE(files.size(), 3u) << "rotated too seldom";
    std::map<std::string, size_t> next; // per thread: the position in the serial lines
    size_t misplaced = 0;
    std::string firstMisplaced;
    std::vector<TraceLine> lines;
    for (const fs::path &file : files) {
        lines.clear();
        torn.clear();
        splitTrace(readFile(file), lines, torn);
        EXPECT_TRUE(torn.empty()) << file.filename() << ": " << torn.front();
        for (const TraceLine &line : lines) {
            size_t &at = next[line.thread];
            if (line.body != serialLines[at % serialLines.size()].body && misplaced++ == 0)
                firstMisplaced = line.body + " instead of " + serialLines[at % serialLines.size()].body;
            ++at;
        }
    }
    EXPECT_EQ(misplaced, 0u) << firstMisplaced;
    EXPECT_EQ(next.size(), static_cast<size_t>(kThreads));
    for (const auto &[thread, count] : next)
        EXPECT_EQ(count, kRounds * serialLines.size()) << "thread " << thread;
}

// Objects squatting the names of the lock an older build took change
// nothing, rotation on: every line is written whole into the files, none to
// standard error, and no call waits. (That build tore about one line in 400
// and lost more than half with rotation: a fifth of the calls shows it.)
constexpr int kSquattedCalls = kCalls / 5;

class SquattedLockNames : public ProcessesTest, public ::testing::WithParamInterface<tuxantest::hostile::Squatter> {};

TEST_P(SquattedLockNames, ChangeNothing)
{
    using namespace tuxantest::hostile;
    if (const char *why = noNamedObjects())
        GTEST_SKIP() << why;
    size_t callBytes = 0;
    const std::vector<std::string> call = oneCall(&callBytes);
    putConfig(rotating(static_cast<size_t>(kProcesses) * kSquattedCalls * callBytes / 6));
    SquattedNames squatted(tracePath, GetParam());
    ASSERT_TRUE(squatted.planted()) << squatted.why();
    std::vector<long long> slowest;
    const std::vector<ProcessOutcome> outcomes = runHosts(
        [](int) {
            Steps steps = callsOf(kSquattedCalls);
            steps.push_back("slowest");
            return steps;
        },
        &slowest);
    expectNoStall(slowest, "the squatted names");
    for (const ProcessOutcome &outcome : outcomes)
        EXPECT_EQ(outcome.standardError, "");
    expectEveryLine(traceFiles(), call, "squatted   ", kSquattedCalls);
}

std::string squatterName(const ::testing::TestParamInfo<tuxantest::hostile::Squatter> &info)
{
    switch (info.param) {
    case tuxantest::hostile::Squatter::event:
        return "Event";
    case tuxantest::hostile::Squatter::deniedMutex:
        return "MutexDenyingEveryone";
    case tuxantest::hostile::Squatter::heldMutex:
        return "HeldMutex";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Squatters, SquattedLockNames,
                         ::testing::Values(tuxantest::hostile::Squatter::event,
                                           tuxantest::hostile::Squatter::deniedMutex,
                                           tuxantest::hostile::Squatter::heldMutex),
                         squatterName);

} // namespace
