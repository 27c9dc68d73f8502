// The calls summed up: per export and per process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/log/pairing.h"

// Per export: calls, failures by code, median, 95th percentile and longest;
// per process: first and last call.
class CallSummary {
public:
    void add(const Call &call);
    void addLooseError() { ++looseErrors; }
    void print(std::ostream &out, const PairingIssues &issues) const;
    std::string json(const PairingIssues &issues) const;

private:
    struct Export {
        long long calls = 0;
        long long unfinished = 0;
        std::map<uint16_t, long long> failures;
        // ms to count: exact percentiles in bounded memory; the short
        // durations, nearly all of them, by index.
        std::vector<long long> shortDurations;
        std::map<long long, long long> durations; // the others
        long long timed = 0;
    };
    struct Process {
        long long calls = 0;
        std::optional<long long> firstTime, lastTime;
        std::string firstCall, lastCall;
    };
    std::optional<long long> percentile(const Export &stats, double fraction) const;
    static std::optional<long long> longest(const Export &stats);

    std::map<std::string, Export> exports;
    std::map<unsigned long, Process> processes;
    long long looseErrors = 0;
    // The export and process of the last call: most calls are of the one
    // before's.
    Export *lastExport = nullptr;
    const std::string *lastName = nullptr;
    Process *lastProcess = nullptr;
    unsigned long lastProcessId = 0;
};
