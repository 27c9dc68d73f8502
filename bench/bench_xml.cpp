// The XML reader, reading a file into a tree and deleting the tree as the
// configuration loader does, on a large logging configuration (about 4 MB)
// and on the bundled examples/log4crc.xml, against one streaming pass over
// the same file in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/generate.h"
#include "bench/summary.h"
#include "platform/platform.h"
#include "support/domnode.h"
#include "support/list.h"

namespace {

struct Input {
    std::string label;
    bench::fs::path file;
    size_t bytes = 0;
    size_t treeBytes = 0;   // heap bytes the read tree holds
    size_t allocations = 0; // allocations of one read and delete
};

// The platform's allocator, counted: the reader allocates through it alone.
struct AllocationCount {
    size_t calls = 0;
    size_t live = 0;
};
AllocationCount g_count;

void *countedMalloc(size_t size)
{
    void *block = platform_system().malloc(size);
    if (block) {
        ++g_count.calls;
        g_count.live += malloc_usable_size(block);
    }
    return block;
}

void *countedCalloc(size_t count, size_t size)
{
    void *block = platform_system().calloc(count, size);
    if (block) {
        ++g_count.calls;
        g_count.live += malloc_usable_size(block);
    }
    return block;
}

void *countedRealloc(void *old, size_t size)
{
    const size_t before = old ? malloc_usable_size(old) : 0;
    void *block = platform_system().realloc(old, size);
    if (block) {
        ++g_count.calls;
        g_count.live += malloc_usable_size(block) - before;
    }
    return block;
}

void countedFree(void *block)
{
    if (block)
        g_count.live -= malloc_usable_size(block);
    platform_system().free(block);
}

// One read of `input` under the counting allocator: the tree's bytes, and the
// allocations of the read and the delete.
void measureTree(Input &input)
{
    PlatformCalls counting = platform_system();
    counting.malloc = countedMalloc;
    counting.calloc = countedCalloc;
    counting.realloc = countedRealloc;
    counting.free = countedFree;
    const PlatformCalls *previous = platform_install(&counting);
    g_count = {};
    sd_dom_node *root = sd_dom_node_new(nullptr, nullptr);
    const size_t before = g_count.live;
    // The stream's own buffers are closed with it: what stays is the tree.
    if (sd_dom_read_file(root, input.file.c_str()) == 0)
        input.treeBytes = g_count.live - before;
    sd_dom_node_delete(root);
    input.allocations = g_count.calls;
    platform_install(previous);
}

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

    for (Input &input : inputs())
        measureTree(input);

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
                      results.ns("Floor/" + input.label) / 1e3, input.label == "large" ? 7 : 1.7);
        summary.ratio(what + " tree / the file (bytes; " + std::to_string(input.allocations) +
                          " allocations to read and delete)",
                      static_cast<double>(input.treeBytes), static_cast<double>(input.bytes), 2);
    }
    summary.print();

    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    return 0;
}
