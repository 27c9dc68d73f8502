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
// 14:07:09.120", "05/03/2024", "14:07" on the day `firstDay`), the ISO 8601
// form that --json prints ("2024-03-05T14:07:09.120", "2024-03-05 14:07",
// "2024-03-05"), "today" or "yesterday" (that midnight), "now", or an age
// ("10m": that long before `now`, both in trace time). None when unreadable.
std::optional<long long> readTimeBound(std::string_view text, long long now, std::optional<long long> firstDay);

// The export `text` names, in the library's spelling, whatever its letter
// case; none, and in `problem` why ("did you mean" the nearest), for a name
// the library does not export.
std::optional<std::string> readExportName(std::string_view text, std::string &problem);
// The library's export names, in the order of their ordinals.
const std::vector<std::string> &exportNames();

// The ids `text` may stand for: the trace's hexadecimal ("1A2C", "0x1A2C")
// and, for digits alone, also the decimal that --json prints ("6700"); empty
// when it is neither.
std::vector<unsigned long> readIdChoices(std::string_view text);

// A count or a number of milliseconds given on the command line: decimal
// digits alone, at most `largest`. None when it is not such a number.
std::optional<long long> readCount(std::string_view text, long long largest);
// Whether `text` is an age rather than a time.
bool isAge(std::string_view text);
// The local time now, as the trace writes times.
long long localNow();
