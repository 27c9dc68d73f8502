// Runs the registered benchmarks and prints, after Google Benchmark's own
// table, the ratios of our code to its floors against their targets.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Real time per iteration of every benchmark that ran, in nanoseconds: the
// fastest repetition when repetitions were asked for (--benchmark_repetitions),
// the single run otherwise.
class Results {
public:
    // NaN when the benchmark did not run (filtered out or failed).
    double ns(const std::string &name) const;
    double counter(const std::string &name, const std::string &counter) const;

    void record(const std::string &name, double ns, const std::map<std::string, double> &counters, bool fastest);

private:
    struct Entry {
        double ns;
        std::map<std::string, double> counters;
        bool fastest;
    };
    std::map<std::string, Entry> entries_;
};

// Adds the "min" statistic to a benchmark's repetitions; returns it.
benchmark::internal::Benchmark *withMinimum(benchmark::internal::Benchmark *benchmark);

// Runs the benchmarks that argc/argv select (the usual --benchmark_* flags).
// Returns false when the flags were not understood.
bool runBenchmarks(int argc, char **argv, Results &results);

// The summary table: one row per comparison.
class Summary {
public:
    explicit Summary(std::string title);

    // ours / floor, met when at most `target` (0: shown without a target).
    void ratio(const std::string &what, double ours, double floor, double target);
    // A figure of its own, with its unit.
    void figure(const std::string &what, double value, const std::string &unit);

    // Prints the table; returns the number of targets missed.
    int print() const;

private:
    struct Row {
        std::string what;
        double ours;
        double floor;
        double target;
        std::string unit; // non-empty for a plain figure
    };
    std::string title_;
    std::vector<Row> rows_;
};

} // namespace bench
