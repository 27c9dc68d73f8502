// The lint's near-miss search: a brelo.ini of 80 PADs x 250 LADs (20 000 LAD
// sections) with 16 000 sections no module reads (8 000 of its LAD headers
// misspelt, the first of which the loader refuses, and 8 000 LADs past their
// counts), against the floor of the lint of the file without them, in the
// same run. Each section nothing reads is compared with the few names the
// walk would read at its place, so the search costs in proportion to the
// file.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "bench/generate.h"
#include "bench/summary.h"
#include "tools/lint_profile.h"

namespace {

struct Input {
    std::string text;
    size_t findings = 0;
};

Input g_plain, g_unread;

void lint(benchmark::State &state, const Input *input)
{
    for (auto _ : state) {
        Findings findings = lintProfile(input->text, "brelo.ini", FixProofs::left);
        benchmark::DoNotOptimize(findings.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->text.size()));
}

// On each of the 80 PADs of channel 1, the first 100 LAD headers misspelt
// ("[Canal1.PAD7.LD12]") and 100 LADs added past NbLAD.
std::string withUnreadSections(std::string text)
{
    for (int pad = 1; pad <= 80; ++pad) {
        const std::string stem = "[Canal1.PAD" + std::to_string(pad) + ".";
        for (int k = 1; k <= 100; ++k) {
            const std::string header = stem + "LAD" + std::to_string(k) + "]\r\n";
            const size_t at = text.find(header);
            if (at != std::string::npos)
                text.replace(at, header.size(), stem + "LD" + std::to_string(k) + "]\r\n");
            text += "\r\n" + stem + "LAD" + std::to_string(250 + k) + "]\r\nLAD=1\r\n";
        }
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    g_plain.text = bench::breloIni({20000, 0, 250, 80});
    g_unread.text = withUnreadSections(g_plain.text);
    g_plain.findings = lintProfile(g_plain.text, "brelo.ini", FixProofs::left).size();
    g_unread.findings = lintProfile(g_unread.text, "brelo.ini", FixProofs::left).size();
    // The generated file's own findings (two protocols no channel names, the
    // table full) but the last, whose records a refused file never makes,
    // then one for each section nothing reads.
    if (g_unread.findings != g_plain.findings - 1 + 16000) {
        fprintf(stderr, "the generated files lint with %zu and %zu findings, not 16000 apart\n", g_plain.findings,
                g_unread.findings);
        return 1;
    }
    bench::withMinimum(benchmark::RegisterBenchmark("Floor/near_miss/lads_20000", lint, &g_plain))
        ->Unit(benchmark::kMillisecond);
    bench::withMinimum(benchmark::RegisterBenchmark("Ours/near_miss/lads_20000_unread_16000", lint, &g_unread))
        ->Unit(benchmark::kMillisecond);

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;
    bench::Summary summary("Lint: 16 000 sections nothing reads, each with its near miss, against the file without them");
    summary.ratio("lint, 20 000 LAD sections (" + std::to_string(g_plain.text.size()) + " bytes) + 16 000 unread (" +
                      std::to_string(g_unread.text.size()) + " bytes) / without them (ms)",
                  results.ns("Ours/near_miss/lads_20000_unread_16000") / 1e6, results.ns("Floor/near_miss/lads_20000") / 1e6, 2);
    summary.print();
    return 0;
}
