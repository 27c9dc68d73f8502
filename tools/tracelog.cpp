// Pairing entry and exit lines into calls, choosing them, and printing them.
#include "tools/tracelog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <ostream>

#include <nlohmann/json.hpp>

#include "tools/codes.h"
#include "tools/text.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kErrorPriority = "ERROR";
constexpr size_t kMostItems = 100'000; // per call: LitTableResources at DEBUG writes about 3 000 lines
constexpr size_t kMostErrors = 1'000;
constexpr size_t kUnreadableShown = 5;
// Marks a frame that has no entry in the call's items, so each use of a frame's item index tests
// against it before indexing.
constexpr size_t kNotKept = static_cast<size_t>(-1);
// Shared key of the lines that lack a process or thread id: they are all paired as if one thread
// had written them.
constexpr uint64_t kNoIds = ~0ULL;

// Puts the process id in the high 32 bits and the thread id in the low 32, so equal thread ids in
// two processes stay apart: process 1A2C with thread 3F0 gives 00001A2C000003F0.
uint64_t threadKey(const TraceLineView &view)
{
    if (!view.processId || !view.threadId)
        return kNoIds;
    return (static_cast<uint64_t>(*view.processId) << 32) | *view.threadId;
}

std::string hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

std::string codeText(const std::optional<uint16_t> &code)
{
    if (!code)
        return "?";
    return codeHex(*code) + " " + std::string(describeCode(*code).name);
}

std::string durationText(const std::optional<long long> &ms) { return ms ? std::to_string(*ms) + " ms" : "-"; }

// None when either time is missing, and never negative: a start of 5990 and an end of 5005 give 0,
// not -985.
std::optional<long long> elapsed(const std::optional<long long> &start, const std::optional<long long> &end)
{
    if (!start || !end)
        return std::nullopt;
    // Only the milliseconds come from the event: near a second boundary the
    // exit can read as earlier than the entry.
    return std::max(0LL, *end - *start);
}

Json optionalNumber(const std::optional<long long> &value) { return value ? Json(*value) : Json(nullptr); }

} // namespace

std::optional<long long> Call::durationMs() const { return elapsed(start, end); }

CallPairer::CallPairer(bool keep, Handlers given) : keepTree(keep), handlers(std::move(given)) {}

// The count covers every such line, but only the first five positions are kept, so a badly damaged
// file costs no memory.
void CallPairer::unreadable(const std::string &file, long long number)
{
    ++issues_.unreadable;
    if (issues_.firstUnreadable.size() < kUnreadableShown)
        issues_.firstUnreadable.push_back({file, number});
}

// Tries the text as one whole line first. When that fails the line counts as unreadable, even if a
// usable part is then found in it, and that part is reported under the same file and number.
void CallPairer::line(std::string_view text, const std::string &file, long long number)
{
    TraceLineView view;
    if (readTraceLine(text, view)) {
        readLine(view, file, number);
        return;
    }
    unreadable(file, number);
    // Two writers that met in one line: the second line may still be whole.
    for (size_t at = text.find('[', 1); at != std::string_view::npos; at = text.find('[', at + 1)) {
        // The length test comes first and keeps text[at + 1] inside the text. A time is required
        // because a bracket in the middle of a message could otherwise pass for the start of a
        // line in a layout without times.
        if (text.size() - at > 24 && text[at + 1] != '[' && readTraceLine(text.substr(at), view) && view.time) {
            readLine(view, file, number);
            return;
        }
    }
}

// Drops the item without telling the caller: nothing is kept without a tree, and past the limit
// only the drop count grows. A caller that needs the item's index has to compare the size of the
// list before and after.
void CallPairer::addItem(Thread &thread, CallItem &&item)
{
    if (!keepTree)
        return;
    if (thread.call.items.size() >= kMostItems) {
        ++thread.call.itemsDropped;
        return;
    }
    thread.call.items.push_back(std::move(item));
}

