// sd_stack: a growable array of pointers, doubled when full and halved when
// mostly empty.
#include "support/stack.h"

#include "platform/platform.h"
#include "support/helpers.h"

namespace {

constexpr uint64_t kFirstCapacity = 32;
constexpr uint64_t kDefaultMax = 2147483647;
// Halving from 128 slots or more leaves at least 64, so shrinking never goes below the first
// capacity.
constexpr uint64_t kShrinkFrom = 128;

// The item array resized to `capacity` slots; false (array unchanged) on failure.
bool resizeItems(sd_stack *stack, uint64_t capacity)
{
    // Guards the byte count below against overflow where size_t is narrower than 64 bits.
    if (capacity > SIZE_MAX / sizeof(void *))
        return false;
    void *items = sd_resize(stack->items, static_cast<size_t>(capacity) * sizeof(void *));
    if (!items)
        return false;
    // The fields change only after the resize succeeds, so a failure leaves pointer and capacity
    // in agreement.
    stack->items = static_cast<void **>(items);
    stack->capacity = capacity;
    return true;
}

} // namespace

sd_stack *sd_stack_new(uint64_t max)
{
    auto *stack = static_cast<sd_stack *>(sd_alloc_zeroed(1, sizeof(sd_stack)));
    if (!stack)
        return nullptr;
    stack->items = static_cast<void **>(sd_alloc_zeroed(kFirstCapacity, sizeof(void *)));
    if (!stack->items) {
        platform().free(stack);
        return nullptr;
    }
    stack->max = max ? max : kDefaultMax;
    stack->count = 0;
    stack->capacity = kFirstCapacity;
    return stack;
}

int sd_stack_push(sd_stack *stack, void *item)
{
    if (!stack || stack->count >= stack->max)
        return -1;
    if (stack->count == stack->capacity) {
        if (stack->capacity >= stack->max)
            return -1;
        uint64_t doubled = stack->capacity * 2;
        // Growth is clamped to max: a max of 100 gives 32, 64, then 100 slots. A max below 32
        // keeps the first 32 slots, and the count test above refuses the push.
        if (!resizeItems(stack, doubled < stack->max ? doubled : stack->max))
            return -1;
    }
    stack->items[stack->count] = item;
    stack->count += 1;
    return 0;
}

// Shrinking before the read cannot lose the top item, since the count is below half the new
// capacity. At 128 slots, 31 items shrink it to 64 and 32 items do not, which leaves room for
// pushes before the next growth.
void *sd_stack_pop(sd_stack *stack)
{
    if (!stack || stack->count == 0)
        return nullptr;
    // A failed shrink keeps the larger array, which is still valid.
    if (stack->capacity >= kShrinkFrom && stack->count < stack->capacity / 4)
        resizeItems(stack, stack->capacity / 2);
    stack->count -= 1;
    return stack->items[stack->count];
}

void *sd_stack_peek(sd_stack *stack)
{
    if (!stack || stack->count == 0)
        return nullptr;
    return stack->items[stack->count - 1];
}

void sd_stack_delete(sd_stack *stack, void (*function)(void *item))
{
    if (!stack)
        return;
    // Each item is popped before the function sees it, so the stack no longer holds an item being
    // released.
    if (function)
        while (stack->count > 0)
            function(sd_stack_pop(stack));
    platform().free(stack->items);
    platform().free(stack);
}
