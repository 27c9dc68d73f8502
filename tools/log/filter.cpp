// Choosing calls, and reading the time bounds of the command line.
#include "tools/log/filter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "config/tuxanw64_export_names.h"
#include "logging/inc/priority.h"
#include "platform/platform.h"
#include "base/ascii.h"
#include "tools/nearest.h"
#include "tools/text.h"

namespace {

// Trace times count in milliseconds, and readTimeBound takes a multiple of this as a midnight.
constexpr long long kDayMs = 86'400'000;


// Empty text is refused, so a caller that goes on to std::stoll or std::stoull has at least one
// digit to convert.
bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

long long floorMod(long long value, long long divisor)
{
    const long long rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

// "hh:mm[:ss[(.|,)f]]" at the start of `text`, f of 1 to 9 digits (read to
// the millisecond); the length read, 0 when none.
size_t readClock(std::string_view text, long long &ms)
{
    const auto two = [&](size_t at) {
        return at + 2 <= text.size() && allDigits(text.substr(at, 2)) ? (text[at] - '0') * 10 + (text[at + 1] - '0')
                                                                      : -1;
    };
    const int hour = two(0);
    const int minute = text.size() > 2 && text[2] == ':' ? two(3) : -1;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return 0;
    size_t length = 5;
    int second = 0;
    long long fraction = 0;
    if (text.size() > 5 && text[5] == ':') {
        second = two(6);
        if (second < 0 || second > 59) // the library writes no leap second
            return 0;
        length = 8;
        if (text.size() > 8 && (text[8] == '.' || text[8] == ',')) {
            size_t end = 9;
            while (end < text.size() && end < 18 && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end == 9 || (end < text.size() && text[end] >= '0' && text[end] <= '9'))
                return 0;
            for (size_t i = 9; i < 12; ++i)
                fraction = fraction * 10 + (i < end ? text[i] - '0' : 0);
            length = end;
        }
    }
    ms = ((hour * 60LL + minute) * 60 + second) * 1000 + fraction;
    return length;
}

// "Z", "+hh", "+hhmm" or "+hh:mm" (or "-"): the whole of `text`, in ms east of UTC.
std::optional<long long> readOffset(std::string_view text)
{
    if (text == "Z" || text == "z")
        return 0;
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-') || !allDigits(text.substr(1, 2)))
        return std::nullopt;
    std::string_view minutes = text.substr(3);
    if (!minutes.empty() && minutes[0] == ':' && minutes.size() == 3)
        minutes.remove_prefix(1);
    if (!minutes.empty() && (minutes.size() != 2 || !allDigits(minutes)))
        return std::nullopt;
    const int hours = (text[1] - '0') * 10 + (text[2] - '0');
    const int mins = minutes.empty() ? 0 : (minutes[0] - '0') * 10 + (minutes[1] - '0');
    if (hours > 23 || mins > 59)
        return std::nullopt;
    const long long offset = (hours * 60LL + mins) * 60'000;
    return text[0] == '-' ? -offset : offset;
}

// A date, a date and time, or a time of day on `day`, as readTimeBound reads them.
std::optional<long long> readDateTime(std::string_view text, std::optional<long long> day)
{
    bool dated = false;
    bool iso = false;
    if (text.size() >= 10 && text[2] == '/') {
        day = readTraceTime(text.substr(0, 10));
        dated = true;
    } else if (text.size() >= 10 && text[4] == '-' && text[7] == '-' && allDigits(text.substr(0, 4)) &&
               allDigits(text.substr(5, 2)) && allDigits(text.substr(8, 2))) {
        std::string trace;
        trace.append(text.substr(8, 2)).append("/").append(text.substr(5, 2)).append("/").append(text.substr(0, 4));
        day = readTraceTime(trace);
        dated = iso = true;
    }
    if (!day)
        return std::nullopt;
    if (dated) {
        if (text.size() == 10)
            return day;
        if (text[10] != ' ' && !(iso && text[10] == 'T'))
            return std::nullopt;
        text.remove_prefix(11); // a separator with nothing after it is refused below
    }
    long long clock = 0;
    const size_t length = readClock(text, clock);
    if (length == 0)
        return std::nullopt;
    if (length == text.size())
        return *day + clock;
    if (!dated)
        return std::nullopt;
    const std::optional<long long> offset = readOffset(text.substr(length));
    if (!offset)
        return std::nullopt;
    return localTimeOf(*day + clock - *offset);
}

} // namespace

bool CallFilter::matches(const Call &call) const
{
    const auto listed = [](const auto &list, const auto &value) {
        return list.empty() || (value && std::find(list.begin(), list.end(), *value) != list.end());
    };
    if (!listed(processIds, call.processId) || !listed(threadIds, call.threadId))
        return false;
    if (!names.empty() && std::find(names.begin(), names.end(), call.name) == names.end())
        return false;
    if (textAsked && !call.matched)
        return false;
    if (severity && std::min(call.worstPriority, call.failed() ? int(LOG4C_PRIORITY_ERROR) : call.worstPriority) >
                        *severity)
        return false;
    if (errorsOnly && !call.failed() && call.errors.empty())
        return false;
    if ((since || until) && !call.start)
        return false;
    if ((since && *call.start < *since) || (until && *call.start > *until))
        return false;
    if (slowMs) {
        const std::optional<long long> duration = call.durationMs();
        if (!duration || *duration < *slowMs)
            return false;
    }
    return true;
}

bool CallFilter::matches(const LooseError &error) const
{
    const auto listed = [](const auto &list, const auto &value) {
        return list.empty() || (value && std::find(list.begin(), list.end(), *value) != list.end());
    };
    if (!listed(processIds, error.processId) || !listed(threadIds, error.threadId))
        return false;
    if (!names.empty() || slowMs)
        return false;
    if ((textAsked && !error.matched) || error.severity > severity.value_or(LOG4C_PRIORITY_ERROR))
        return false;
    if ((since || until) && !error.time)
        return false;
    return !(since && *error.time < *since) && !(until && *error.time > *until);
}

bool isAge(std::string_view text)
{
    if (text.size() < 2 || std::string_view("smhd").find(text.back()) == std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<long long> readTimeBound(std::string_view text, long long now, std::optional<long long> firstDay)
{
    if (isAge(text)) {
        if (text.size() > 10)
            return std::nullopt;
        const long long count = std::stoll(std::string(text.substr(0, text.size() - 1)));
        const long long unit = text.back() == 's'   ? 1000
                               : text.back() == 'm' ? 60'000
                               : text.back() == 'h' ? 3'600'000
                                                    : 86'400'000;
        return now - count * unit;
    }
    const long long today = now - floorMod(now, kDayMs);
    if (text == "now")
        return now;
    if (text == "today")
        return today;
    if (text == "yesterday")
        return today - kDayMs;
    return readDateTime(text, firstDay.value_or(today));
}

std::optional<int> readPriorityName(std::string_view text)
{
    for (int number = LOG4C_PRIORITY_FATAL; number <= LOG4C_PRIORITY_TRACE; number += 100)
        if (equalsIgnoringAsciiCase(text, log4c_priority_to_string(number)))
            return number;
    return std::nullopt;
}

std::optional<long long> localTimeOf(long long utcMs)
{
    const long long seconds = (utcMs - floorMod(utcMs, 1000)) / 1000;
    const auto time = static_cast<std::time_t>(seconds);
    if (static_cast<long long>(time) != seconds)
        return std::nullopt;
    std::tm local{};
    if (platform().localtime(&time, &local) == nullptr)
        return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    const std::optional<long long> at = readTraceTime(text);
    return at ? std::optional<long long>(*at + floorMod(utcMs, 1000)) : std::nullopt;
}

std::optional<TextPattern> TextPattern::read(const std::string &pattern, std::string &problem)
{
    const bool upper = std::any_of(pattern.begin(), pattern.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    auto flags = std::regex::ECMAScript | std::regex::nosubs | std::regex::optimize;
    if (!upper)
        flags |= std::regex::icase;
    TextPattern made;
    try {
        made.expression = std::make_shared<const std::regex>(pattern, flags);
    } catch (const std::regex_error &error) {
        problem = error.what();
        return std::nullopt;
    }
    return made;
}

bool TextPattern::found(std::string_view message) const
{
    const bool high = std::any_of(message.begin(), message.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!high)
        return std::regex_search(message.begin(), message.end(), *expression);
    const std::string text = toUtf8(message);
    return std::regex_search(text, *expression);
}

const std::vector<std::string> &exportNames()
{
// Each name of the export list becomes a string literal followed by a comma, which the braces
// below accept even after the last one. The vector is built on the first call and shared from then
// on.
#define TUXAN_EXPORT_NAME(name) #name,
    static const std::vector<std::string> names{TUXAN_EXPORT_NAMES(TUXAN_EXPORT_NAME)};
#undef TUXAN_EXPORT_NAME
    return names;
}

std::optional<std::string> readExportName(std::string_view text, std::string &problem)
{
    // The table's spelling is returned instead of the typed one, because CallFilter::matches
    // compares names exactly.
    for (const std::string &name : exportNames())
        if (equalsIgnoringAsciiCase(text, name))
            return name;
    // Built in a string of its own, appended rather than concatenated: GCC 12
    // at -O3 sees an overlap in `problem` and `text` where there is none.
    std::string message = "\"";
    message += text;
    message += "\" is not an export of the library";
    const std::string nearest = didYouMean(text, exportNames());
    if (nearest.empty()) {
        message += " (exports: ";
        for (size_t i = 0; i < exportNames().size(); ++i) {
            message += i == 0 ? "" : ", ";
            message += exportNames()[i];
        }
        message += ")";
    } else {
        message += nearest;
    }
    problem = std::move(message);
    return std::nullopt;
}

// An id typed without a prefix may be hexadecimal or decimal, so both readings are returned,
// hexadecimal first: "10" gives 16 and 10, "0x10" only 16, "7" a single 7. Text that is neither
// gives an empty list.
std::vector<unsigned long> readIdChoices(std::string_view text)
{
    std::vector<unsigned long> ids;
    std::string_view digits = text;
    const bool prefixed = digits.size() > 2 && (digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X");
    if (prefixed)
        digits.remove_prefix(2);
    // Ten digits are enough for the largest 32-bit decimal, 4294967295, and as hexadecimal they
    // still fit the 64-bit accumulator.
    if (digits.empty() || digits.size() > 10)
        return ids;
    unsigned long long hex = 0;
    for (char c : digits) {
        const int digit = asciiHexValue(c);
        if (digit < 0)
            return ids;
        hex = hex * 16 + static_cast<unsigned long long>(digit);
    }
    // More than eight hexadecimal digits are not offered as an id, leading zeros included, so
    // "4294967295" yields its decimal reading alone.
    if (digits.size() <= 8)
        ids.push_back(static_cast<unsigned long>(hex));
    if (!prefixed && allDigits(digits)) {
        const unsigned long long decimal = std::stoull(std::string(digits));
        if (decimal <= 0xFFFFFFFFull && (ids.empty() || decimal != ids.front()))
            ids.push_back(static_cast<unsigned long>(decimal));
    }
    return ids;
}

std::optional<long long> readCount(std::string_view text, long long largest)
{
    // Any 18-digit number fits in a long long, so std::stoll cannot overflow; signs and spaces are
    // refused by allDigits.
    if (!allDigits(text) || text.size() > 18)
        return std::nullopt;
    const long long value = std::stoll(std::string(text));
    if (value > largest)
        return std::nullopt;
    return value;
}

long long localNow() { return localTimeOf(static_cast<long long>(std::time(nullptr)) * 1000).value_or(0); }
