// Live and peak bytes of the program's operator new, for the programs that
// link counting_heap.cpp (which replaces it): a parse's or a read's cost in
// memory, measured rather than predicted.
#pragma once

#include <stddef.h>

namespace countingheap {

// Bytes handed out by operator new and not yet deleted.
size_t live();
// The most bytes live at once since the last resetPeak.
size_t peak();
// The peak starts again from what is live now.
void resetPeak();

} // namespace countingheap
