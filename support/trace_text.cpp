// Trace text made safe for a line of its own, and read back.
#include "support/trace_text.h"

#include <stdint.h>
#include <string.h>

#include "base/ascii.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int upperHexValue(char c) { return c >= 'a' && c <= 'f' ? -1 : asciiHexValue(c); }

// Whether `text` begins with "\x" and two upper-case hexadecimal digits.
bool startsWithEscape(const char *text)
{
    return text[0] == '\\' && text[1] == 'x' && upperHexValue(text[2]) >= 0 && upperHexValue(text[3]) >= 0;
}

bool needsEscape(const char *at) { return isControl(static_cast<unsigned char>(*at)) || startsWithEscape(at); }

// Whether any of the eight bytes of `word` may need an escape: a control
// character or a backslash. Every trace line is scanned, eight bytes at a
// time, and almost none has either.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t hasZeroByte(uint64_t word) { return (word - kEachByte) & ~word & kHighBits; }
constexpr bool mayNeedEscape(uint64_t word)
{
    const uint64_t below20 = (word - 0x20 * kEachByte) & ~word & kHighBits; // a byte under 0x20
    return (below20 | hasZeroByte(word ^ (0x7F * kEachByte)) | hasZeroByte(word ^ ('\\' * kEachByte))) != 0;
}

} // namespace

bool traceTextNeedsEscape(const char *text)
{
    if (!text)
        return false;
    const size_t length = strlen(text);
    size_t at = 0;
    for (uint64_t word; at + sizeof word <= length; at += sizeof word) {
        memcpy(&word, text + at, sizeof word);
        if (mayNeedEscape(word))
            break;
    }
    for (; at < length; ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if ((isControl(c) || c == '\\') && needsEscape(text + at))
            return true;
    }
    return false;
}

size_t escapeTraceText(const char *text, char *out, size_t size)
{
    if (!text || size == 0)
        return 0;
    size_t length = 0;
    for (const char *at = text; *at; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (!needsEscape(at)) {
            if (length + 1 >= size)
                break;
            out[length++] = static_cast<char>(c);
            continue;
        }
        if (length + 4 >= size)
            break;
        out[length++] = '\\';
        out[length++] = 'x';
        out[length++] = kHexDigits[c >> 4];
        out[length++] = kHexDigits[c & 0xF];
    }
    out[length] = '\0';
    return length;
}

size_t unescapeTraceText(char *text)
{
    if (!text)
        return 0;
    size_t length = 0;
    for (const char *at = text; *at;) {
        if (startsWithEscape(at)) {
            text[length++] = static_cast<char>(upperHexValue(at[2]) << 4 | upperHexValue(at[3]));
            at += 4;
        } else {
            text[length++] = *at++;
        }
    }
    text[length] = '\0';
    return length;
}
