// Tracing at DEBUG into a `stream` file with the `dated` layout:
//  - one trace line through the facade, against the floor of the five system
//    calls every line must make (open to append, status, write lock, write,
//    close) made
//    directly, with a line of the same length; each alone, and the two in
//    alternate blocks of lines within one benchmark, whose ratio is the one
//    held to its target (on a shared machine two benchmarks run one after
//    the other meet different loads);
//  - a whole exported call that writes hundreds of lines, with the share of
//    its time that goes to those system calls, and the same call with the
//    lines filtered out (category at ERROR), which formats none of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/summary.h"
#include "config/tuxanw64.h"
#include "logging/inc/category.h"
#include "logging/inc/priority.h"
#include "platform/file_locks.h"
#include "platform/platform.h"
#include "platform/host/environment.h"
#include "support/locations.h"
#include "trace/trace.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

struct Setup {
    bench::fs::path logFile;   // written by the library
    bench::fs::path floorFile; // written by the floor
    std::string sampleLine;    // one line as the library wrote it, without its CR LF
    double linesPerCall = 0;
} g_setup;

std::string fileText(const bench::fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void traceLine(benchmark::State &state)
{
    for (auto _ : state)
        traceDebug("Nom de ressource = %s", "RES00042");
}

// The seven system calls each line needs (open to append, the status that
// measures the file and reads its link count, the rename onto itself and the
// look at the descriptor's name that prove the opened name its only one, the
// write lock a Windows build under Wine shares, write, close, which lets go
// of the lock), made directly, with a line of the same length. False when the
// file does not open.
bool floorLine(const std::string &path, const std::string &line)
{
    int appended = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (appended < 0)
        return false;
    struct stat status;
    int measured = fstat(appended, &status);
    benchmark::DoNotOptimize(measured);
    benchmark::DoNotOptimize(status.st_size);
    int renamed = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    benchmark::DoNotOptimize(renamed);
    char link[32], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", appended);
    ssize_t named = readlink(link, name, sizeof name);
    benchmark::DoNotOptimize(named);
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(kWriteLockOffset);
    range.l_len = 1;
    int locked = fcntl(appended, F_OFD_SETLK, &range);
    benchmark::DoNotOptimize(locked);
    ssize_t written = write(appended, line.data(), line.size());
    benchmark::DoNotOptimize(written);
    close(appended);
    return true;
}

void traceLineFloor(benchmark::State &state)
{
    const std::string path = g_setup.floorFile.string();
    const std::string line = g_setup.sampleLine + "\r\n";
    for (auto _ : state)
        if (!floorLine(path, line)) {
            state.SkipWithError("cannot open the floor's file");
            return;
        }
}

// One run of the paired benchmark: the time of its facade lines and of its
// floor lines, each per line.
struct PairedRun {
    double iterations;
    double facadeNs;
    double floorNs;
};
std::vector<PairedRun> g_pairedRuns;

// The line and its floor in alternate blocks of lines, each block timed on its
// own, so that both meet the same load on a shared machine: two benchmarks
// run one after the other may each meet another load.
void traceLinePaired(benchmark::State &state)
{
    constexpr int kBlock = 16;
    const std::string path = g_setup.floorFile.string();
    const std::string line = g_setup.sampleLine + "\r\n";
    std::chrono::steady_clock::duration facade{}, floor{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i)
            traceDebug("Nom de ressource = %s", "RES00042");
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i)
            if (!floorLine(path, line)) {
                state.SkipWithError("cannot open the floor's file");
                return;
            }
        floor += std::chrono::steady_clock::now() - middle;
        facade += middle - start;
    }
    const double lines = static_cast<double>(state.iterations()) * kBlock;
    const double facadeNs = std::chrono::duration<double, std::nano>(facade).count() / lines;
    const double floorNs = std::chrono::duration<double, std::nano>(floor).count() / lines;
    g_pairedRuns.push_back({static_cast<double>(state.iterations()), facadeNs, floorNs});
    state.counters["ratio"] = facadeNs / floorNs;
}