// Moves one thread's stack of open frames: an entry pushes, an exit pops down to its match, and
// anything else is a message of the innermost frame or, with no frame open, a loose error.
void CallPairer::readLine(const TraceLineView &view, const std::string &file, long long number)
{
    // Cuts the first time seen down to its midnight, in milliseconds: 90,061,000 less its
    // remainder of 3,661,000 gives 86,400,000.
    if (view.time && !firstDay_)
        firstDay_ = *view.time - *view.time % 86'400'000;
    // Lines of different threads interleave in the file, so each thread has its own stack. The
    // first line of a thread creates its entry here.
    Thread &thread = threads[threadKey(view)];
    const std::optional<CallMark> read = view.kind != LineKind::plain ? readCallMark(view.message) : std::nullopt;
    const CallMark mark = read.value_or(CallMark{});
    const bool entry = read && !mark.exit;
    const bool exit = read && mark.exit;
    // The swap empties the thread's lastClosed, so the name survives for just one further line of
    // that thread. Without it, a stray exit much later would be taken for a repeated one and not
    // counted.
    std::string lastClosed;
    std::swap(lastClosed, thread.lastClosed);

    if (entry) {
        // With no frame open this entry begins a new call. Its own frame stays at index 0 until
        // the call ends and refers to no item, since the call is not part of its own tree.
        if (thread.frames.empty()) {
            thread.call = Call{};
            thread.call.processId = view.processId;
            thread.call.threadId = view.threadId;
            thread.call.name = std::string(mark.name);
            thread.call.start = view.time;
            thread.call.file = file;
            thread.call.line = number;
            // Numbers the calls in the order they begin, which finish() needs because the thread
            // map has no useful order.
            thread.sequence = ++sequence;
            thread.frames.push_back({thread.call.name, view.time, kNotKept});
        } else {
            CallItem item;
            // The frame of the call itself is not counted: with only the call open the size is 1
            // and the step gets depth 0. This must be computed before the step's own frame is
            // pushed.
            item.depth = static_cast<int>(thread.frames.size()) - 1;
            item.text = std::string(mark.name);
            item.step = true;
            // The item may have been refused, so its index is valid only if the list grew. The
            // frame is pushed either way, because the pairing of exits must not depend on what the
            // tree keeps.
            const size_t before = thread.call.items.size();
            addItem(thread, std::move(item));
            const size_t index = thread.call.items.size() > before ? before : kNotKept;
            thread.frames.push_back({std::string(mark.name), view.time, index});
        }
        return;
    }

    if (exit) {
        // Searches from the innermost frame outwards, so when a name is open twice, as in
        // recursion, the exit closes the latest one.
        auto frame = std::find_if(thread.frames.rbegin(), thread.frames.rend(),
                                  [&](const Frame &f) { return f.name == mark.name; });
        if (frame == thread.frames.rend()) {
            // The refusals of a table call write a second exit line at once.
            if (lastClosed != mark.name)
                ++issues_.unmatchedExits;
            return;
        }
        // Turns the reverse position into an index from the bottom. With A, B and C open and an
        // exit of B, rend - frame is 2 and depth is 1.
        const size_t depth = static_cast<size_t>(thread.frames.rend() - frame) - 1;
        // Frames above the match never had an exit line of their own. They are marked unfinished
        // here and removed along with the matched frame below.
        for (size_t above = depth + 1; above < thread.frames.size(); ++above) {
            if (thread.frames[above].item != kNotKept)
                thread.call.items[thread.frames[above].item].unfinished = true;
        }
        thread.lastClosed = std::string(mark.name);
        // The outermost frame closed, so the whole call is complete. The frames are cleared, or
        // the next entry would nest in a finished call, and the call is reset after the move
        // because a moved-from object has no dependable content.
        if (depth == 0) {
            thread.call.end = view.time;
            thread.call.code = mark.code;
            thread.frames.clear();
            if (handlers.call)
                handlers.call(std::move(thread.call));
            thread.call = Call{};
            return;
        }
        // A nested step ended: its result goes into the item made at its entry, if that was kept.
        // The resize then removes the matched frame and those above it.
        if (const size_t index = thread.frames[depth].item; index != kNotKept) {
            CallItem &item = thread.call.items[index];
            item.durationMs = elapsed(thread.frames[depth].start, view.time);
            item.code = mark.code;
        }
        thread.frames.resize(depth);
        return;
    }

    const bool error = view.priority == kErrorPriority;
    // Outside a call only ERROR lines are passed on; other messages have no call to belong to and
    // are dropped.
    if (thread.frames.empty()) {
        if (error && handlers.looseError) {
            handlers.looseError({view.processId, view.threadId, view.time, std::string(view.message)});
        }
        return;
    }
    // Errors are collected whether or not the tree is kept, as the filter and the plain listing
    // rely on them. Those past the limit are dropped without a count.
    if (error) {
        if (thread.call.errors.size() < kMostErrors)
            thread.call.errors.emplace_back(view.message);
    }
    CallItem item;
    item.depth = static_cast<int>(thread.frames.size()) - 1;
    item.text = std::string(view.message);
    item.error = error;
    addItem(thread, std::move(item));
}

