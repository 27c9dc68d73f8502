// The XML reader on a large logging configuration (about 4 MB), against the
// floor of reading the same file and scanning it once. The tree is built
// and deleted at every iteration, as the configuration loader does.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "bench/floor.h"
#include "bench/generate.h"
#include "bench/summary.h"
#include "support/domnode.h"
#include "support/list.h"

namespace {

struct Input {
    bench::fs::path file;
    size_t bytes = 0;
} g_input;

void readerBenchmark(benchmark::State &state)
{
    int status = 0;
    size_t children = 0;
    for (auto _ : state) {
        sd_dom_node *root = sd_dom_node_new(nullptr, nullptr);
        status = sd_dom_read_file(root, g_input.file.c_str());
        children = root && root->children ? static_cast<size_t>(root->children->count) : 0;
        sd_dom_node_delete(root);
    }
    if (status != 0) {
        state.SkipWithError("the reader refused the file");
        return;
    }
    state.counters["children"] = static_cast<double>(children);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_input.bytes));
}

void floorBenchmark(benchmark::State &state)
{
    bench::ScanResult scan{};
    for (auto _ : state) {
        scan = bench::readAndScan(g_input.file.c_str());
        benchmark::DoNotOptimize(scan);
    }
    if (scan.bytes != g_input.bytes)
        state.SkipWithError("the floor read a different size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_input.bytes));
}

} // namespace

int main(int argc, char **argv)
{
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-xml");
    g_input.file = directory / "log4crc.xml";
    const std::string text = bench::largeXml(4u << 20);
    bench::writeFile(g_input.file, text);
    g_input.bytes = text.size();

    bench::withMinimum(benchmark::RegisterBenchmark("XmlReader/read_and_delete", readerBenchmark))
        ->Unit(benchmark::kMillisecond);
    bench::withMinimum(benchmark::RegisterBenchmark("XmlReader/floor", floorBenchmark))->Unit(benchmark::kMillisecond);

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("XML reader on " + std::to_string(g_input.bytes) + " bytes");
    const double reader = results.ns("XmlReader/read_and_delete");
    const double floor = results.ns("XmlReader/floor");
    summary.ratio("read into a tree and delete it / read and scan (ms)", reader / 1e6, floor / 1e6, 5.0);
    summary.ratio("ns per byte", reader / static_cast<double>(g_input.bytes),
                  floor / static_cast<double>(g_input.bytes), 0);
    summary.print();

    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    return 0;
}
