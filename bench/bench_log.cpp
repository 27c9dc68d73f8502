// tuxan log, run as the command runs it (readLog), on generated traces of
// 20 MB and 200 MB of eight interleaved processes, against the floor of one
// streaming pass over the same file that counts its lines, as `wc -l` does.
// Time of --summary and of the listing, the time to the first call of
// --tree (what `tuxan log --tree FILE | head -1` waits for), and the peak of
// heap memory of each mode, which must not grow with the file: only the
// calls still open are kept.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/generate.h"
#include "bench/summary.h"
// GCC 12 at -O3 sees an overlap in CLI11's help formatting, which the
// command's options header brings in, where there is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "tools/commands/log.h"

namespace {

// Heap in use and its peak, counted by the replaced operator new below.
std::atomic<long long> g_heap{0};
// Raised by counted() and set back to the heap in use before each timed pass, so that the peak
// less that starting value is what the pass itself added, without the heap the rest of the program
// already holds.
std::atomic<long long> g_peak{0};

// Serves the replaced operators new. A 16-byte header ahead of the block keeps the requested size,
// since release() may get nothing but the pointer; 16 bytes rather than 8 keep the caller's
// pointer aligned to 16 wherever malloc's is. The header is not counted: a request for 100 bytes
// takes 116 from malloc and adds 100 to g_heap.
void *counted(size_t size)
{
    auto *block = static_cast<long long *>(malloc(size + 16));
    if (block == nullptr)
        throw std::bad_alloc();
    block[0] = static_cast<long long>(size);
    const long long now = g_heap += static_cast<long long>(size);
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
    // another has stored one at least as high. A plain store could overwrite a higher peak.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return block + 2;
}

// Takes only null or a pointer that counted() returned: the size to subtract and the address
// malloc gave both lie two long longs before it.
void release(void *pointer)
{
    if (pointer == nullptr)
        return;
    auto *block = static_cast<long long *>(pointer) - 2;
    g_heap -= block[0];
    free(block);
}

constexpr int kProcesses = 8;

struct Input {
    std::string label;
    size_t wanted;
    bench::fs::path file;
    size_t bytes = 0;
};
Input g_inputs[] = {{"20MB", 20u << 20, {}, 0}, {"200MB", 200u << 20, {}, 0}};

// One call as the library writes it at DEBUG: the export, the loader and its
// first step, the values read, the exit lines.
void writeCall(FILE *out, unsigned pid, long long &ms, int serial)
{
    // Each line moves the clock on by one millisecond: t = 3 723 004 prints as 01:02:03.004, and
    // the hours wrap at 24. The precision in %.*s takes depth tabs from a string of four, so a
    // depth past 4 would still print four.
    const auto line = [&](const char *priority, int depth, const std::string &message, const char *mark) {
        const long long t = ms++;
        fprintf(out, "[%X:%X] 05/03/2024 %02lld:%02lld:%02lld.%03lld %-8s %-10s %.*s%s%s\r\n", pid, pid + 4,
                t / 3'600'000 % 24, t / 60'000 % 60, t / 1000 % 60, t % 1000, priority, "TUXAN", depth, "\t\t\t\t",
                message.c_str(), mark);
    };
    line("INFO", 0, "[LitTableResources]", " => IN");
    line("DEBUG", 1, "[usInitialiser]", " => IN");
    line("DEBUG", 2, "[usInitNomFichiers]", " => IN");
    line("DEBUG", 3, "Fichier brelo.ini trouve", "");
    line("DEBUG", 2, "[usInitNomFichiers code retour : 0x0]", " <= OUT");
    for (int lad = 1; lad <= 8; ++lad) {
        line("DEBUG", 2, "Lecture du Canal1.PAD1.LAD" + std::to_string(lad), "");
        line("DEBUG", 2, "Numero de LAD = " + std::to_string(lad), "");
        line("DEBUG", 2, "Nom de ressource = AUTOM0" + std::to_string(lad), "");
    }
    // main's first call has serial 1, so calls 97, 194 and so on fail. The error line gives such a
    // call 32 lines instead of 31, and both of its exit lines carry 0x800f.
    const bool fails = serial % 97 == 0;
    if (fails)
        line("ERROR", 2, "Numero de PAD invalide (config/initbri.cpp:124)", "");
    line("DEBUG", 1, fails ? "[usInitialiser code retour : 0x800f]" : "[usInitialiser code retour : 0x0]", " <= OUT");
    line("INFO", 0, fails ? "[LitTableResources code retour : 0x800f]" : "[LitTableResources code retour : 0x0]",
         " <= OUT");
}

// Eight processes, each call's lines written in runs of a few, as processes
// that share one file interleave.
size_t generateTrace(const bench::fs::path &path, size_t wanted)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    long long ms = 0;
    int serial = 0;
    std::string buffers[kProcesses];
    while (ftell(out) < static_cast<long>(wanted)) {
        for (int p = 0; p < kProcesses; ++p) {
            char *text = nullptr;
            size_t size = 0;
            FILE *memory = open_memstream(&text, &size);
            writeCall(memory, 0x1A2C + static_cast<unsigned>(p) * 0x111, ms, ++serial);
            fclose(memory);
            buffers[p].assign(text, size);
            free(text);
        }
        // Round-robin by line.
        bool more = true;
        std::vector<size_t> at(kProcesses, 0);
        while (more) {
            more = false;
            for (int p = 0; p < kProcesses; ++p) {
                const size_t end = buffers[p].find('\n', at[p]);
                if (end == std::string::npos)
                    continue;
                fwrite(buffers[p].data() + at[p], 1, end + 1 - at[p], out);
                at[p] = end + 1;
                more = true;
            }
        }
    }
    const long size = ftell(out);
    fclose(out);
    return static_cast<size_t>(size);
}

