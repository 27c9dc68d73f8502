// One exported call, LitTableResources, with tracing off, on brelo.ini files
// of 1 to 254 resource records and on two of 2 000 and 20 000 LAD sections (past the
// table's cap), against the floor of the work such a call cannot avoid: the
// look-up of the missing log4crc.xml, the open, fstat and close that prove
// brelo.ini present and its parsed copy current, and the copy of the records
// into the caller's buffer, each done directly. Tracing is off because no
// log4crc.xml exists: every call also retries the trace start-up, as a caller
// without a trace configuration sees it. 20 000 LAD sections against 2 000:
// the parsed file is kept whatever its size, so a call grows with the
// sections it validates. Last, the 254-record call with a log4crc.xml at
// "error", which writes no line, against the same call with tracing off less
// its start-up retry, which is timed alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/summary.h"
#include "config/tables.h"
#include "config/tuxanw64.h"
#include "platform/platform.h"
#include "platform/host/environment.h"
#include "support/locations.h"
#include "trace/startup.h"
#include "trace/trace.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

struct Configuration {
    std::string label;
    bench::IniShape shape;
    bench::fs::path root; // its ALLUSERSPROFILE
    bench::fs::path file;
    size_t bytes = 0;
    std::vector<unsigned char> table; // what the call copies out, for the floor
};

std::vector<Configuration> &configurations()
{
    static std::vector<Configuration> all;
    return all;
}

// Points the library at `configuration` as its attach would have.
void select(const Configuration &configuration)
{
    static const Configuration *selected = nullptr;
    if (selected == &configuration)
        return;
    platform_set_variable("ALLUSERSPROFILE", configuration.root.c_str());
    locateConfigFile(g_config.configPath, sizeof g_config.configPath);
    selected = &configuration;
}

void callBenchmark(benchmark::State &state, const Configuration *configuration)
{
    select(*configuration);
    std::vector<unsigned char> buffer(TUXAN_RESOURCE_TABLE_BYTES);
    uint16_t size = 0;
    uint16_t code = 0;
    for (auto _ : state) {
        size = TUXAN_RESOURCE_TABLE_BYTES;
        code = LitTableResources(buffer.data(), &size);
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    if (code != TUXAN_OK) {
        state.SkipWithError(("LitTableResources returned " + std::to_string(code)).c_str());
        return;
    }
    state.counters["records"] = size / sizeof(ResourceRecord);
    state.counters["bytes"] = static_cast<double>(configuration->bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * configuration->bytes));
}

