// Pairing entry and exit lines into calls.
#include "tools/log/pairing.h"

#include <algorithm>

#include "logging/inc/priority.h"

namespace {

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

// The number of a priority name as the layouts write it; UNKNOWN for none.
int severityOf(std::string_view name)
{
    // The library's names, looked at by their first letter (each line asks).
    struct Names {
        std::string_view byLetter[26][2];
        int number[26][2];
        Names()
        {
            for (int number = LOG4C_PRIORITY_FATAL; number <= LOG4C_PRIORITY_UNKNOWN; number += 100) {
                const std::string_view text = log4c_priority_to_string(number);
                const int letter = text[0] - 'A';
                const int slot = byLetter[letter][0].empty() ? 0 : 1;
                byLetter[letter][slot] = text;
                this->number[letter][slot] = number;
            }
        }
    };
    static const Names names;
    if (name.empty() || name[0] < 'A' || name[0] > 'Z')
        return LOG4C_PRIORITY_UNKNOWN;
    const int letter = name[0] - 'A';
    for (int slot = 0; slot < 2; ++slot) {
        const std::string_view known = names.byLetter[letter][slot];
        if (name.size() == known.size() && std::equal(name.begin(), name.end(), known.begin()))
            return names.number[letter][slot];
    }
    return LOG4C_PRIORITY_UNKNOWN;
}

// A call emptied for the thread's next one; its texts' memory serves again,
// but for the rare call whose lines took much.
void resetCall(Call &call)
{
    constexpr size_t kKeptCapacity = 256;
    call.processId.reset();
    call.threadId.reset();
    call.name.clear();
    call.start.reset();
    call.end.reset();
    call.code.reset();
    call.unfinished = false;
    call.errors.clear();
    if (call.errors.capacity() > kKeptCapacity)
        std::vector<std::string>().swap(call.errors);
    call.items.clear();
    if (call.items.capacity() > kKeptCapacity)
        std::vector<CallItem>().swap(call.items);
    call.itemsDropped = 0;
    call.file.reset();
    call.line = 0;
    call.worstPriority = LOG4C_PRIORITY_UNKNOWN;
    call.matched = false;
}

// Threads remembered with no call open (for their times and last exit): past
// this many, they are forgotten.
constexpr size_t kMostThreads = 2 * kMostOpenEntriesInAll;

} // namespace

std::optional<long long> Call::durationMs() const { return elapsed(start, end); }

CallPairer::CallPairer(bool keep, Handlers given) : handlers(std::move(given)) { options.keepTree = keep; }

CallPairer::CallPairer(Options chosen, Handlers given) : options(std::move(chosen)), handlers(std::move(given)) {}

void CallPairer::unreadable(const std::string &file, long long number)
{
    ++issues_.unreadable;
    if (issues_.firstUnreadable.size() < kUnreadableShown)
        issues_.firstUnreadable.push_back({file, number});
}

const std::shared_ptr<const std::string> &CallPairer::fileName(const std::string &file)
{
    if (!file_ || *file_ != file)
        file_ = std::make_shared<const std::string>(file);
    return file_;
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
    if (!options.keepTree)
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
    } else if (thread.open > 0 && written - 1000 >= last && written - 1000 - last <= kSecondSlip) {
        // A second late, inside a call whose lines are milliseconds apart.
        time = written - 1000;
        ++issues_.retimedLines;
    }
    thread.lastTime = time;
    return time;
}

void CallPairer::pushFrame(Thread &thread, std::string_view name, std::optional<long long> start, size_t item)
{
    if (thread.open == thread.frames.size())
        thread.frames.emplace_back();
    Frame &frame = thread.frames[thread.open++];
    frame.name.assign(name); // the memory of an earlier frame's name serves again
    frame.start = start;
    frame.item = item;
    ++openEntries;
}

void CallPairer::closeFrames(Thread &thread, size_t depth)
{
    openEntries -= thread.open - depth;
    thread.open = depth;
}

