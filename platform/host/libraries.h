// Shared libraries opened at run time, for test programs and the tool
// (part of tuxan_platform_host, never of the product library).
#pragma once

#include <string>

// The library at `path` (backslashes allowed), or null on failure.
void *platform_library_open(const char *path);
// The address of the exported `name`, or null when the library has none.
void *platform_library_symbol(void *library, const char *name);
// 0 on success, -1 on failure or for a null library.
int platform_library_close(void *library);
// What the last failed call of this thread reported; empty when none failed.
std::string platform_library_error();
