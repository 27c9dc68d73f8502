// The calls as `log` lists them: one line per call, its ERROR lines or its
// tree under it, or one JSON object per line.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "tools/log/pairing.h"

// "1A2C:3F0", or "-" without ids.
std::string threadLabel(const std::optional<unsigned long> &processId, const std::optional<unsigned long> &threadId);

// The listing: one line per call, its ERROR lines under it, or its tree;
// messages in UTF-8 with their control bytes escaped; with `colour`, a
// failed call's code and its ERROR lines in the colour of errors.
void printCall(std::ostream &out, const Call &call, bool tree, bool colour = false);
void printLooseError(std::ostream &out, const LooseError &error, bool colour = false);
// One NDJSON line.
std::string callJson(const Call &call);

struct ListingStyle {
    bool json = false;
    bool tree = false;
    bool colour = false;
    // Failed calls alike (export, code and ERROR lines) that follow one
    // another are shown once, with how many more there were and when the
    // last began.
    bool groupRepeats = false;
};

// The calls and lines outside calls as they end, or the last N of them:
// only those are held, and their text is made when they are printed.
class CallPrinter {
public:
    CallPrinter(std::ostream &out, ListingStyle style, std::optional<size_t> last);
    // Takes `call` only when it holds it (-n); it is left as it was otherwise.
    void call(Call &&call);
    void loose(LooseError &&line);
    // Prints what is held; from then on each goes out as it comes.
    void release();
    // Ends a run of calls alike with its count (before a wait, and at the end).
    void closeRepeats();
    long long listed() const { return listed_; }

private:
    using Entry = std::variant<Call, LooseError>;
    void print(const Entry &entry);
    void printCall(const Call &call);
    void printLoose(const LooseError &line);
    bool repeats(const Call &call) const;

    std::ostream &out;
    ListingStyle style;
    std::optional<size_t> last;
    bool holding;
    std::deque<Entry> held;
    size_t heldCalls = 0;
    long long listed_ = 0;
    std::optional<Call> example; // the first of a run of failures alike
    long long more = 0;          // the calls alike after it
    std::optional<long long> lastStart;
};

// An id as the trace writes it, in hexadecimal ("1A2C").
std::string hexId(unsigned long value);
// "0x8011 ERR_..." for a code; "?" for one that could not be read.
std::string codeText(const std::optional<uint16_t> &code);
// "12 ms", or "-" without a duration.
std::string durationText(const std::optional<long long> &ms);
// A number, or null.
nlohmann::ordered_json optionalNumber(const std::optional<long long> &value);
