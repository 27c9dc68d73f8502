// Summing calls up per export and per process.
#include "tools/log/summary.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "tools/codes.h"
#include "tools/log/listing.h"
#include "tools/text.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr long long kShortDuration = 1024; // ms

} // namespace

void CallSummary::add(const Call &call)
{
    if (lastExport == nullptr || *lastName != call.name) {
        const auto at = exports.try_emplace(call.name).first;
        lastExport = &at->second;
        lastName = &at->first;
    }
    Export &stats = *lastExport;
    ++stats.calls;
    if (call.unfinished)
        ++stats.unfinished;
    if (call.failed())
        ++stats.failures[*call.code];
    if (const std::optional<long long> duration = call.durationMs()) {
        if (*duration < kShortDuration) {
            if (stats.shortDurations.size() <= static_cast<size_t>(*duration))
                stats.shortDurations.resize(static_cast<size_t>(*duration) + 1, 0);
            ++stats.shortDurations[static_cast<size_t>(*duration)];
        } else {
            ++stats.durations[*duration];
        }
        ++stats.timed;
    }
    if (!call.processId)
        return;
    if (lastProcess == nullptr || lastProcessId != *call.processId) {
        lastProcess = &processes[*call.processId];
        lastProcessId = *call.processId;
    }
    Process &process = *lastProcess;
    ++process.calls;
    if (process.calls == 1 || (call.start && process.firstTime && *call.start < *process.firstTime)) {
        process.firstTime = call.start;
        process.firstCall = call.name;
    }
    if (process.calls == 1 || (call.start && process.lastTime && *call.start >= *process.lastTime)) {
        process.lastTime = call.start;
        process.lastCall = call.name;
    }
}

std::optional<long long> CallSummary::percentile(const Export &stats, double fraction) const
{
    if (stats.timed == 0)
        return std::nullopt;
    // Nearest rank.
    const auto rank = static_cast<long long>(std::ceil(fraction * static_cast<double>(stats.timed)));
    long long seen = 0;
    for (size_t duration = 0; duration < stats.shortDurations.size(); ++duration) {
        seen += stats.shortDurations[duration];
        if (seen >= std::max(1LL, rank))
            return static_cast<long long>(duration);
    }
    for (const auto &[duration, count] : stats.durations) {
        seen += count;
        if (seen >= std::max(1LL, rank))
            return duration;
    }
    return longest(stats);
}

std::optional<long long> CallSummary::longest(const Export &stats)
{
    if (!stats.durations.empty())
        return stats.durations.rbegin()->first;
    for (size_t duration = stats.shortDurations.size(); duration-- > 0;)
        if (stats.shortDurations[duration] > 0)
            return static_cast<long long>(duration);
    return std::nullopt;
}

void CallSummary::print(std::ostream &out, const PairingIssues &issues) const
{
    out << std::left << std::setw(24) << "export" << std::right << std::setw(8) << "calls" << std::setw(8) << "failed"
        << std::setw(10) << "median" << std::setw(10) << "p95" << std::setw(10) << "longest" << '\n';
    for (const auto &[name, stats] : exports) {
        long long failed = 0;
        for (const auto &[code, count] : stats.failures)
            failed += count;
        out << std::left << std::setw(24) << name << std::right << std::setw(8) << stats.calls << std::setw(8) << failed
            << std::setw(10) << durationText(percentile(stats, 0.5)) << std::setw(10)
            << durationText(percentile(stats, 0.95)) << std::setw(10)
            << durationText(longest(stats))
            << '\n';
        for (const auto &[code, count] : stats.failures)
            out << "    " << count << " x " << codeText(code) << '\n';
        if (stats.unfinished > 0)
            out << "    " << stats.unfinished << " unfinished\n";
    }
    if (!processes.empty()) {
        out << '\n'
            << std::left << std::setw(10) << "process" << std::right << std::setw(8) << "calls"
            << "  first call" << std::string(33, ' ') << "last call\n";
        for (const auto &[id, process] : processes) {
            const auto when = [](const std::optional<long long> &time, const std::string &name) {
                std::string text = (time ? formatTraceTime(*time) : std::string("-")) + " " + name;
                text.resize(std::max<size_t>(text.size(), 43), ' ');
                return text;
            };
            std::string last = when(process.lastTime, process.lastCall);
            last.erase(last.find_last_not_of(' ') + 1);
            out << std::left << std::setw(10) << hexId(id) << std::right << std::setw(8) << process.calls << "  "
                << when(process.firstTime, process.firstCall) << "  " << last << '\n';
        }
    }
    out << '\n' << "ERROR lines outside calls: " << looseErrors << '\n';
    out << "exit lines without their entry: " << issues.unmatchedExits << '\n';
    out << "lines that could not be read: " << issues.unreadable << '\n';
    if (issues.droppedEntries > 0)
        out << "entries never closed, dropped: " << issues.droppedEntries << '\n';
    if (issues.callsLetGo > 0)
        out << "calls still open when all threads held " << kMostOpenEntriesInAll
            << " open entries, shown unfinished: " << issues.callsLetGo << '\n';
    if (issues.retimedLines > 0)
        out << "lines a second off their neighbours, set right: " << issues.retimedLines << '\n';
}

std::string CallSummary::json(const PairingIssues &issues) const
{
    Json exportList = Json::array();
    for (const auto &[name, stats] : exports) {
        Json failures = Json::array();
        for (const auto &[code, count] : stats.failures)
            failures.push_back({{"code", code},
                                {"codeHex", codeHex(code)},
                                {"codeName", std::string(describeCode(code).name)},
                                {"calls", count}});
        exportList.push_back({
            {"call", name},
            {"calls", stats.calls},
            {"unfinished", stats.unfinished},
            {"failures", failures},
            {"medianMs", optionalNumber(percentile(stats, 0.5))},
            {"p95Ms", optionalNumber(percentile(stats, 0.95))},
            {"longestMs", optionalNumber(longest(stats))},
        });
    }
    Json processList = Json::array();
    for (const auto &[id, process] : processes) {
        const auto time = [](const std::optional<long long> &t) { return t ? Json(isoTraceTime(*t)) : Json(nullptr); };
        processList.push_back({{"pid", id},
                               {"calls", process.calls},
                               {"first", {{"start", time(process.firstTime)}, {"call", process.firstCall}}},
                               {"last", {{"start", time(process.lastTime)}, {"call", process.lastCall}}}});
    }
    Json unreadable = Json::array();
    for (const UnreadableLine &line : issues.firstUnreadable)
        unreadable.push_back({{"file", toUtf8(line.file)}, {"line", line.line}});
    return Json{{"exports", exportList},
                {"processes", processList},
                {"looseErrors", looseErrors},
                {"unmatchedExits", issues.unmatchedExits},
                {"unreadableLines", issues.unreadable},
                {"firstUnreadable", unreadable},
                {"droppedEntries", issues.droppedEntries},
                {"callsLetGo", issues.callsLetGo},
                {"retimedLines", issues.retimedLines}}
        .dump(2, ' ', false, Json::error_handler_t::replace);
}