void CallPairer::listOpen(Thread &thread)
{
    if (thread.listed)
        return;
    thread.listed = true;
    thread.older = newestOpen;
    thread.newer = nullptr;
    (newestOpen != nullptr ? newestOpen->newer : oldestOpen) = &thread;
    newestOpen = &thread;
}

void CallPairer::unlistOpen(Thread &thread)
{
    if (!thread.listed)
        return;
    thread.listed = false;
    (thread.older != nullptr ? thread.older->newer : oldestOpen) = thread.newer;
    (thread.newer != nullptr ? thread.newer->older : newestOpen) = thread.older;
    thread.older = thread.newer = nullptr;
}

void CallPairer::openEntry(Thread &thread, const TraceLineView &view, std::string_view name, const std::string &file,
                           long long number)
{
    if (thread.open >= kMostOpenEntries) {
        // The oldest goes; when it is the call itself, the call is handed
        // over unfinished and its first step stands for it.
        ++issues_.droppedEntries;
        if (thread.open > 1) {
            std::vector<Frame> rest(thread.frames.begin() + 1, thread.frames.begin() + static_cast<long>(thread.open));
            handOverUnfinished(thread);
            for (Frame &frame : rest)
                pushFrame(thread, frame.name, frame.start, kNotKept);
            const Frame &next = thread.frames.front();
            thread.call.processId = view.processId;
            thread.call.threadId = view.threadId;
            thread.call.name = next.name;
            thread.call.start = next.start;
            thread.call.file = fileName(file);
            thread.call.line = number;
            thread.sequence = ++sequence;
            listOpen(thread);
        }
    }
    if (thread.open == 0) {
        resetCall(thread.call);
        thread.call.processId = view.processId;
        thread.call.threadId = view.threadId;
        thread.call.name.assign(name);
        thread.call.start = view.time;
        thread.call.file = fileName(file);
        thread.call.line = number;
        thread.sequence = ++sequence;
        pushFrame(thread, name, view.time, kNotKept);
        listOpen(thread);
        return;
    }
    CallItem item;
    item.depth = static_cast<int>(thread.open) - 1;
    const size_t before = thread.call.items.size();
    if (options.keepTree) {
        item.text = std::string(name);
        item.step = true;
        addItem(thread, std::move(item));
    }
    const size_t index = thread.call.items.size() > before ? before : kNotKept;
    pushFrame(thread, name, view.time, index);
}

void CallPairer::handOverUnfinished(Thread &thread)
{
    for (size_t i = 0; i < thread.open; ++i) {
        if (thread.frames[i].item != kNotKept)
            thread.call.items[thread.frames[i].item].unfinished = true;
    }
    closeFrames(thread, 0);
    thread.call.unfinished = true;
    handOverEnded(thread);
}

void CallPairer::handOverEnded(Thread &thread)
{
    unlistOpen(thread);
    if (handlers.call)
        handlers.call(std::move(thread.call));
    resetCall(thread.call);
}

void CallPairer::boundOpenEntries()
{
    while (openEntries > kMostOpenEntriesInAll && oldestOpen != nullptr) {
        ++issues_.callsLetGo;
        handOverUnfinished(*oldestOpen);
    }
}

void CallPairer::forgetIdleThreads()
{
    if (threads.size() <= kMostThreads)
        return;
    std::erase_if(threads, [](const auto &entry) { return entry.second.open == 0; });
    recent.fill({});
}

CallPairer::Thread &CallPairer::threadOf(uint64_t key)
{
    // The processes that share a trace write in turns: the last few threads
    // met are looked at before the table.
    for (const Recent &met : recent)
        if (met.thread != nullptr && met.key == key)
            return *met.thread;
    Thread &thread = threads[key];
    recent[nextRecent] = {key, &thread};
    nextRecent = (nextRecent + 1) % recent.size();
    return thread;
}

