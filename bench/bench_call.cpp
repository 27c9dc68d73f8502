// One exported call, LitTableResources, with tracing off, on brelo.ini files
// of 1 to 254 resource records and on one of 2000 LAD sections (past the
// table's cap), against the floor of reading the same file and scanning it
// once. Tracing is off because no log4crc.xml exists: every call also retries
// the trace start-up, as a caller without a trace configuration sees it.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/generate.h"
#include "bench/summary.h"
#include "config/tables.h"
#include "config/tuxanw64.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "rules/rules.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

struct Configuration {
    std::string label;
    bench::IniShape shape;
    bench::fs::path root; // its ALLUSERSPROFILE
    bench::fs::path file;
    size_t bytes = 0;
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

void floorBenchmark(benchmark::State &state, const Configuration *configuration)
{
    bench::ScanResult scan{};
    for (auto _ : state) {
        scan = bench::readAndScan(configuration->file.c_str());
        benchmark::DoNotOptimize(scan);
    }
    if (scan.bytes != configuration->bytes) {
        state.SkipWithError("the floor read a different size");
        return;
    }
    state.counters["bytes"] = static_cast<double>(configuration->bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * configuration->bytes));
}

} // namespace

int main(int argc, char **argv)
{
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-call");
    // 1 record: one LAD without alias; then LADs with one alias each.
    const std::vector<std::pair<std::string, bench::IniShape>> shapes = {
        {"records_1", {1, 0}},     {"records_10", {5, 1}},   {"records_100", {50, 1}},
        {"records_254", {127, 1}}, {"lads_2000", {2000, 1}},
    };
    for (const auto &[label, shape] : shapes) {
        Configuration configuration;
        configuration.label = label;
        configuration.shape = shape;
        configuration.root = directory / label;
        configuration.file = configuration.root / "lumentarvio" / "brelo" / "brelo.ini";
        const std::string text = bench::breloIni(shape);
        bench::writeFile(configuration.file, text);
        configuration.bytes = text.size();
        configurations().push_back(configuration);
    }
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

    for (const Configuration &configuration : configurations()) {
        bench::withMinimum(benchmark::RegisterBenchmark(("LitTableResources/" + configuration.label).c_str(),
                                                        callBenchmark, &configuration))
            ->Unit(benchmark::kMicrosecond);
        bench::withMinimum(
            benchmark::RegisterBenchmark(("Floor/" + configuration.label).c_str(), floorBenchmark, &configuration))
            ->Unit(benchmark::kMicrosecond);
    }

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("LitTableResources, tracing off, against reading and scanning the file once");
    double lowest = 0, highest = 0;
    for (const Configuration &configuration : configurations()) {
        const double call = results.ns("LitTableResources/" + configuration.label);
        const double floor = results.ns("Floor/" + configuration.label);
        const double bytes = static_cast<double>(configuration.bytes);
        const bool target = configuration.label == "records_254";
        summary.ratio(configuration.label + " (" + std::to_string(configuration.bytes) + " bytes): us per call",
                      call / 1e3, floor / 1e3, target ? 3.0 : 0);
        summary.ratio(configuration.label + ": ns per byte", call / bytes, floor / bytes, 0);
        if (configuration.label == "records_10" || configuration.label == "records_100" || target) {
            const double perByte = call / bytes;
            lowest = lowest == 0 || perByte < lowest ? perByte : lowest;
            highest = perByte > highest ? perByte : highest;
        }
    }
    summary.ratio("per-byte cost, 10 to 254 records: highest / lowest (ns)", highest, lowest, 1.5);
    // The same past the fixed cost of a call (the trace start-up retried, the
    // file check, the snapshot's stat), taken as the cost of the 1-record file.
    const Configuration &smallest = configurations().front();
    const double fixed = results.ns("LitTableResources/" + smallest.label);
    double marginalLowest = 0, marginalHighest = 0;
    for (const Configuration &configuration : configurations()) {
        if (configuration.label != "records_10" && configuration.label != "records_100" &&
            configuration.label != "records_254")
            continue;
        const double marginal = (results.ns("LitTableResources/" + configuration.label) - fixed) /
                                static_cast<double>(configuration.bytes - smallest.bytes);
        marginalLowest = marginalLowest == 0 || marginal < marginalLowest ? marginal : marginalLowest;
        marginalHighest = marginal > marginalHighest ? marginal : marginalHighest;
    }
    summary.ratio("  past the fixed cost of a call: highest / lowest (ns)", marginalHighest, marginalLowest, 0);
    summary.print();

    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    return 0;
}
