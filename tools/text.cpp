// Windows-1252 to UTF-8.
#include "tools/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Code points of 0x80 to 0x9F in Windows-1252; 0 for the five unassigned bytes,
// which are kept as the C1 control of the same value.
constexpr std::array<uint16_t, 32> kHighControls{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Walks from lead byte to lead byte and checks that each is followed by its number of continuation
// bytes. An empty text passes. 0xC0 and 0xC1 are refused as leads, since they could only begin an
// overlong form.
bool isUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t extra;
        if (lead < 0x80) {
            extra = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // `text.size() - at` counts the lead byte as well, so a complete sequence has `extra`
        // below it. A text ending in E2 82 has extra 2 and 2 bytes left, and is refused here
        // before the loop could read past the end.
        if (extra >= text.size() - at)
            return extra == 0;
        for (size_t i = 1; i <= extra; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        }
        at += extra + 1;
    }
    return true;
}

// Writes one to three bytes, which is enough for the callers: their code points are single bytes
// or entries of kHighControls, all below 0x10000. 0x20AC becomes E2 82 AC.
void append(std::string &out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

std::string toUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        uint32_t codePoint = byte;
        // An unassigned byte keeps its own value as code point: 0x81 comes out as C2 81.
        if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0)
            codePoint = kHighControls[byte - 0x80];
        append(out, codePoint);
    }
    return out;
}

std::string windows1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The value 3 stands for four-byte leads and for bytes that cannot lead at all. Neither
        // can yield a character of the code page, so `whole` is false for both.
        const size_t extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : 3;
        // The shifted mask keeps the payload bits of the lead: 0x1F for a two-byte sequence, 0x0F
        // for a three-byte one.
        uint32_t codePoint = extra == 0 ? lead : lead & (0x3F >> extra);
        bool whole = extra < 3 && extra < utf8.size() - at;
        for (size_t i = 1; whole && i <= extra; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            whole = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Only one byte is skipped, so reading resumes right behind it and an ASCII letter after a
        // broken sequence is kept.
        if (!whole) {
            out += '?';
            ++at;
            continue;
        }
        at += extra + 1;
        // The position in the table gives the byte back: U+20AC at index 0 is 0x80, U+0178 at
        // index 31 is 0x9F. Code points 0x80 to 0x9F become '?', so the controls that toUtf8()
        // keeps do not survive the way back.
        const auto high = std::find(kHighControls.begin(), kHighControls.end(), codePoint);
        if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
            out += static_cast<char>(codePoint);
        else if (codePoint > 0x9F && high != kHighControls.end())
            out += static_cast<char>(0x80 + (high - kHighControls.begin()));
        else
            out += '?';
    }
    return out;
}

std::string toUtf8Shown(std::string_view text)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unassigned = byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] == 0;
        // Unassigned bytes leave the loop turn here, which is why the table lookup below needs no
        // test for 0, unlike the one in toUtf8().
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F || unassigned) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            continue;
        }
        uint32_t codePoint = byte;
        if (byte >= 0x80 && byte <= 0x9F)
            codePoint = kHighControls[byte - 0x80];
        append(out, codePoint);
    }
    return out;
}

std::string hostText(std::string_view text) { return isUtf8(text) ? std::string(text) : toUtf8(text); }

bool holdsUtf8Letters(std::string_view text)
{
    // Pure ASCII is valid UTF-8 too, so validity alone would not tell whether the text holds such
    // letters.
    const bool high =
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return high && isUtf8(text);
}
