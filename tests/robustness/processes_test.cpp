// Eight host processes making exported calls at once, all tracing at DEBUG
// into one file, with rotation off and on: every line of every process is
// there, whole and in its process's order, across the file and its backups;
// one crossing of the size gives one rotation, whatever the number of
// processes. With the rotation lock held for ever by another process (another
// user where the test can make one), nothing rotates, nothing is lost, and
// the hosts take about as long as without it.
//
// CALLS_PER_PROCESS is set by the build (fewer under Wine, whose process
// start-up and file calls are slow).
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <map>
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

    // Starts the eight hosts together and waits for them all; each must
    // answer every call with code 0.
    void runHosts(int calls = kCalls)
    {
        std::vector<std::string> arguments{TUXAN_LIBRARY};
        arguments.insert(arguments.end(), calls, "LitNombreResources");
        std::vector<ProcessOutcome> outcomes(kProcesses);
        std::vector<int> started(kProcesses, -1);
        std::vector<std::thread> threads;
        ProcessRequest made = request(TUXAN_HOST, arguments);
        for (int p = 0; p < kProcesses; ++p)
            threads.emplace_back([&, p] { started[p] = platform_run_process(made, outcomes[p]); });
        for (std::thread &thread : threads)
            thread.join();
        std::string expected;
        for (int i = 0; i < calls; ++i)
            expected += "LitNombreResources code=0x0000 count=2\n";
        for (int p = 0; p < kProcesses; ++p) {
            EXPECT_EQ(started[p], 0);
            EXPECT_EQ(outcomes[p].exitStatus, 0) << outcomes[p].standardError;
            std::string answers = withLineFeeds(outcomes[p].standardOutput);
            EXPECT_TRUE(answers == expected) << "host " << p << " answered otherwise, beginning with "
                                             << answers.substr(0, 200) << outcomes[p].standardError.substr(0, 400);
        }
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

    // Checks the lines of `files` (oldest first) taken as one trace: none
    // torn or foreign, and per process the call's lines over and over, in
    // order, none missing. One lost line puts all later ones of its process
    // out of place, so the report counts the lines that belong to no call.
    // No thread's line is stamped earlier than the one it wrote before.
    static void expectEveryLine(const std::vector<fs::path> &files, const std::vector<std::string> &call,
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
        for (const fs::path &file : files) {
            lines.clear();
            torn.clear();
            splitTrace(readFile(file), lines, torn);
            whole += lines.size();
            tornCount += torn.size();
            if (!torn.empty() && firstDamage.empty())
                firstDamage = file.filename().string() + ": torn: " + torn.front();
            for (const TraceLine &line : lines) {
                order.see(line);
                size_t position = seen[line.process]++;
                misplaced += line.body != call[position % call.size()];
                if (std::find(call.begin(), call.end(), line.body) == call.end() && mixed++ == 0 && firstDamage.empty())
                    firstDamage = file.filename().string() + ": mixed: " + line.body;
            }
        }
        const size_t expected = static_cast<size_t>(kProcesses) * calls * call.size();
        const size_t lost = expected > whole - mixed ? expected - (whole - mixed) : 0;
        printf("[ %s ] %d processes x %d calls: %zu files, %zu lines expected, %zu whole, %zu torn, %zu mixed, "
               "%zu lost\n",
               what, kProcesses, calls, files.size(), expected, whole, tornCount, mixed, lost);
        EXPECT_EQ(tornCount + mixed, 0u) << firstDamage;
        EXPECT_EQ(misplaced, 0u);
        EXPECT_EQ(order.backwards, 0u) << order.first;
        EXPECT_EQ(lost, 0u);
        EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses));
        for (const auto &[process, count] : seen)
            EXPECT_EQ(count, static_cast<size_t>(calls) * call.size()) << "process " << process;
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
    putConfig(log4crc("    <nbmaxfile>" + std::to_string(kBackups) + "</nbmaxfile>\n    <filesize>" +
                      std::to_string(filesize) + "</filesize>\n"));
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

} // namespace