// To be called after the last line. Clearing the frames means that a second call hands over
// nothing twice.
void CallPairer::finish()
{
    // Sorting by sequence restores the order in which the calls began. The numbers are unique, so
    // the sort never has to compare the pointers.
    std::vector<std::pair<long long, Thread *>> open;
    for (auto &[key, thread] : threads) {
        if (!thread.frames.empty())
            open.emplace_back(thread.sequence, &thread);
    }
    std::sort(open.begin(), open.end());
    for (auto &[order, thread] : open) {
        for (const Frame &frame : thread->frames) {
            if (frame.item != kNotKept)
                thread->call.items[frame.item].unfinished = true;
        }
        thread->frames.clear();
        thread->call.unfinished = true;
        if (handlers.call)
            handlers.call(std::move(thread->call));
        thread->call = Call{};
    }
}

// A call has to pass every criterion that is set; an empty list or an unset bound lets everything
// through.
bool CallFilter::matches(const Call &call) const
{
    // A call without the id fails a list that names ids, since it cannot be shown to belong to one
    // of them.
    const auto listed = [](const auto &list, const auto &value) {
        return list.empty() || (value && std::find(list.begin(), list.end(), *value) != list.end());
    };
    if (!listed(processIds, call.processId) || !listed(threadIds, call.threadId))
        return false;
    if (!names.empty() && std::find(names.begin(), names.end(), call.name) == names.end())
        return false;
    // An unfinished call has no code and so does not count as failed; it passes here only through
    // an ERROR line written inside it.
    if (errorsOnly && !call.failed() && call.errors.empty())
        return false;
    // Has to precede the comparison below, which dereferences the start. Both bounds are
    // inclusive.
    if ((since || until) && !call.start)
        return false;
    if ((since && *call.start < *since) || (until && *call.start > *until))
        return false;
    // A call without both times has no duration and is left out, which covers every unfinished
    // call.
    if (slowMs) {
        const std::optional<long long> duration = call.durationMs();
        if (!duration || *duration < *slowMs)
            return false;
    }
    return true;
}

// A loose error has neither a call name nor a duration, so asking for either excludes it.
// errorsOnly is not consulted, as the line is an error already.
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

