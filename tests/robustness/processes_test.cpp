// Eight host processes making exported calls at once, all tracing at DEBUG
// into one file. Without rotation every line of every process is there, whole
// and in its process's order. With rotation the processes rotate the file
// without coordination: nothing crashes and no line is torn; the lines lost
// across the backups are counted and printed.
//
// CALLS_PER_PROCESS is set by the build (fewer under Wine, whose process
// start-up and file calls are slow). ATOMIC_APPEND says whether the system
// appends atomically between processes; where it does not (Wine), the loss
// is measured and printed, not failed on.
#include <stdio.h>

#include <algorithm>
#include <map>
#include <thread>

#include "robust.h"

namespace {

using namespace robust;

constexpr int kProcesses = 8;
constexpr int kCalls = CALLS_PER_PROCESS;
constexpr bool kAtomicAppend = ATOMIC_APPEND != 0;

class ProcessesTest : public Tree {
protected:
    // The bodies of the lines of one LitNombreResources call, from a single run.
    std::vector<std::string> oneCall()
    {
        putIni();
        putConfig(log4crc());
        run(request(TUXAN_HOST, {TUXAN_LIBRARY, "LitNombreResources"}));
        std::vector<TraceLine> lines;
        std::vector<std::string> torn;
        splitTrace(readFile(tracePath), lines, torn);
        EXPECT_TRUE(torn.empty());
        fs::remove(tracePath);
        std::vector<std::string> bodies;
        for (const TraceLine &line : lines)
            bodies.push_back(line.body);
        return bodies;
    }

    // Starts the eight hosts together and waits for them all; each must
    // answer every call with code 0.
    void runHosts()
    {
        std::vector<std::string> arguments{TUXAN_LIBRARY};
        arguments.insert(arguments.end(), kCalls, "LitNombreResources");
        std::vector<ProcessOutcome> outcomes(kProcesses);
        std::vector<int> started(kProcesses, -1);
        std::vector<std::thread> threads;
        ProcessRequest made = request(TUXAN_HOST, arguments);
        for (int p = 0; p < kProcesses; ++p)
            threads.emplace_back([&, p] { started[p] = platform_run_process(made, outcomes[p]); });
        for (std::thread &thread : threads)
            thread.join();
        std::string expected;
        for (int i = 0; i < kCalls; ++i)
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
        for (int n = 9; n >= 1; --n)
            if (fs::exists(traceDirectory / ("tuxan" + std::to_string(n) + ".bak")))
                files.push_back(traceDirectory / ("tuxan" + std::to_string(n) + ".bak"));
        if (fs::exists(tracePath))
            files.push_back(tracePath);
        return files;
    }
};

TEST_F(ProcessesTest, WithoutRotationNoLineIsLostTornOrMixed)
{
    const std::vector<std::string> call = oneCall();
    ASSERT_GT(call.size(), 20u);
    runHosts();

    std::vector<TraceLine> lines;
    std::vector<std::string> torn;
    splitTrace(readFile(tracePath), lines, torn);
    // Per process: its lines, in order, are the call's lines over and over.
    // (one lost line puts all later ones of its process out of place, so
    // the report counts lines that belong to no call instead)
    std::map<std::string, size_t> seen;
    size_t misplaced = 0, mixed = 0;
    for (const TraceLine &line : lines) {
        size_t position = seen[line.process]++;
        if (line.body != call[position % call.size()])
            ++misplaced;
        if (std::find(call.begin(), call.end(), line.body) == call.end())
            ++mixed;
    }
    const size_t expected = static_cast<size_t>(kProcesses) * kCalls * call.size();
    size_t lost = expected > lines.size() - mixed ? expected - (lines.size() - mixed) : 0;
    printf("[ rotation off ] %d processes x %d calls: %zu lines expected, %zu whole, %zu torn, %zu mixed, "
           "%zu lost (%.2f%%)\n",
           kProcesses, kCalls, expected, lines.size(), torn.size(), mixed, lost,
           100.0 * static_cast<double>(lost) / static_cast<double>(expected));
    if (!kAtomicAppend)
        GTEST_SKIP() << "appends are not atomic between processes here: loss measured, not checked";
    EXPECT_TRUE(torn.empty()) << "first torn line: " << torn.front();
    EXPECT_EQ(mixed, 0u);
    EXPECT_EQ(misplaced, 0u);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses));
    for (const auto &[process, count] : seen)
        EXPECT_EQ(count, static_cast<size_t>(kCalls) * call.size()) << "process " << process;
}

TEST_F(ProcessesTest, WithRotationNothingCrashesAndNoLineIsTorn)
{
    const std::vector<std::string> call = oneCall();
    ASSERT_GT(call.size(), 20u);
    // About 150 bytes a line: a file size that one rotation in turn would
    // need some six backups for, so that nine are enough to keep everything.
    const size_t expected = static_cast<size_t>(kProcesses) * kCalls * call.size();
    const size_t filesize = expected * 150 / 6;
    putConfig(log4crc("    <nbmaxfile>9</nbmaxfile>\n    <filesize>" + std::to_string(filesize) + "</filesize>\n"));
    runHosts();

    size_t whole = 0, tornCount = 0, mixed = 0;
    std::vector<std::string> firstTorn;
    std::map<std::string, size_t> seen;
    std::vector<fs::path> files = traceFiles();
    for (const fs::path &file : files) {
        std::vector<TraceLine> lines;
        std::vector<std::string> torn;
        splitTrace(readFile(file), lines, torn);
        whole += lines.size();
        tornCount += torn.size();
        if (!torn.empty() && firstTorn.empty())
            firstTorn.push_back(file.filename().string() + ": " + torn.front());
        for (const TraceLine &line : lines) {
            ++seen[line.process];
            if (std::find(call.begin(), call.end(), line.body) == call.end() && mixed++ == 0)
                firstTorn.push_back(file.filename().string() + ": mixed: " + line.body);
        }
    }
    size_t lost = expected > whole - mixed ? expected - (whole - mixed) : 0;
    printf("[ rotation on  ] filesize %zu, nbmaxfile 9: %zu files, %zu lines expected, %zu whole, %zu torn, "
           "%zu mixed, %zu lost by uncoordinated rotation (%.2f%%)\n",
           filesize, files.size(), expected, whole, tornCount, mixed, lost,
           100.0 * static_cast<double>(lost) / static_cast<double>(expected));
    // Under Wine a rotation fails while another process holds the file open,
    // so with enough contention the file may never rotate at all.
    if (!kAtomicAppend)
        GTEST_SKIP() << "appends are not atomic between processes here: damage measured, not checked";
    EXPECT_GE(files.size(), 2u) << "the file never rotated";
    EXPECT_EQ(tornCount + mixed, 0u) << (firstTorn.empty() ? "" : firstTorn.front());
    EXPECT_LE(whole, expected);
}

} // namespace
