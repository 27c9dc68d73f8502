// The private-profile rules of Windows on single values: what
// GetPrivateProfileStringA copies of a value, a default or a list into the
// caller's buffer, and what GetPrivateProfileIntA reads as a number.
//  - a value in matching quotes (" or ') loses them when it is read;
//  - a text cut to the caller's buffer keeps size-1 characters (a quoted value
//    that would exactly fill it loses one more); a list that does not fit
//    keeps its first size-2 bytes and one NUL;
//  - an integer is the value as read into 30 bytes: leading bytes up to 0x20
//    skipped, one sign, a lower-case 0x/0o/0b prefix, digits accumulated
//    modulo 2^32 up to the first that does not belong; an empty value gives
//    the caller's default.
// A file's own values are read through the kept copy (platform/profile/text.h),
// which knows which of their bytes stand for themselves.
#pragma once

#include <string_view>

#include "platform/win32.h"

// What an integer read of `value` gives: `empty` when the caller's default
// answers instead, else `value`.
struct ProfileInteger {
    bool empty;
    UINT value;
};

// `value` (text that stands for itself, such as a caller's) read into
// `buffer` of `size` bytes (at least 1): quotes removed, cut to size-1;
// returns the length.
DWORD profile_copy_value(std::string_view value, LPSTR buffer, DWORD size);
// The caller's default read into `buffer`: trailing spaces go (never the
// first character), then cut as a value. A null default reads as "".
DWORD profile_copy_default(LPCSTR defaultText, LPSTR buffer, DWORD size);
// A list (names each followed by a NUL, the closing NUL not included) cut to
// `buffer` as Windows does.
DWORD profile_copy_list(std::string_view list, LPSTR buffer, DWORD size);

// The integer of a NUL-terminated text, by the rules above.
UINT profile_parsed_integer(const char *text);
// The integer of a value as read into 30 bytes (quotes removed).
ProfileInteger profile_integer(std::string_view value);
