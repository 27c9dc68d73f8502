// The floor of a configuration read: the file read into memory with plain
// system calls and every byte looked at once. No parser can do less.
#pragma once

#include <stddef.h>

namespace bench {

struct ScanResult {
    size_t bytes; // bytes read
    size_t lines; // line feeds
    size_t marks; // '[', '=' and '<': where a parser would stop to look
};

// Zeroes when the file cannot be read.
ScanResult readAndScan(const char *path);

} // namespace bench
