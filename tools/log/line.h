// The lines the library writes, in the `dated` and `basic` layouts: the one
// reader of their format in the tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class LineKind { plain, entry, exit };

// A line read in place: the views point into the text given to readTraceLine.
struct TraceLineView {
    std::optional<unsigned long> processId; // dated lines only
    std::optional<unsigned long> threadId;
    std::optional<long long> time; // dated lines: local calendar time as ms since 01/01/1970; none
                                   // for "00/00/0000 00:00:00.mmm", written when the clock failed
    std::string_view priority;
    std::string_view category;
    std::string_view message; // without indentation and entry/exit mark
    std::string_view body;    // without indentation, any mark kept: a value may end as a mark does
    LineKind kind = LineKind::plain;
};

// The longest line the library writes, without its line end: the dated
// layout cuts its lines to 9999 characters, the line end included.
constexpr size_t kLongestTraceLine = 9998;

// Reads one line without its line end. False for a line of neither layout,
// a longer one, or one whose date or time no clock shows (31/02, 23:59:60).
bool readTraceLine(std::string_view line, TraceLineView &out);

// An entry or exit message: "[Name]" or "[Name code retour : 0x%hx]", or the
// refusals' "[Name code retour : ERR_BAD_SIZE]" and "... G_ERRPARAM]".
struct CallMark {
    bool exit = false;
    std::string_view name;
    std::optional<uint16_t> code; // exits; none when the code cannot be read
};
std::optional<CallMark> readCallMark(std::string_view message);

// A line of a trace file, copied out.
struct TraceLine {
    std::string text;                       // the whole line, without its line end
    std::optional<unsigned long> processId; // dated lines only
    std::string priority;
    std::string message; // without indentation and entry/exit mark
};
std::optional<TraceLine> parseTraceLine(const std::string &line);

// "dd/mm/yyyy hh:mm:ss.mmm" as the dated layout writes times; the seconds and
// milliseconds are optional, and so is the date, which then is `day` (ms since
// 01/01/1970 of a midnight). None when it is not such a time.
std::optional<long long> readTraceTime(std::string_view text, std::optional<long long> day = std::nullopt);

// The time as the dated layout writes it.
std::string formatTraceTime(long long time);
// "2024-03-05T14:07:09.120", for scripts.
std::string isoTraceTime(long long time);
