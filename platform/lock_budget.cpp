// The waiting budget of lock_budget.h.
#include "platform/lock_budget.h"

uint64_t LockBudget::allowance(uint64_t now)
{
    const uint64_t current = now / kSlot;
    uint64_t spent = 0;
    // A slot counts up to 50 slots back: at slot 120, slot 70 is still added and slot 69 is not.
    for (const Slot &slot : slots_)
        if (slot.waited != 0 && slot.number + kSlots > current)
            spent += slot.waited;
    return spent >= kLockBudget ? 0 : kLockBudget - spent;
}

void LockBudget::spend(uint64_t now, uint64_t waited, uint64_t grown)
{
    // Integer division forgives whole lines only: 200 bytes give 3 * 20 = 60 ms.
    const uint64_t forgiven = grown / kShortestLine * kWriteHold;
    if (waited <= forgiven)
        return;
    waited -= forgiven;
    const uint64_t current = now / kSlot;
    Slot &slot = slots_[current % kSlots];
    // Slot numbers 51 apart share an entry, so an older total is dropped first.
    if (slot.number != current)
        slot = Slot{current, 0};
    slot.waited += waited;
}
