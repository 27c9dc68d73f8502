// tuxan log on a generated 200 MB trace of eight interleaved processes,
// against the floor of one streaming pass over the same file that counts its
// lines, as `wc -l` does.
// Time, and the peak of heap memory, which must not grow with the file: only
// the calls still open are kept.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <string>

#include "bench/floor.h"
#include "bench/generate.h"
#include "bench/summary.h"
#include "tools/log/summary.h"
#include "tools/log/pairing.h"
#include "tools/log/stream.h"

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

// 209 715 200 bytes, as a lower bound: generateTrace tests it between rounds of eight calls, so
// the file runs past it by less than one round and ends on a whole call.
constexpr size_t kTraceBytes = 200u << 20;
constexpr int kProcesses = 8;

struct Input {
    bench::fs::path file;
    size_t bytes = 0;
} g_input;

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
size_t generateTrace(const bench::fs::path &path)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    long long ms = 0;
    int serial = 0;
    std::string buffers[kProcesses];
    while (ftell(out) < static_cast<long>(kTraceBytes)) {
        for (int p = 0; p < kProcesses; ++p) {
            char *text = nullptr;
            size_t size = 0;
            // The text and its size may be relied on only once the stream is closed, so the copy
            // into buffers comes after fclose; the block is then the caller's to free.
            FILE *memory = open_memstream(&text, &size);
            writeCall(memory, 0x1A2C + static_cast<unsigned>(p) * 0x111, ms, ++serial);
            fclose(memory);
            buffers[p].assign(text, size);
            free(text);
        }
        // Round-robin by line.
        bool more = true;
        // One read position per process, moved on by one line in each pass. A buffer with no line
        // left is passed over, so the 32nd line of a failing call follows after the others have
        // ended, and a pass that writes nothing ends the loop. As each call was composed whole
        // before the next, times rise within a process but not from line to line of the file.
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

// Set by each pass of logBenchmark and read by main after the run; the last pass is the one
// reported.
long long g_calls = 0;
long long g_peakHeap = 0;

void logBenchmark(benchmark::State &state)
{
    for (auto _ : state) {
        const long long before = g_heap.load();
        g_peak = before;
        CallSummary summary;
        long long calls = 0;
        // The callback holds summary and calls by reference, so both are declared before the
        // pairer and outlive it.
        CallPairer pairer(false, {[&](Call &&call) {
                                      ++calls;
                                      summary.add(call);
                                  },
                                  nullptr});
        TraceStream stream(g_input.file.string());
        stream.readAll(
            [&](std::string_view line, const std::string &file, long long number) { pairer.line(line, file, number); });
        // Comes before calls and the peak are read, so that whatever finish() still hands over or
        // allocates is included in both.
        pairer.finish();
        g_calls = calls;
        g_peakHeap = g_peak.load() - before;
        benchmark::DoNotOptimize(summary);
    }
    state.counters["calls"] = static_cast<double>(g_calls);
    state.counters["peak_heap_bytes"] = static_cast<double>(g_peakHeap);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_input.bytes));
}

long long g_floorPeak = 0;

void floorBenchmark(benchmark::State &state)
{
    bench::ScanResult scan{};
    for (auto _ : state) {
        const long long before = g_heap.load();
        g_peak = before;
        scan = bench::streamAndCountLines(g_input.file.c_str());
        g_floorPeak = g_peak.load() - before;
        benchmark::DoNotOptimize(scan);
    }
    // A pass that stopped short would make the floor look faster than it is, so its byte count
    // must equal the size generateTrace returned.
    if (scan.bytes != g_input.bytes)
        state.SkipWithError("the floor read a different size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_input.bytes));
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
    g_input.file = directory / "tuxan.log";
    g_input.bytes = generateTrace(g_input.file);
    if (g_input.bytes == 0)
        return 1;

    bench::withMinimum(benchmark::RegisterBenchmark("TraceLog/read_as_calls", logBenchmark))
        ->Unit(benchmark::kMillisecond);
    bench::withMinimum(benchmark::RegisterBenchmark("TraceLog/floor", floorBenchmark))->Unit(benchmark::kMillisecond);

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("tuxan log on " + std::to_string(g_input.bytes) + " bytes, " + std::to_string(g_calls) +
                           " calls");
    const double log = results.ns("TraceLog/read_as_calls");
    const double floor = results.ns("TraceLog/floor");
    summary.ratio("read as calls and summed up / one streaming pass counting lines (ms)", log / 1e6, floor / 1e6, 0);
    summary.figure("peak heap of tuxan log", static_cast<double>(g_peakHeap) / 1e6, "MB");
    summary.figure("peak heap of the streaming pass", static_cast<double>(g_floorPeak) / 1e6, "MB");
    // Held to one hundredth of the file, about 2.1 MB for 210 MB, which a reader that kept the
    // whole text would far exceed.
    summary.ratio("peak heap: tuxan log / the file's size", static_cast<double>(g_peakHeap),
                  static_cast<double>(g_input.bytes), 0.01);
    const int missed = summary.print();

    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    return missed >= 0 ? 0 : 1;
}
