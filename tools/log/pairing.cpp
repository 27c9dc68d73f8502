// Pairing entry and exit lines into calls.
#include "tools/log/pairing.h"

#include <algorithm>

namespace {

constexpr std::string_view kErrorPriority = "ERROR";
constexpr size_t kMostItems = 100'000; // per call: LitTableResources at DEBUG writes about 3 000 lines
constexpr size_t kMostErrors = 1'000;
constexpr size_t kUnreadableShown = 5;
constexpr size_t kNotKept = static_cast<size_t>(-1);
constexpr uint64_t kNoIds = ~0ULL;
// Open entries kept per thread: the library nests four deep at most, so more
// are entries whose exits were never written (a process that stopped).
constexpr size_t kMostOpenEntries = 64;
// How far a line of a trace written before the library took the whole time
// from the event's stamp may lie from its true time: its second came from
// another clock, so it reads one second early (that clock lagged) or late
// (the second turned between the stamp and the writing). A line within this
// much of its thread's previous one once a second is taken off or added is
// read so.
constexpr long long kSecondSlip = 100;

uint64_t threadKey(const TraceLineView &view)
{
    if (!view.processId || !view.threadId)
        return kNoIds;
    return (static_cast<uint64_t>(*view.processId) << 32) | *view.threadId;
}

std::optional<long long> elapsed(const std::optional<long long> &start, const std::optional<long long> &end)
{
    if (!start || !end)
        return std::nullopt;
    return std::max(0LL, *end - *start);
}

} // namespace

std::optional<long long> Call::durationMs() const { return elapsed(start, end); }

CallPairer::CallPairer(bool keep, Handlers given) : keepTree(keep), handlers(std::move(given)) {}

void CallPairer::unreadable(const std::string &file, long long number)
{
    ++issues_.unreadable;
    if (issues_.firstUnreadable.size() < kUnreadableShown)
        issues_.firstUnreadable.push_back({file, number});
}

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
        if (text.size() - at > 24 && text[at + 1] != '[' && readTraceLine(text.substr(at), view) && view.time) {
            readLine(view, file, number);
            return;
        }
    }
}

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

long long CallPairer::threadTime(Thread &thread, long long written)
{
    if (!thread.lastTime) {
        thread.lastTime = written;
        return written;
    }
    const long long last = *thread.lastTime;
    long long time = written;
    if (written < last) {
        // Never back in time: a second early, or else as the line before.
        time = written + 1000 - last <= kSecondSlip ? written + 1000 : last;
        ++issues_.retimedLines;
    } else if (!thread.frames.empty() && written - 1000 >= last && written - 1000 - last <= kSecondSlip) {
        // A second late, inside a call whose lines are milliseconds apart.
        time = written - 1000;
        ++issues_.retimedLines;
    }
    thread.lastTime = time;
    return time;
}

void CallPairer::openEntry(Thread &thread, const TraceLineView &view, std::string_view name, const std::string &file,
                           long long number)
{
    if (thread.frames.size() >= kMostOpenEntries) {
        // The oldest goes; when it is the call itself, the call is handed
        // over unfinished and its first step stands for it.
        ++issues_.droppedEntries;
        if (thread.frames.size() > 1) {
            std::vector<Frame> rest(thread.frames.begin() + 1, thread.frames.end());
            handOverUnfinished(thread);
            thread.frames = std::move(rest);
            for (Frame &frame : thread.frames)
                frame.item = kNotKept;
            const Frame &next = thread.frames.front();
            thread.call.processId = view.processId;
            thread.call.threadId = view.threadId;
            thread.call.name = next.name;
            thread.call.start = next.start;
            thread.call.file = file;
            thread.call.line = number;
            thread.sequence = ++sequence;
        }
    }
    if (thread.frames.empty()) {
        thread.call = Call{};
        thread.call.processId = view.processId;
        thread.call.threadId = view.threadId;
        thread.call.name = std::string(name);
        thread.call.start = view.time;
        thread.call.file = file;
        thread.call.line = number;
        thread.sequence = ++sequence;
        thread.frames.push_back({thread.call.name, view.time, kNotKept});
        return;
    }
    CallItem item;
    item.depth = static_cast<int>(thread.frames.size()) - 1;
    item.text = std::string(name);
    item.step = true;
    const size_t before = thread.call.items.size();
    addItem(thread, std::move(item));
    const size_t index = thread.call.items.size() > before ? before : kNotKept;
    thread.frames.push_back({std::string(name), view.time, index});
}

void CallPairer::handOverUnfinished(Thread &thread)
{
    for (const Frame &frame : thread.frames) {
        if (frame.item != kNotKept)
            thread.call.items[frame.item].unfinished = true;
    }
    thread.frames.clear();
    thread.call.unfinished = true;
    if (handlers.call)
        handlers.call(std::move(thread.call));
    thread.call = Call{};
}

void CallPairer::readLine(const TraceLineView &written, const std::string &file, long long number)
{
    Thread &thread = threads[threadKey(written)];
    TraceLineView view = written;
    if (view.time)
        view.time = threadTime(thread, *view.time);
    if (view.time && !firstDay_)
        firstDay_ = *view.time - *view.time % 86'400'000;
    const std::optional<CallMark> read = view.kind != LineKind::plain ? readCallMark(view.message) : std::nullopt;
    const CallMark mark = read.value_or(CallMark{});
    const bool entry = read && !mark.exit;
    const bool exit = read && mark.exit;
    std::string lastClosed;
    std::swap(lastClosed, thread.lastClosed);

    if (entry) {
        openEntry(thread, view, mark.name, file, number);
        return;
    }

    if (exit) {
        auto frame = std::find_if(thread.frames.rbegin(), thread.frames.rend(),
                                  [&](const Frame &f) { return f.name == mark.name; });
        if (frame == thread.frames.rend()) {
            // The refusals of a table call write a second exit line at once.
            if (lastClosed != mark.name)
                ++issues_.unmatchedExits;
            return;
        }
        const size_t depth = static_cast<size_t>(thread.frames.rend() - frame) - 1;
        for (size_t above = depth + 1; above < thread.frames.size(); ++above) {
            if (thread.frames[above].item != kNotKept)
                thread.call.items[thread.frames[above].item].unfinished = true;
        }
        thread.lastClosed = std::string(mark.name);
        if (depth == 0) {
            thread.call.end = view.time;
            thread.call.code = mark.code;
            thread.frames.clear();
            if (handlers.call)
                handlers.call(std::move(thread.call));
            thread.call = Call{};
            return;
        }
        if (const size_t index = thread.frames[depth].item; index != kNotKept) {
            CallItem &item = thread.call.items[index];
            item.durationMs = elapsed(thread.frames[depth].start, view.time);
            item.code = mark.code;
        }
        thread.frames.resize(depth);
        return;
    }

    const bool error = view.priority == kErrorPriority;
    if (thread.frames.empty()) {
        if (error && handlers.looseError) {
            handlers.looseError({view.processId, view.threadId, view.time, std::string(view.message)});
        }
        return;
    }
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

void CallPairer::finish()
{
    std::vector<std::pair<long long, Thread *>> open;
    for (auto &[key, thread] : threads) {
        if (!thread.frames.empty())
            open.emplace_back(thread.sequence, &thread);
    }
    std::sort(open.begin(), open.end());
    for (auto &[order, thread] : open)
        handOverUnfinished(*thread);
}
