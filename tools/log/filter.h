// Which calls `log` shows: by process, thread, export, failure, time and
// duration, and the time bounds as the command line gives them.
#pragma once

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tools/log/pairing.h"

// What -g looks for in messages: a regular expression (ECMAScript, as in
// JavaScript) matched against each message in UTF-8; without an upper-case
// letter in the pattern, letter case aside (as journalctl does).
class TextPattern {
public:
    // None, and in `problem` why, for a pattern that is no expression.
    static std::optional<TextPattern> read(const std::string &pattern, std::string &problem);
    bool found(std::string_view message) const;

private:
    std::shared_ptr<const std::regex> expression;
};

// Which calls to show.
struct CallFilter {
    std::vector<unsigned long> processIds;
    std::vector<unsigned long> threadIds;
    std::vector<std::string> names;
    bool errorsOnly = false;
    std::optional<long long> since; // trace times
    std::optional<long long> until;
    std::optional<long long> slowMs;
    // Calls with a line at least this severe (a failed call counts as an
    // ERROR line), lines outside calls as severe (a priority's number:
    // smaller is more severe).
    std::optional<int> severity;
    bool textAsked = false; // only calls and lines that met the text (-g)

    bool matches(const Call &call) const;
    bool matches(const LooseError &error) const;
};

// A time bound as given on the command line: a trace time ("05/03/2024
// 14:07:09.120", "05/03/2024", "14:07" on the day `firstDay`), the ISO 8601
// form that --json prints ("2024-03-05T14:07:09.120", "2024-03-05 14:07",
// "2024-03-05"), "today" or "yesterday" (that midnight), "now", or an age
// ("10m": that long before `now`, both in trace time). Seconds may have a
// fraction of 1 to 9 digits ("14:07:09.5", read to the millisecond); a date
// and time may end with an offset from UTC ("Z", "+02:00", "-0530"), and is
// then that instant in the local time the trace is written in. None when
// unreadable (a date or a separator alone after a date included).
std::optional<long long> readTimeBound(std::string_view text, long long now, std::optional<long long> firstDay);

// A priority name of the trace (FATAL, ALERT, CRIT, ERROR, WARN, NOTICE,
// INFO, DEBUG, TRACE), any letter case, as its number; none for another word.
std::optional<int> readPriorityName(std::string_view text);

// The local time (trace time) of an instant given in ms since 01/01/1970 UTC;
// none where the system cannot tell.
std::optional<long long> localTimeOf(long long utcMs);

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
