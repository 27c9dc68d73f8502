// How long the trace lines of one process may wait for a lock that another
// process holds: a budget of waiting, not a wait per line, so that a holder of
// any rhythm (one that lets go for a moment now and then included) costs a
// process at most kLockBudget milliseconds of waiting in any kLockWindow.
// Once the budget is spent a line only tries the lock, without waiting, until
// enough of the earlier waits have aged out of the window.
//
// Waiting behind writers that are writing is progress, not a stall: a wait
// during which the file grew is charged less by kWriteHold for each
// kShortestLine bytes the others wrote meanwhile, so that busy writers of one
// file do not spend each other's budgets, while a holder that writes nothing
// is charged in full. kWriteHold is what a line may take on a loaded machine,
// where a writer holding the lock is often descheduled (at 2 ms, eight
// honest writers on a busy machine spent their budgets and sent lines to
// standard error); a holder would have to write a line every 20 ms to stall
// the others uncharged.
#pragma once

#include <stdint.h>

constexpr uint64_t kLockBudget = 200;
constexpr uint64_t kLockWindow = 5000;
constexpr uint64_t kWriteHold = 20;
constexpr uint64_t kShortestLine = 64;

// The waits of the last kLockWindow milliseconds, in slots of a tenth of a
// second (a wait counts in the slot of its end). Not locked: its user
// serialises the calls.
class LockBudget {
public:
    // How long a wait starting at `now` (a monotonic millisecond clock) may
    // last: what the waits of the window left; 0 once the budget is spent.
    uint64_t allowance(uint64_t now);
    // A wait ended at `now` after `waited` milliseconds, had or not, while
    // the file grew by `grown` bytes.
    void spend(uint64_t now, uint64_t waited, uint64_t grown = 0);

private:
    static constexpr uint64_t kSlot = 100;
    static constexpr int kSlots = static_cast<int>(kLockWindow / kSlot) + 1;
    struct Slot {
        uint64_t number; // now / kSlot, of the waits it holds
        uint64_t waited;
    };
    Slot slots_[kSlots] = {};
};
