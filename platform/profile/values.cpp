// The private-profile rules on single values: quotes, cuts and numbers.
#include "platform/profile/values.h"

#include <string.h>

#include "platform/profile/bytes.h"

namespace {

// The part of `value` that a read into `size` bytes (at least 1) gives:
// quotes that stand for themselves removed, cut to size-1.
std::string_view answered(std::string_view value, const Inexact &inexact, DWORD size)
{
    const size_t limit = size - 1;
    if (value.size() >= 2 && (inexact.is(&value.front(), '"') || inexact.is(&value.front(), '\'')) &&
        inexact.is(&value.back(), value.front())) {
        value = value.substr(1, value.size() - 2);
        // Windows (as Wine provides it) loses one more character when the
        // unquoted value would exactly fill the buffer.
        if (!value.empty() && value.size() == limit)
            value.remove_suffix(1);
    }
    return value.substr(0, limit);
}

DWORD copied(std::string_view part, LPSTR buffer)
{
    memcpy(buffer, part.data(), part.size());
    buffer[part.size()] = '\0';
    return static_cast<DWORD>(part.size());
}

} // namespace

// The system reads a number before it converts the text: the number ends at
// the first inexact byte.
ProfileInteger profile_file_integer(std::string_view value, const Inexact &inexact)
{
    char text[30];
    const std::string_view part = answered(value, inexact, sizeof text);
    if (part.empty())
        return {true, 0};
    size_t length = 0;
    while (length < part.size() && !inexact.at(&part[length])) {
        text[length] = part[length];
        ++length;
    }
    text[length] = '\0';
    return {false, profile_parsed_integer(text)};
}

DWORD profile_copy_file_value(std::string_view value, const Inexact &inexact, LPSTR buffer, DWORD size)
{
    return copied(answered(value, inexact, size), buffer);
}

DWORD profile_copy_value(std::string_view value, LPSTR buffer, DWORD size)
{
    return profile_copy_file_value(value, Inexact{}, buffer, size);
}

DWORD profile_copy_default(LPCSTR defaultText, LPSTR buffer, DWORD size)
{
    std::string_view text = defaultText ? defaultText : "";
    while (text.size() > 1 && text.back() == ' ')
        text.remove_suffix(1);
    return profile_copy_value(text, buffer, size);
}

DWORD profile_copy_list(std::string_view list, LPSTR buffer, DWORD size)
{
    if (list.size() + 1 <= size) {
        memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    size_t kept = size >= 2 ? size - 2 : 0;
    memcpy(buffer, list.data(), kept);
    buffer[kept] = '\0';
    return static_cast<DWORD>(kept);
}

UINT profile_parsed_integer(const char *text)
{
    auto p = reinterpret_cast<const unsigned char *>(text);
    while (*p && *p <= 0x20)
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint32_t base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
        p += 2;
    }
    uint32_t value = 0;
    for (;; ++p) {
        uint32_t digit = *p >= '0' && *p <= '9'   ? *p - '0'
                         : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                         : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                                  : 99;
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

ProfileInteger profile_integer(std::string_view value) { return profile_file_integer(value, Inexact{}); }
