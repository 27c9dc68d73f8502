// What a byte of a file's text is to the private-profile rules, for the units
// of those rules only: a blank, whether it stands for its character as such,
// and the value rules that depend on it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/encoding.h"
#include "platform/profile/values.h"
#include "platform/win32.h"

// Space, tab, VT, FF and Ctrl-Z.
constexpr bool profile_is_blank(unsigned char c)
{
    return c <= ' ' && (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A);
}

// Which bytes of a file's text are inexact (a neighbour or '?' put in place
// of a character of a file with a byte-order mark): the system parses the
// text before it converts it, so such a byte is never a blank, '=', '[', ']',
// ';', a quote, a digit or a sign, and a name that holds one matches no
// caller's name. One bit a byte of the text.
struct Inexact {
    const char *base = nullptr;
    const uint64_t *bits = nullptr; // null: every byte is exact

    static Inexact of(std::string_view text, const std::vector<uint64_t> &bits)
    {
        return {text.data(), bits.empty() ? nullptr : bits.data()};
    }
    bool at(const char *p) const
    {
        if (!bits)
            return false;
        const size_t i = static_cast<size_t>(p - base);
        return (bits[i >> 6] >> (i & 63)) & 1;
    }
    bool any(std::string_view part) const
    {
        if (bits)
            for (const char &c : part)
                if (at(&c))
                    return true;
        return false;
    }
    // `c` at `p`, standing for itself.
    bool is(const char *p, char c) const { return *p == c && !at(p); }
};

// `text` without the blanks that stand for themselves at either end.
inline std::string_view profile_trimmed(std::string_view text, const Inexact &inexact = {})
{
    while (!text.empty() && profile_is_blank(static_cast<unsigned char>(text.front())) && !inexact.at(&text.front()))
        text.remove_prefix(1);
    while (!text.empty() && profile_is_blank(static_cast<unsigned char>(text.back())) && !inexact.at(&text.back()))
        text.remove_suffix(1);
    return text;
}

// A file's `value` read into `buffer` of `size` bytes (at least 1) as
// profile_copy_value reads it, quotes that stand for themselves removed.
DWORD profile_copy_file_value(std::string_view value, const Inexact &inexact, LPSTR buffer, DWORD size);
// A file's `value` read as an integer; the number ends at its first inexact
// byte.
ProfileInteger profile_file_integer(std::string_view value, const Inexact &inexact);

// Decodes the file `raw` (whose byte-order mark says `encoding`, not bytes)
// into `text`, and marks in `inexact` (left empty when there is none) every
// byte of it that is inexact. May throw std::bad_alloc.
void profile_decode(std::string_view raw, ProfileEncoding encoding, std::string &text, std::vector<uint64_t> &inexact);
// profile_decode for a UTF-8 file, over its own bytes: `bytes` (the whole
// file, its mark included) becomes its text.
void profile_decode_utf8_in_place(std::string &bytes, std::vector<uint64_t> &inexact);