// Output that goes nowhere, as into a fast terminal; with `lines`, it fails
// after that many lines, as a pipe whose reader has gone (head -1).
class Discard : public std::streambuf {
public:
    explicit Discard(long long lines = -1) : lines(lines) {}

protected:
    int overflow(int c) override { return put(1, c == '\n') ? c : traits_type::eof(); }
    std::streamsize xsputn(const char *text, std::streamsize count) override
    {
        return put(count, std::count(text, text + count, '\n')) ? count : 0;
    }

private:
    bool put(std::streamsize, long long ends)
    {
        if (lines < 0)
            return true;
        if (lines == 0)
            return false;
        lines = std::max(0LL, lines - ends);
        return true;
    }
    long long lines;
};

struct Mode {
    const char *name;
    bool json, tree, summary, svg;
    long long lines; // the output's reader goes after that many; -1 reads all
};
constexpr Mode kModes[] = {
    {"summary", false, false, true, false, -1}, {"listing", false, false, false, false, -1},
    {"tree", false, true, false, false, -1},    {"json", true, false, false, false, -1},
    {"svg", false, false, false, true, -1},     {"tree_first_line", false, true, false, false, 1},
};

struct Run {
    const Input *input;
    const Mode *mode;
    long long peakHeap = 0;
};
std::vector<Run> g_runs;

void logBenchmark(benchmark::State &state, Run *run)
{
    const bench::fs::path picture = run->input->file.parent_path() / "calls.svg";
    for (auto _ : state) {
        LogOptions options;
        options.file = run->input->file.string();
        options.tree = run->mode->tree;
        options.summary = run->mode->summary;
        if (run->mode->svg)
            options.svg = picture.string();
        Discard sink(run->mode->lines), errors;
        std::ostream out(&sink), err(&errors);
        const long long before = g_heap.load();
        g_peak = before;
        const int status = readLog(options, run->mode->json, out, err);
        run->peakHeap = std::max(run->peakHeap, g_peak.load() - before);
        if (status != 0)
            state.SkipWithError("tuxan log failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * run->input->bytes));
}

void floorBenchmark(benchmark::State &state, const Input *input)
{
    bench::ScanResult scan{};
    for (auto _ : state) {
        scan = bench::streamAndCountLines(input->file.c_str());
        benchmark::DoNotOptimize(scan);
    }
    if (scan.bytes != input->bytes)
        state.SkipWithError("the floor read a different size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->bytes));
}

} // namespace

// The plain, array and sized forms are replaced together, because release() reads a header that
// only counted() writes. Memory taken straight from malloc, such as a stdio buffer, does not enter
// the figures.
void *operator new(size_t size) { return counted(size); }
void *operator new[](size_t size) { return counted(size); }
void operator delete(void *pointer) noexcept { release(pointer); }
void operator delete[](void *pointer) noexcept { release(pointer); }
void operator delete(void *pointer, size_t) noexcept { release(pointer); }
void operator delete[](void *pointer, size_t) noexcept { release(pointer); }

int main(int argc, char **argv)
{
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-log");
    for (Input &input : g_inputs) {
        bench::fs::create_directories(directory / input.label);
        input.file = directory / input.label / "tuxan.log";
        input.bytes = generateTrace(input.file, input.wanted);
        if (input.bytes == 0)
            return 1;
        for (const Mode &mode : kModes)
            g_runs.push_back({&input, &mode});
    }
    for (Input &input : g_inputs)
        bench::withMinimum(benchmark::RegisterBenchmark(("TraceLog/" + input.label + "/floor").c_str(), floorBenchmark,
                                                        &input))
            ->Unit(benchmark::kMillisecond);
    for (Run &run : g_runs)
        bench::withMinimum(benchmark::RegisterBenchmark(
                               ("TraceLog/" + run.input->label + "/" + run.mode->name).c_str(), logBenchmark, &run))
            ->Unit(benchmark::kMillisecond);

    bench::Results results;
    const bool ran = bench::runBenchmarks(argc, argv, results);
    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    if (!ran)
        return 1;

    bench::Summary summary("tuxan log on generated traces of 8 processes");
    const double floor = results.ns("TraceLog/200MB/floor") / 1e6;
    summary.ratio("--summary, 200 MB / one streaming pass counting lines (ms)",
                  results.ns("TraceLog/200MB/summary") / 1e6, floor, 3);
    summary.ratio("the listing, 200 MB / the same (ms)", results.ns("TraceLog/200MB/listing") / 1e6, floor, 3);
    summary.ratio("--tree, 200 MB / the same (ms)", results.ns("TraceLog/200MB/tree") / 1e6, floor, 0);
    summary.ratio("--json, 200 MB / the same (ms)", results.ns("TraceLog/200MB/json") / 1e6, floor, 0);
    summary.ratio("--svg, 200 MB / the same (ms)", results.ns("TraceLog/200MB/svg") / 1e6, floor, 0);
    summary.ratio("--tree | head -1, 200 MB / the same (ms)", results.ns("TraceLog/200MB/tree_first_line") / 1e6,
                  floor, 0.01);
    for (const Run &run : g_runs) {
        if (run.mode->lines >= 0)
            continue;
        summary.ratio(std::string("peak heap of ") + run.mode->name + ", " + run.input->label + " / 1 MB",
                      static_cast<double>(run.peakHeap) / 1e6, 1.0, 1);
    }
    const int missed = summary.print();
    return missed >= 0 ? 0 : 1;
}
