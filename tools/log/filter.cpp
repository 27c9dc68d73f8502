// Choosing calls, and reading the time bounds of the command line.
#include "tools/log/filter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "config/tuxanw64_export_names.h"
#include "platform/platform.h"
#include "base/ascii.h"
#include "tools/nearest.h"

namespace {

constexpr long long kDayMs = 86'400'000;


bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "yyyy-mm-dd[(T| )hh:mm[:ss[.mmm]]]" in the trace's form, "dd/mm/yyyy[ hh:mm...]".
std::optional<std::string> isoAsTraceTime(std::string_view text)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !allDigits(text.substr(0, 4)) ||
        !allDigits(text.substr(5, 2)) || !allDigits(text.substr(8, 2)))
        return std::nullopt;
    std::string trace;
    trace.append(text.substr(8, 2)).append("/").append(text.substr(5, 2)).append("/").append(text.substr(0, 4));
    if (text.size() == 10)
        return trace;
    if (text[10] != 'T' && text[10] != ' ')
        return std::nullopt;
    trace.append(" ").append(text.substr(11));
    return trace;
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
    const long long today = now - now % kDayMs;
    if (text == "now")
        return now;
    if (text == "today")
        return today;
    if (text == "yesterday")
        return today - kDayMs;
    if (const std::optional<std::string> trace = isoAsTraceTime(text))
        return readTraceTime(*trace);
    return readTraceTime(text, firstDay.value_or(today));
}

const std::vector<std::string> &exportNames()
{
#define TUXAN_EXPORT_NAME(name) #name,
    static const std::vector<std::string> names{TUXAN_EXPORT_NAMES(TUXAN_EXPORT_NAME)};
#undef TUXAN_EXPORT_NAME
    return names;
}

std::optional<std::string> readExportName(std::string_view text, std::string &problem)
{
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

std::vector<unsigned long> readIdChoices(std::string_view text)
{
    std::vector<unsigned long> ids;
    std::string_view digits = text;
    const bool prefixed = digits.size() > 2 && (digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X");
    if (prefixed)
        digits.remove_prefix(2);
    if (digits.empty() || digits.size() > 10)
        return ids;
    unsigned long long hex = 0;
    for (char c : digits) {
        const int digit = asciiHexValue(c);
        if (digit < 0)
            return ids;
        hex = hex * 16 + static_cast<unsigned long long>(digit);
    }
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
    if (!allDigits(text) || text.size() > 18)
        return std::nullopt;
    const long long value = std::stoll(std::string(text));
    if (value > largest)
        return std::nullopt;
    return value;
}

long long localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The platform's conversion: thread-safe, and the zone as the library sees it.
    if (platform().localtime(&now, &local) == nullptr)
        return 0;
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return readTraceTime(text).value_or(0);
}
