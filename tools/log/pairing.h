// The trace read as calls: entry and exit lines paired per process and thread
// into the exported calls and the steps nested in them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/log/line.h"

// A line inside a call, for the tree: a nested step (its entry) or a message.
struct CallItem {
    int depth = 0; // 0: directly inside the call
    std::string text;
    bool step = false;
    bool error = false;
    std::optional<long long> durationMs; // steps that ended, with times
    std::optional<uint16_t> code;        // steps that ended
    bool unfinished = false;
};

struct Call {
    std::optional<unsigned long> processId; // none in the basic layout
    std::optional<unsigned long> threadId;
    std::string name;
    std::optional<long long> start; // trace times; none in the basic layout
    std::optional<long long> end;
    std::optional<uint16_t> code; // none when unfinished or unreadable
    bool unfinished = false;
    std::vector<std::string> errors; // the ERROR messages written inside it
    std::vector<CallItem> items;     // only when the tree is kept
    long long itemsDropped = 0;      // beyond what one call keeps
    std::shared_ptr<const std::string> file; // where its entry line is (shared by the file's calls)
    long long line = 0;
    int worstPriority = 1000; // the most severe of its lines (smaller is more severe), when asked for
    bool matched = false;     // some line of it met the text asked for (CallPairer::Options::text)

    std::optional<long long> durationMs() const;
    bool failed() const { return code && *code != 0; }
};

// A line outside every call, as severe as asked for (ERROR and worse unless
// told otherwise).
struct LooseError {
    std::optional<unsigned long> processId;
    std::optional<unsigned long> threadId;
    std::optional<long long> time;
    std::string priority; // its name as written
    int severity = 300;   // its priority's number, smaller is more severe
    std::string message;
    bool matched = false; // it met the text asked for
};

struct UnreadableLine {
    std::string file;
    long long line;
};

// What could not be made into calls.
struct PairingIssues {
    long long unreadable = 0;
    std::vector<UnreadableLine> firstUnreadable; // the first few
    long long unmatchedExits = 0;                // exits of calls begun before the oldest file
    long long droppedEntries = 0;                // open entries past the most a thread keeps, oldest first
    long long retimedLines = 0;                  // lines whose time was set right (see threadTime)
    long long callsLetGo = 0; // open calls handed over unfinished when all threads' open entries reached the bound
};

// The open entries all threads together keep: past it the call begun
// earliest is handed over unfinished, so that a trace of countless threads
// that never close theirs holds the tool's memory to this bound.
constexpr size_t kMostOpenEntriesInAll = 10'000;

class CallPairer {
public:
    struct Handlers {
        std::function<void(Call &&)> call; // each call as it ends, unfinished ones at finish()
        std::function<void(LooseError &&)> looseError;
    };
    struct Options {
        bool keepTree = false;
        // Lines outside calls at this priority or more severe go to looseError.
        int looseSeverity = 300;
        bool priorities = false; // find each call's worst priority
        // Whether a message (Windows-1252, as written) holds what is looked
        // for; the call's `matched` is set once one of its lines does.
        std::function<bool(std::string_view)> text;
    };
    CallPairer(bool keepTree, Handlers handlers);
    CallPairer(Options options, Handlers handlers);

    void line(std::string_view text, const std::string &file, long long number);
    // Hands over the calls still open, as unfinished, in the order they began.
    void finish();

    const PairingIssues &issues() const { return issues_; }
    // The date (midnight) of the first dated line; none before one is read.
    std::optional<long long> firstDay() const { return firstDay_; }
    // The threads remembered, with or without a call open.
    size_t threadsKept() const { return threads.size(); }

private:
    struct Frame {
        std::string name;
        std::optional<long long> start;
        size_t item; // index in the call's items; npos for the call itself or an item not kept
    };
    struct Thread {
        // frames[0, open) are the open entries; those past keep their
        // names' memory for the next ones.
        std::vector<Frame> frames;
        size_t open = 0;
        Call call;
        long long sequence = 0;
        std::string lastClosed;            // the name closed by this thread's last line, when closedLast
        bool closedLast = false;
        std::optional<long long> lastTime; // of its last line, as set right
        // Threads with an open call, in the order their calls began.
        Thread *older = nullptr, *newer = nullptr;
        bool listed = false;
    };

    // The line's time is set right in `view` (see threadTime).
    void readLine(TraceLineView &view, const std::string &file, long long number);
    // The time of the thread's line written `written`, set right for a trace
    // written while the second of a line came from another clock than its
    // milliseconds: a thread's time never goes back, and a line a second
    // early or late against the lines around it is moved by that second, so
    // that no duration gains or loses one.
    long long threadTime(Thread &thread, long long written);
    void openEntry(Thread &thread, const TraceLineView &view, std::string_view name, const std::string &file,
                   long long number);
    // Hands the thread's call over as unfinished and closes its entries.
    void handOverUnfinished(Thread &thread);
    void addItem(Thread &thread, CallItem &&item);
    void unreadable(const std::string &file, long long number);
    void pushFrame(Thread &thread, std::string_view name, std::optional<long long> start, size_t item);
    void closeFrames(Thread &thread, size_t depth);
    // The call begins or ends: in or out of the list of open calls.
    void listOpen(Thread &thread);
    void unlistOpen(Thread &thread);
    void handOverEnded(Thread &thread);
    // Keeps the open entries of all threads within their bound, and the
    // threads remembered within twice that.
    void boundOpenEntries();
    void forgetIdleThreads();
    const std::shared_ptr<const std::string> &fileName(const std::string &file);
    Thread &threadOf(uint64_t key);

    Options options;
    Handlers handlers;
    std::unordered_map<uint64_t, Thread> threads;
    struct Recent {
        uint64_t key = 0;
        Thread *thread = nullptr;
    };
    std::array<Recent, 16> recent{}; // the threads met last
    size_t nextRecent = 0;
    Thread *oldestOpen = nullptr, *newestOpen = nullptr;
    size_t openEntries = 0;
    long long sequence = 0;
    PairingIssues issues_;
    std::optional<long long> firstDay_;
    std::shared_ptr<const std::string> file_;
};
