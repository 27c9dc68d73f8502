// The XML reader, reading a file into a tree and deleting the tree as the
// configuration loader does, on a large logging configuration (about 4 MB)
// and on the bundled examples/log4crc.xml, against one streaming pass over
// the same file in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/generate.h"
#include "bench/summary.h"
#include "support/domnode.h"
#include "support/list.h"

namespace {

struct Input {
    std::string label;
    bench::fs::path file;
    size_t bytes = 0;
};

std::vector<Input> &inputs()
{
    static std::vector<Input> all;
    return all;
}

void readerBenchmark(benchmark::State &state, const Input *input)
{
    int status = 0;
    size_t children = 0;
    for (auto _ : state) {
        sd_dom_node *root = sd_dom_node_new(nullptr, nullptr);
        status = sd_dom_read_file(root, input->file.c_str());
        children = root && root->children ? static_cast<size_t>(root->children->count) : 0;
        sd_dom_node_delete(root);
    }
    if (status != 0) {
        state.SkipWithError("the reader refused the file");
        return;
    }
    state.counters["children"] = static_cast<double>(children);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->bytes));
}

// The floor: the same file streamed through one buffer with plain system
// calls and each of its bytes looked at once. No reader can do less.
void floorBenchmark(benchmark::State &state, const Input *input)
{
    bench::ScanResult scan{0, 0};
    for (auto _ : state) {
        scan = bench::streamAndCountLines(input->file.c_str());
        benchmark::DoNotOptimize(scan);
    }
    if (scan.bytes != input->bytes)
        state.SkipWithError("the floor did not read the whole file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->bytes));
}

} // namespace

int main(int argc, char **argv)
{
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-xml");
    {
        Input large{"large", directory / "log4crc.xml", 0};
        const std::string text = bench::largeXml(4u << 20);
        bench::writeFile(large.file, text);
        large.bytes = text.size();
        inputs().push_back(large);
    }
    {
        Input bundled{"bundled", bench::fs::path(TUXAN_EXAMPLES_DIR) / "log4crc.xml", 0};
        std::error_code error;
        bundled.bytes = static_cast<size_t>(bench::fs::file_size(bundled.file, error));
        if (error) {
            fprintf(stderr, "cannot find %s\n", bundled.file.c_str());
            return 1;
        }
        inputs().push_back(bundled);
    }

    for (const Input &input : inputs()) {
        const benchmark::TimeUnit unit = input.bytes > 100000 ? benchmark::kMillisecond : benchmark::kMicrosecond;
        bench::withMinimum(benchmark::RegisterBenchmark(("XmlReader/" + input.label).c_str(), readerBenchmark, &input))
            ->Unit(unit);
        bench::withMinimum(benchmark::RegisterBenchmark(("Floor/" + input.label).c_str(), floorBenchmark, &input))
            ->Unit(unit);
    }

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("XML reader: read into a tree and delete it, against one streaming pass over the file");
    for (const Input &input : inputs()) {
        const std::string what = input.label + " (" + std::to_string(input.bytes) + " bytes)";
        summary.ratio(what + " / the file streamed and scanned once (us)", results.ns("XmlReader/" + input.label) / 1e3,
                      results.ns("Floor/" + input.label) / 1e3, 0);
    }
    summary.print();

    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    return 0;
}