void CallPairer::readLine(TraceLineView &view, const std::string &file, long long number)
{
    forgetIdleThreads(); // before a thread is looked up: it may be one of them
    Thread &thread = threadOf(threadKey(view));
    if (view.time)
        view.time = threadTime(thread, *view.time);
    if (view.time && !firstDay_) {
        // Midnight before the time, also for times before 1970.
        const long long into = *view.time % 86'400'000;
        firstDay_ = *view.time - (into < 0 ? into + 86'400'000 : into);
    }
    const std::optional<CallMark> read = view.kind != LineKind::plain ? readCallMark(view.message) : std::nullopt;
    const CallMark mark = read.value_or(CallMark{});
    const bool entry = read && !mark.exit;
    const bool exit = read && mark.exit;
    const bool closedLast = thread.closedLast;
    thread.closedLast = false;
    const int severity = options.priorities || (!entry && !exit) ? severityOf(view.priority) : LOG4C_PRIORITY_UNKNOWN;

    if (entry) {
        openEntry(thread, view, mark.name, file, number);
        if (options.priorities)
            thread.call.worstPriority = std::min(thread.call.worstPriority, severity);
        if (options.text && !thread.call.matched)
            thread.call.matched = options.text(view.message);
        if (openEntries > kMostOpenEntriesInAll)
            boundOpenEntries();
        return;
    }

    if (exit) {
        const auto frame = std::find_if(std::make_reverse_iterator(thread.frames.begin() + static_cast<long>(thread.open)),
                             thread.frames.rend(), [&](const Frame &f) { return f.name == mark.name; });
        if (frame == thread.frames.rend()) {
            // The refusals of a table call write a second exit line at once.
            if (!closedLast || thread.lastClosed != mark.name)
                ++issues_.unmatchedExits;
            return;
        }
        const size_t depth = static_cast<size_t>(thread.frames.rend() - frame) - 1;
        for (size_t above = depth + 1; above < thread.open; ++above) {
            if (thread.frames[above].item != kNotKept)
                thread.call.items[thread.frames[above].item].unfinished = true;
        }
        thread.lastClosed.assign(mark.name);
        thread.closedLast = true;
        if (options.priorities)
            thread.call.worstPriority = std::min(thread.call.worstPriority, severity);
        if (options.text && !thread.call.matched)
            thread.call.matched = options.text(view.message);
        if (depth == 0) {
            thread.call.end = view.time;
            thread.call.code = mark.code;
            closeFrames(thread, 0);
            handOverEnded(thread);
            return;
        }
        if (const size_t index = thread.frames[depth].item; index != kNotKept) {
            CallItem &item = thread.call.items[index];
            item.durationMs = elapsed(thread.frames[depth].start, view.time);
            item.code = mark.code;
        }
        closeFrames(thread, depth);
        return;
    }

    const bool error = severity == LOG4C_PRIORITY_ERROR;
    if (thread.open == 0) {
        if (severity <= options.looseSeverity && handlers.looseError) {
            LooseError loose{view.processId, view.threadId, view.time, std::string(view.priority), severity,
                             std::string(view.body), false};
            loose.matched = options.text && options.text(view.body);
            handlers.looseError(std::move(loose));
        }
        return;
    }
    if (options.priorities)
        thread.call.worstPriority = std::min(thread.call.worstPriority, severity);
    if (options.text && !thread.call.matched)
        thread.call.matched = options.text(view.body);
    if (error) {
        if (thread.call.errors.size() < kMostErrors)
            thread.call.errors.emplace_back(view.body);
    }
    if (!options.keepTree)
        return;
    CallItem item;
    item.depth = static_cast<int>(thread.open) - 1;
    item.text = std::string(view.body);
    item.error = error;
    addItem(thread, std::move(item));
}

void CallPairer::finish()
{
    while (oldestOpen != nullptr)
        handOverUnfinished(*oldestOpen);
}
