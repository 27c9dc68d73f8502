// sd_stack: a growable stack of pointers (the XML reader's open elements).
#pragma once

#include <stdint.h>

struct sd_stack {
    uint64_t max;      // largest number of items
    uint64_t count;    // number of items
    uint64_t capacity; // slots allocated; 32 at creation
    void **items;      // items[count - 1] is the top
};

// A new empty stack holding at most `max` items (0 means 2147483647); null
// when memory runs out.
sd_stack *sd_stack_new(uint64_t max);

// 0, or -1 when the stack is null, already holds `max` items, or cannot grow.
int sd_stack_push(sd_stack *stack, void *item);

// The top item, removed; null when the stack is null or empty. Halves the
// capacity first when it is at least 128 and the count is below a quarter of it.
void *sd_stack_pop(sd_stack *stack);

// The top item, kept; null when the stack is null or empty.
void *sd_stack_peek(sd_stack *stack);

// Passes each remaining item, from the top down, to `function` when given,
// then releases the stack. Nothing for a null stack.
void sd_stack_delete(sd_stack *stack, void (*function)(void *item));