// Needs at least one digit and then a single unit letter: "10m" is an age, while "m" and "1.5h"
// are not.
bool isAge(std::string_view text)
{
    if (text.size() < 2 || std::string_view("smhd").find(text.back()) == std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<long long> readTimeBound(std::string_view text, long long now, std::optional<long long> firstDay)
{
    if (isAge(text)) {
        // At most nine digits pass, so neither the conversion nor the product can overflow:
        // 999,999,999 days are about 8.6e16 ms, well within a long long.
        if (text.size() > 10)
            return std::nullopt;
        const long long count = std::stoll(std::string(text.substr(0, text.size() - 1)));
        const long long unit = text.back() == 's'   ? 1000
                               : text.back() == 'm' ? 60'000
                               : text.back() == 'h' ? 3'600'000
                                                    : 86'400'000;
        // For "10m" this is now less 10 * 60,000, that is 600,000 ms earlier.
        return now - count * unit;
    }
    // A time without a date falls on the first day of the trace or, when no dated line was read,
    // on the day of `now`.
    return readTraceTime(text, firstDay.value_or(now - now % 86'400'000));
}

// Writes the local time out as text and reads it back with the trace's own reader, so the result
// is on the same scale as the times in the file. It has whole seconds only, and is 0 when the
// conversion fails.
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

std::string threadLabel(const std::optional<unsigned long> &processId, const std::optional<unsigned long> &threadId)
{
    if (!processId || !threadId)
        return "-";
    return hex(*processId) + ":" + hex(*threadId);
}

void printCall(std::ostream &out, const Call &call, bool tree)
{
    out << (call.start ? formatTraceTime(*call.start) : std::string("-")) << "  " << std::left << std::setw(13)
        << threadLabel(call.processId, call.threadId) << ' ' << std::setw(22) << call.name << std::right << std::setw(9)
        << (call.unfinished ? std::string("unfinished") : durationText(call.durationMs()));
    if (!call.unfinished)
        out << "  " << codeText(call.code);
    out << '\n';
    // Without the tree the errors come from their own list. With it they appear among the items,
    // at the place where they were written.
    if (!tree) {
        for (const std::string &error : call.errors)
            out << "    ERROR " << toUtf8(error) << '\n';
        return;
    }
    for (const CallItem &item : call.items) {
        // Depth 0 is indented by four spaces and depth 1 by eight, so the contents always stand to
        // the right of the call.
        out << std::string(static_cast<size_t>(item.depth + 1) * 4, ' ');
        if (item.step) {
            out << item.text;
            if (item.unfinished)
                out << "  unfinished";
            else
                out << "  " << durationText(item.durationMs) << "  " << codeText(item.code);
        } else {
            out << (item.error ? "ERROR " : "") << toUtf8(item.text);
        }
        out << '\n';
    }
    if (call.itemsDropped > 0)
        out << "    (" << call.itemsDropped << " more lines not shown)\n";
}

void printLooseError(std::ostream &out, const LooseError &error)
{
    out << (error.time ? formatTraceTime(*error.time) : std::string("-")) << "  " << std::left << std::setw(13)
        << threadLabel(error.processId, error.threadId) << std::right << " ERROR " << toUtf8(error.message) << '\n';
}

std::string callJson(const Call &call)
{
    // The JSON library throws when it dumps a string that is not valid UTF-8, hence the conversion
    // of the messages.
    Json errors = Json::array();
    for (const std::string &error : call.errors)
        errors.push_back(toUtf8(error));
    // Absent values are written as null rather than left out, so every line has the same keys.
    Json line = {
        {"pid", call.processId ? Json(*call.processId) : Json(nullptr)},
        {"tid", call.threadId ? Json(*call.threadId) : Json(nullptr)},
        {"call", call.name},
        {"start", call.start ? Json(isoTraceTime(*call.start)) : Json(nullptr)},
        {"end", call.end ? Json(isoTraceTime(*call.end)) : Json(nullptr)},
        {"duration_ms", optionalNumber(call.durationMs())},
        {"code", call.code ? Json(*call.code) : Json(nullptr)},
        {"code_name", call.code ? Json(std::string(describeCode(*call.code).name)) : Json(nullptr)},
        {"errors", errors},
        {"unfinished", call.unfinished},
    };
    return line.dump();
}

void CallSummary::add(const Call &call)
{
    Export &stats = exports[call.name];
    ++stats.calls;
    if (call.unfinished)
        ++stats.unfinished;
    if (call.failed())
        ++stats.failures[*call.code];
    if (const std::optional<long long> duration = call.durationMs()) {
        // Counts calls per duration instead of listing them; `timed` has to grow in step, as
        // percentile() takes it for the sum of these counts.
        ++stats.durations[*duration];
        ++stats.timed;
    }
    // Calls without a process id still count under their export, but appear in no process row.
    if (!call.processId)
        return;
    Process &process = processes[*call.processId];
    ++process.calls;
    // Calls arrive as they end, not as they begin, so the start times are compared. On a tie the
    // call added earlier stays the first one, while below the one added later becomes the last.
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
    // Walks the durations upwards until the count reaches the rank. For 2 ms three times, 5 ms
    // once and 40 ms once, the median has rank 3 and gives 2 ms; the 95th percentile has rank 5
    // and gives 40 ms.
    long long seen = 0;
    for (const auto &[duration, count] : stats.durations) {
        seen += count;
        if (seen >= std::max(1LL, rank))
            return duration;
    }
    return stats.durations.rbegin()->first;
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
            << durationText(stats.timed ? std::optional<long long>(stats.durations.rbegin()->first) : std::nullopt)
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
                // Pads to at least 43 characters to hold the next column in place; a longer text
                // is not cut.
                text.resize(std::max<size_t>(text.size(), 43), ' ');
                return text;
            };
            std::string last = when(process.lastTime, process.lastCall);
            // The last column needs no padding, so its trailing spaces go.
            last.erase(last.find_last_not_of(' ') + 1);
            out << std::left << std::setw(10) << hex(id) << std::right << std::setw(8) << process.calls << "  "
                << when(process.firstTime, process.firstCall) << "  " << last << '\n';
        }
    }
    out << '\n' << "ERROR lines outside calls: " << looseErrors << '\n';
    out << "exit lines without their entry: " << issues.unmatchedExits << '\n';
    out << "lines that could not be read: " << issues.unreadable << '\n';
}

std::string CallSummary::json(const PairingIssues &issues) const
{
    Json exportList = Json::array();
    for (const auto &[name, stats] : exports) {
        // Created as an object so that an export without failures shows {} and not null; the
        // arrays are set up explicitly for the same reason.
        Json failures = Json::object();
        for (const auto &[code, count] : stats.failures)
            failures[codeHex(code)] = {{"code_name", std::string(describeCode(code).name)}, {"calls", count}};
        exportList.push_back({
            {"call", name},
            {"calls", stats.calls},
            {"unfinished", stats.unfinished},
            {"failures", failures},
            {"median_ms", optionalNumber(percentile(stats, 0.5))},
            {"p95_ms", optionalNumber(percentile(stats, 0.95))},
            {"longest_ms", stats.timed ? Json(stats.durations.rbegin()->first) : Json(nullptr)},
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
                {"loose_errors", looseErrors},
                {"unmatched_exits", issues.unmatchedExits},
                {"unreadable_lines", issues.unreadable},
                {"first_unreadable", unreadable}}
        .dump(2);
}