void tracedCall(benchmark::State &state, int priority)
{
    log4c_category_set_priority(log4c_category_get("TUXAN"), priority);
    std::vector<unsigned char> buffer(TUXAN_RESOURCE_TABLE_BYTES);
    uint16_t code = 0;
    for (auto _ : state) {
        uint16_t size = TUXAN_RESOURCE_TABLE_BYTES;
        code = LitTableResources(buffer.data(), &size);
        benchmark::DoNotOptimize(code);
    }
    log4c_category_set_priority(log4c_category_get("TUXAN"), LOG4C_PRIORITY_DEBUG);
    if (code != TUXAN_OK)
        state.SkipWithError(("LitTableResources returned " + std::to_string(code)).c_str());
    state.counters["lines"] = priority == LOG4C_PRIORITY_DEBUG ? g_setup.linesPerCall : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-trace");
    // Removed however the run ends, flags not understood included.
    struct Removal {
        const bench::fs::path &directory;
        ~Removal()
        {
            std::error_code ignored;
            bench::fs::remove_all(directory, ignored);
        }
    } removal{directory};
    const bench::fs::path traceDirectory = directory / kApplicationDataFolder / kVendorFolder / kProductFolder;
    g_setup.logFile = traceDirectory / "tuxan.log";
    g_setup.floorFile = traceDirectory / "floor.log";
    // Rotation as in service: past 5 MB, two backups.
    bench::writeFile(traceDirectory / "log4crc.xml", bench::traceConfig("debug", g_setup.logFile.string(), 5000000, 2));
    // 20 LADs with one alias each: 40 resource records.
    const bench::fs::path ini = directory / kVendorFolder / kProductFolder / "brelo.ini";
    bench::writeFile(ini, bench::breloIni({20, 1}));
    bench::waitUntilNotRacilyClean(ini);

    platform_set_variable("ALLUSERSPROFILE", directory.c_str());
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    if (g_traceStarted != 1) {
        fprintf(stderr, "tracing did not start from %s\n", (traceDirectory / "log4crc.xml").c_str());
        return 1;
    }

    // One line as written, for the floor; then the lines of one call.
    traceDebug("Nom de ressource = %s", "RES00042");
    std::string written = fileText(g_setup.logFile);
    size_t end = written.rfind("\r\n");
    size_t start = end == std::string::npos ? std::string::npos : written.rfind('\n', end - 1);
    g_setup.sampleLine = written.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
    const size_t before = written.size();
    uint16_t size = 0;
    std::vector<unsigned char> buffer(TUXAN_RESOURCE_TABLE_BYTES);
    size = TUXAN_RESOURCE_TABLE_BYTES;
    LitTableResources(buffer.data(), &size);
    written = fileText(g_setup.logFile);
    for (size_t i = before; i < written.size(); ++i)
        g_setup.linesPerCall += written[i] == '\n';
    printf("one line: %zu bytes; one LitTableResources call: %.0f lines\n", g_setup.sampleLine.size() + 2,
           g_setup.linesPerCall);

    bench::withMinimum(benchmark::RegisterBenchmark("TraceLine/facade", traceLine))->Unit(benchmark::kMicrosecond);
    bench::withMinimum(benchmark::RegisterBenchmark("TraceLine/floor", traceLineFloor))->Unit(benchmark::kMicrosecond);
    bench::withMinimum(benchmark::RegisterBenchmark("TraceLine/paired", traceLinePaired))->Unit(benchmark::kMicrosecond);
    bench::withMinimum(benchmark::RegisterBenchmark("LitTableResources/debug", tracedCall, LOG4C_PRIORITY_DEBUG))
        ->Unit(benchmark::kMicrosecond);
    bench::withMinimum(benchmark::RegisterBenchmark("LitTableResources/filtered", tracedCall, LOG4C_PRIORITY_ERROR))
        ->Unit(benchmark::kMicrosecond);

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    const double line = results.ns("TraceLine/facade");
    const double floor = results.ns("TraceLine/floor");
    const double call = results.ns("LitTableResources/debug");
    const double filtered = results.ns("LitTableResources/filtered");
    const double lines = g_setup.linesPerCall;
    bench::Summary summary("Tracing at DEBUG into a stream file, dated layout");
    summary.ratio("one trace line, facade / its seven system calls alone (us)", line / 1e3, floor / 1e3, 0);
    // The paired runs of the final iteration count (the first runs only
    // estimate it), the median one for the target, the others for the spread.
    std::vector<PairedRun> paired;
    for (const PairedRun &run : g_pairedRuns)
        if (run.iterations == g_pairedRuns.back().iterations)
            paired.push_back(run);
    std::sort(paired.begin(), paired.end(), [](const PairedRun &a, const PairedRun &b) {
        return a.facadeNs / a.floorNs < b.facadeNs / b.floorNs;
    });
    const PairedRun median = paired.empty() ? PairedRun{0, std::nan(""), std::nan("")} : paired[paired.size() / 2];
    summary.ratio("  the same in alternate blocks, median run (us)", median.facadeNs / 1e3, median.floorNs / 1e3, 1.15);
    if (paired.size() > 1) {
        summary.figure("  alternate blocks: runs", static_cast<double>(paired.size()), "runs");
        summary.figure("  alternate blocks: lowest ratio", paired.front().facadeNs / paired.front().floorNs, "times");
        summary.figure("  alternate blocks: highest ratio", paired.back().facadeNs / paired.back().floorNs, "times");
    }
    summary.figure("LitTableResources, 40 records, at DEBUG: lines per call", lines, "lines");
    summary.figure("  time per call", call / 1e3, "us");
    summary.figure("  time per line written", call / lines / 1e3, "us");
    summary.ratio("  whole call / its lines' system calls alone (us)", call / 1e3, lines * floor / 1e3, 0);
    summary.figure("  same call at error, every line filtered out", filtered / 1e3, "us");
    summary.figure("  share of the call in the lines' system calls", 100 * lines * floor / call, "%");
    summary.figure("  share in formatting and dispatching the lines", 100 * (call - filtered - lines * floor) / call,
                   "%");
    summary.figure("  share in the load and copy, lines filtered", 100 * filtered / call, "%");
    summary.print();

    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    return 0;
}
