// Memory and text helpers, the clock, and %NAME% expansion.
//
// Blocks handed out here are released by their receiver with the platform's
// free (platform().free).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <time.h>

#include "platform/win32.h"

// count × size zero-filled bytes; null when memory runs out or the product overflows.
void *sd_alloc_zeroed(size_t count, size_t size);

// size bytes (one for 0); null when memory runs out.
void *sd_alloc(size_t size);

// `block` resized to `size` bytes (a new block when `block` is null; one byte
// for 0, so the block is never released here); null on failure, the old block
// then staying valid.
void *sd_resize(void *block, size_t size);

// A new copy of `text` with its terminator; null when `text` is null or memory runs out.
char *sd_copy_string(const char *text);

// The message formatted from `format` and `args`, in a new block that starts
// at 1024 bytes and grows until the text fits (C99 and old-Windows formatter
// answers both handled). Null when `format` is null or memory runs out.
char *sd_format_alloc(const char *format, va_list args);

// Stores the system time (UTC, 100-ns units since 1601) into `now` when present.
// Returns 0.
int sd_current_time(FILETIME *now);

// Always fails: returns -1 and leaves `changeTime` unwritten.
int sd_stat_ctime(const char *path, time_t *changeTime);

// Replaces the %NAME% references in `text` by the values of the environment
// variables they name, in place, within `capacity` bytes (terminator included).
// A reference stays as written when the variable is undefined or empty, when
// its name has 260 characters or more, when its value has 260 or more, or when
// the output so far and the value would reach `capacity`. When a replaced value
// leaves no room for the text after it, the whole text stays as written rather
// than being cut. Never writes past `capacity`; the text always stays
// terminated within it (a text not terminated within it is cut to
// `capacity` - 1 characters). Capacity 0: nothing done, the text's length
// returned. Returns the new length.
size_t sd_expand_env(char *text, size_t capacity);

// sd_expand_env on a path that must not depend on the current directory.
// -1 when a reference stayed as written (for any of the reasons above) and
// the text is not an absolute path ("X:\", "\\", "\" or "/" first), so that
// an unexpanded "%NAME%\..." never names a place under the current
// directory; 0 otherwise. -1 for a null text or capacity 0.
int sd_expand_path(char *text, size_t capacity);

// Whether `path` does not depend on the current directory: "X:\" (or
// "X:/"), "\\", "\" or "/" first. Null is not.
bool sd_path_is_absolute(const char *path);
