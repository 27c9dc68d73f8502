// The trace read as calls: entry and exit lines paired per process and thread
// into the exported calls and the steps nested in them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/traceline.h"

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
    std::string file;                // where its entry line is
    long long line = 0;

    std::optional<long long> durationMs() const;
    bool failed() const { return code && *code != 0; }
};

// An ERROR line outside every call.
struct LooseError {
    std::optional<unsigned long> processId;
    std::optional<unsigned long> threadId;
    std::optional<long long> time;
    std::string message;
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
};

class CallPairer {
public:
    struct Handlers {
        std::function<void(Call &&)> call; // each call as it ends, unfinished ones at finish()
        std::function<void(LooseError &&)> looseError;
    };
    CallPairer(bool keepTree, Handlers handlers);

    void line(std::string_view text, const std::string &file, long long number);
    // Hands over the calls still open, as unfinished, in the order they began.
    void finish();

    const PairingIssues &issues() const { return issues_; }
    // The date (midnight) of the first dated line; none before one is read.
    std::optional<long long> firstDay() const { return firstDay_; }

private:
    struct Frame {
        std::string name;
        std::optional<long long> start;
        size_t item; // index in the call's items; npos for the call itself or an item not kept
    };
    struct Thread {
        std::vector<Frame> frames;
        Call call;
        long long sequence = 0;
        std::string lastClosed; // the name closed by this thread's last line
    };

    void readLine(const TraceLineView &view, const std::string &file, long long number);
    void addItem(Thread &thread, CallItem &&item);
    void unreadable(const std::string &file, long long number);

    bool keepTree;
    Handlers handlers;
    std::unordered_map<uint64_t, Thread> threads;
    long long sequence = 0;
    PairingIssues issues_;
    std::optional<long long> firstDay_;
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

    bool matches(const Call &call) const;
    bool matches(const LooseError &error) const;
};

// A time bound as given on the command line: a trace time ("05/03/2024
// 14:07:09.120", "05/03/2024", "14:07" on the day `firstDay`) or an age
// ("10m": that long before `now`, both in trace time). None when unreadable.
std::optional<long long> readTimeBound(std::string_view text, long long now, std::optional<long long> firstDay);
// Whether `text` is an age rather than a time.
bool isAge(std::string_view text);
// The local time now, as the trace writes times.
long long localNow();

// "1A2C:3F0", or "-" without ids.
std::string threadLabel(const std::optional<unsigned long> &processId, const std::optional<unsigned long> &threadId);

// The listing: one line per call, its ERROR lines under it, or its tree.
void printCall(std::ostream &out, const Call &call, bool tree);
void printLooseError(std::ostream &out, const LooseError &error);
// One NDJSON line.
std::string callJson(const Call &call);

// Per export: calls, failures by code, median, 95th percentile and longest;
// per process: first and last call.
class CallSummary {
public:
    void add(const Call &call);
    void addLooseError() { ++looseErrors; }
    void print(std::ostream &out, const PairingIssues &issues) const;
    std::string json(const PairingIssues &issues) const;

private:
    struct Export {
        long long calls = 0;
        long long unfinished = 0;
        std::map<uint16_t, long long> failures;
        std::map<long long, long long> durations; // ms to count: exact percentiles in bounded memory
        long long timed = 0;
    };
    struct Process {
        long long calls = 0;
        std::optional<long long> firstTime, lastTime;
        std::string firstCall, lastCall;
    };
    std::optional<long long> percentile(const Export &stats, double fraction) const;

    std::map<std::string, Export> exports;
    std::map<unsigned long, Process> processes;
    long long looseErrors = 0;
};