// The system calls of a call without a trace configuration, and its copy-out.
void floorBenchmark(benchmark::State &state, const Configuration *configuration)
{
    const std::string traceConfig =
        (configuration->root / kApplicationDataFolder / kVendorFolder / kProductFolder / "log4crc.xml").string();
    std::vector<unsigned char> buffer(TUXAN_RESOURCE_TABLE_BYTES);
    bool present = true;
    for (auto _ : state) {
        int fd = open(traceConfig.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
        fd = open(configuration->file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        present = fd >= 0 && fstat(fd, &st) == 0;
        if (fd >= 0)
            close(fd);
        memcpy(buffer.data(), configuration->table.data(), configuration->table.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    if (!present)
        state.SkipWithError("the floor could not open brelo.ini");
    state.counters["bytes"] = static_cast<double>(configuration->bytes);
}

// The floor's part that grows with the file, alone: its system calls, the
// same for every file, would drown the difference between two files in
// their scatter.
void copyOutBenchmark(benchmark::State &state, const Configuration *configuration)
{
    std::vector<unsigned char> buffer(TUXAN_RESOURCE_TABLE_BYTES);
    for (auto _ : state) {
        memcpy(buffer.data(), configuration->table.data(), configuration->table.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

// What a call without a trace configuration spends retrying the trace
// start-up, alone: the at-"error" call is compared with the call without it.
void startupRetryBenchmark(benchmark::State &state, const Configuration *configuration)
{
    select(*configuration);
    for (auto _ : state) {
        traceStartup();
        benchmark::ClobberMemory();
    }
    if (g_traceStarted == 1) {
        traceStop();
        g_traceStarted = 0;
        state.SkipWithError("tracing started, though no log4crc.xml should be found");
    }
}

// The 254-record call with tracing on at "error": it must write nothing. Runs
// last; switches tracing off again when done.
void atErrorBenchmark(benchmark::State &state, const Configuration *configuration)
{
    select(*configuration);
    std::vector<unsigned char> buffer(TUXAN_RESOURCE_TABLE_BYTES);
    uint16_t size = TUXAN_RESOURCE_TABLE_BYTES;
    uint16_t code = LitTableResources(buffer.data(), &size); // starts tracing
    const bool started = g_traceStarted == 1;
    for (auto _ : state) {
        size = TUXAN_RESOURCE_TABLE_BYTES;
        code = LitTableResources(buffer.data(), &size);
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    traceStop();
    g_traceStarted = 0;
    if (!started)
        state.SkipWithError("tracing did not start");
    else if (code != TUXAN_OK)
        state.SkipWithError(("LitTableResources returned " + std::to_string(code)).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-call");
    // 1 record: one LAD without alias; then LADs with one alias each.
    const std::vector<std::pair<std::string, bench::IniShape>> shapes = {
        {"records_1", {1, 0}},     {"records_10", {5, 1}},          {"records_100", {50, 1}},
        {"records_254", {127, 1}}, {"lads_2000", {2000, 1, 32, 8}}, {"lads_20000", {20000, 1, 32, 8}},
    };
    for (const auto &[label, shape] : shapes) {
        Configuration configuration;
        configuration.label = label;
        configuration.shape = shape;
        configuration.root = directory / label;
        configuration.file = configuration.root / kVendorFolder / kProductFolder / "brelo.ini";
        const std::string text = bench::breloIni(shape);
        bench::writeFile(configuration.file, text);
        configuration.bytes = text.size();
        configurations().push_back(configuration);
    }
    // The 254-record file again, beside a trace configuration at "error".
    Configuration atError = configurations()[3];
    atError.label = "records_254_at_error";
    atError.root = directory / atError.label;
    atError.file = atError.root / kVendorFolder / kProductFolder / "brelo.ini";
    bench::writeFile(atError.file, bench::breloIni(atError.shape));
    const bench::fs::path traceDirectory = atError.root / kApplicationDataFolder / kVendorFolder / kProductFolder;
    bench::writeFile(traceDirectory / "log4crc.xml",
                     bench::traceConfig("error", (traceDirectory / "tuxan.log").string(), 5000000, 2));
    configurations().push_back(atError);
    // All files are written: wait out the timestamp granularity once, so that
    // the first call's parsed copy of each file may be kept.
    double waited = 0;
    for (const Configuration &configuration : configurations())
        waited += bench::waitUntilNotRacilyClean(configuration.file);
    printf("waited %.3f s for the files to be older than the timestamp granularity\n", waited);

    // Attach as the loader would, on the first configuration, with no trace
    // configuration anywhere under it.
    platform_set_variable("ALLUSERSPROFILE", configurations().front().root.c_str());
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    if (g_traceStarted == 1) {
        fprintf(stderr, "tracing is on, though no log4crc.xml should be found\n");
        return 1;
    }
    // What each call copies out, for its floor.
    for (Configuration &configuration : configurations()) {
        select(configuration);
        configuration.table.resize(TUXAN_RESOURCE_TABLE_BYTES);
        uint16_t size = TUXAN_RESOURCE_TABLE_BYTES;
        if (LitTableResources(configuration.table.data(), &size) != TUXAN_OK) {
            fprintf(stderr, "LitTableResources refused %s\n", configuration.file.c_str());
            return 1;
        }
        configuration.table.resize(size);
        if (configuration.label == "records_254_at_error") {
            // That call started tracing: off again for the others.
            traceStop();
            g_traceStarted = 0;
        }
    }

    const Configuration &atErrorConfiguration = configurations().back();
    for (const Configuration &configuration : configurations()) {
        if (&configuration == &atErrorConfiguration)
            continue;
        bench::withMinimum(benchmark::RegisterBenchmark(("LitTableResources/" + configuration.label).c_str(),
                                                        callBenchmark, &configuration))
            ->Unit(benchmark::kMicrosecond);
        bench::withMinimum(
            benchmark::RegisterBenchmark(("Floor/" + configuration.label).c_str(), floorBenchmark, &configuration))
            ->Unit(benchmark::kMicrosecond);
    }

    const Configuration &smallest = configurations().front();
    const Configuration &largest = configurations()[3];
    for (const Configuration *configuration : {&smallest, &largest})
        bench::withMinimum(
            benchmark::RegisterBenchmark(("CopyOut/" + configuration->label).c_str(), copyOutBenchmark, configuration));

    bench::withMinimum(
        benchmark::RegisterBenchmark(("StartupRetry/" + largest.label).c_str(), startupRetryBenchmark, &largest))
        ->Unit(benchmark::kMicrosecond);
    bench::withMinimum(benchmark::RegisterBenchmark(("LitTableResources/" + atErrorConfiguration.label).c_str(),
                                                    atErrorBenchmark, &atErrorConfiguration))
        ->Unit(benchmark::kMicrosecond);

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("LitTableResources, tracing off, against its system calls and its copy-out");
    for (const Configuration &configuration : configurations()) {
        if (&configuration == &atErrorConfiguration)
            continue;
        const double call = results.ns("LitTableResources/" + configuration.label);
        const double floor = results.ns("Floor/" + configuration.label);
        summary.ratio(configuration.label + " (" + std::to_string(configuration.bytes) + " bytes): us per call",
                      call / 1e3, floor / 1e3, 0);
    }
    // What each byte of brelo.ini adds, from 1 to 254 records, past the cost
    // every call pays whatever the file's size; for the floor, its copy-out.
    const double addedBytes = static_cast<double>(largest.bytes - smallest.bytes);
    summary.ratio(
        "cost per byte past the fixed cost, 1 to 254 records (ns)",
        (results.ns("LitTableResources/" + largest.label) - results.ns("LitTableResources/" + smallest.label)) /
            addedBytes,
        (results.ns("CopyOut/" + largest.label) - results.ns("CopyOut/" + smallest.label)) / addedBytes, 0);
    summary.ratio("20000 LAD sections / 2000 (us per call)", results.ns("LitTableResources/lads_20000") / 1e3,
                  results.ns("LitTableResources/lads_2000") / 1e3, 12);
    const double retry = results.ns("StartupRetry/" + largest.label);
    summary.figure("trace start-up retried by a call without log4crc.xml", retry / 1e3, "us");
    summary.ratio("254 records, tracing on at \"error\" / tracing off less its start-up retry (us)",
                  results.ns("LitTableResources/" + atErrorConfiguration.label) / 1e3,
                  (results.ns("LitTableResources/" + largest.label) - retry) / 1e3, 1.3);
    summary.print();

    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    return 0;
}
