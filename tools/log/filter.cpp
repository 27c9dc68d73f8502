// Choosing calls, and reading the time bounds of the command line.
#include "tools/log/filter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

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
    return readTraceTime(text, firstDay.value_or(now - now % 86'400'000));
}

long long localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    const std::tm *converted = std::localtime(&now);
    if (converted == nullptr)
        return 0;
    local = *converted;
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return readTraceTime(text).value_or(0);
}
