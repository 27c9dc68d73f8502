/*
 * Runs the registered benchmarks, keeps one time per benchmark name and prints the comparisons a
 * caller builds from those times. A reporter passes each run to the console table first, then
 * stores it in nanoseconds in the caller's Results. The minimum statistic has to be attached
 * before the run, and lookups make sense only after it. A name without a result yields NaN, which
 * travels through the caller's arithmetic and the ratio to the printed verdict.
 */
#include "bench/summary.h"

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bench {

namespace {

// Brings times reported in different units to one scale: 2.5 ms becomes 2.5e6 ns.
double toNanoseconds(double value, benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return value;
    case benchmark::kMicrosecond:
        return value * 1e3;
    case benchmark::kMillisecond:
        return value * 1e6;
    case benchmark::kSecond:
        return value * 1e9;
    }
    return value;
}

// The console table as usual, and every run kept for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Keeps a reference, so the Results must outlive the reporter.
    explicit RecordingReporter(Results &results) : results_(results) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A failed run leaves no entry, so its name later reads as NaN rather than as a time.
            if (run.error_occurred)
                continue;
            // The fastest repetition is the one least disturbed by the
            // rest of the machine.
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            // Mean, median and the other aggregates carry the same run name as the single runs and
            // would overwrite their entry.
            if (run.run_type == Run::RT_Aggregate && !fastest)
                continue;
            std::map<std::string, double> counters;
            for (const auto &[name, counter] : run.counters)
                counters[name] = counter.value;
            // The run name has no aggregate suffix, so the minimum lands in the same entry as the
            // repetitions it was taken from.
            results_.record(run.run_name.str(), toNanoseconds(run.GetAdjustedRealTime(), run.time_unit), counters,
                            fastest);
        }
    }

private:
    Results &results_;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

double Results::ns(const std::string &name) const
{
    auto found = entries_.find(name);
    return found == entries_.end() ? kNaN : found->second.ns;
}

// NaN also when the benchmark ran but has no counter of that name.
double Results::counter(const std::string &name, const std::string &counter) const
{
    auto found = entries_.find(name);
    if (found == entries_.end())
        return kNaN;
    auto value = found->second.counters.find(counter);
    return value == found->second.counters.end() ? kNaN : value->second;
}

void Results::record(const std::string &name, double ns, const std::map<std::string, double> &counters, bool fastest)
{
    auto found = entries_.find(name);
    // The fastest repetition replaces the single runs; they do not replace it.
    if (found != entries_.end() && found->second.fastest && !fastest)
        return;
    // Among single runs the latest wins. Repetitions of 5, 4 and 6 ns leave 6 until the minimum
    // arrives and sets 4 for good.
    entries_[name] = Entry{ns, counters, fastest};
}

benchmark::internal::Benchmark *withMinimum(benchmark::internal::Benchmark *benchmark)
{
    // The empty case is handled apart because min_element would then return the end iterator,
    // which must not be dereferenced.
    return benchmark->ComputeStatistics("min", [](const std::vector<double> &values) {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    });
}

bool runBenchmarks(int argc, char **argv, Results &results)
{
    // Initialize takes the flags it knows out of argv, so whatever is left counts as unrecognized
    // below.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    RecordingReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

Summary::Summary(std::string title) : title_(std::move(title)) {}

// Both values must be in the same unit, as they are divided without conversion.
void Summary::ratio(const std::string &what, double ours, double floor, double target)
{
    rows_.push_back(Row{what, ours, floor, target, ""});
}

void Summary::figure(const std::string &what, double value, const std::string &unit)
{
    // The unit must not be empty: an empty one marks a ratio row when printing.
    rows_.push_back(Row{what, value, kNaN, 0, unit});
}

int Summary::print() const
{
    int missed = 0;
    printf("\n%s\n", title_.c_str());
    printf("%-58s %12s %12s %8s %8s  %s\n", "comparison", "ours", "floor", "ratio", "target", "verdict");
    for (const Row &row : rows_) {
        if (!row.unit.empty()) {
            printf("%-58s %12.3f %-12s\n", row.what.c_str(), row.ours, row.unit.c_str());
            continue;
        }
        const double ratio = row.ours / row.floor;
        const char *verdict = "";
        // Tested first because a comparison with NaN is false, which would turn a filtered-out
        // benchmark with a target into a miss.
        if (std::isnan(ratio))
            verdict = "not run";
        else if (row.target > 0 && ratio <= row.target)
            verdict = "met";
        else if (row.target > 0) {
            // With ours 12 and floor 4 the ratio is 3: a target of 2.5 is missed, while a target
            // of 3 is met.
            verdict = "MISSED";
            ++missed;
        }
        char target[16] = "-";
        if (row.target > 0)
            snprintf(target, sizeof target, "<= %.2f", row.target);
        printf("%-58s %12.3f %12.3f %8.2f %8s  %s\n", row.what.c_str(), row.ours, row.floor, ratio, target, verdict);
    }
    fflush(stdout);
    return missed;
}

} // namespace bench
