// Which calls `log` shows: by process, thread, export, failure, time and
// duration, and the time bounds as the command line gives them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/log/pairing.h"

// Which calls to show.
struct CallFilter {
    std::vector<unsigned long> processIds;
    std::vector<unsigned long> threadIds;
    std::vector<std::string> names;
    bool errorsOnly = false;
    std::optional<long long> since; // trace times
    std::optional<long long> until;
    std::optional<long long> slowMs;

    bool matches(const Call &call) const;
    bool matches(const LooseError &error) const;
};

// A time bound as given on the command line: a trace time ("05/03/2024
// 14:07:09.120", "05/03/2024", "14:07" on the day `firstDay`) or an age
// ("10m": that long before `now`, both in trace time). None when unreadable.
std::optional<long long> readTimeBound(std::string_view text, long long now, std::optional<long long> firstDay);
// Whether `text` is an age rather than a time.
bool isAge(std::string_view text);
// The local time now, as the trace writes times.
long long localNow();
