// The floor of reading a trace: the file streamed through one fixed buffer
// with plain system calls and its lines counted, as `wc -l` does. No reader
// of the file's lines can do less.
#pragma once

#include <stddef.h>

namespace bench {

struct ScanResult {
    size_t bytes; // bytes read
    size_t lines; // line feeds
};

// Zeroes when the file cannot be opened.
ScanResult streamAndCountLines(const char *path);

} // namespace bench
