// How the text of a profile file is decoded: byte-order marks, UTF-8 and
// UTF-16 cut into characters as the system cuts them, and code page 1252.
#include "platform/profile/encoding.h"

#include <string.h>

#include <vector>

#include "platform/profile/bytes.h"

namespace {

struct CodePageRun {
    uint16_t first, last;
    uint8_t byte; // of `first`; first+i gives byte+i
    bool exact;
};

constexpr CodePageRun kCodePage1252[] = {
#include "platform/profile/cp1252.inc"
};

constexpr uint32_t kMalformed = kProfileMalformed;

// Calls `visit(codePoint, offset, length)` for each character of the UTF-8
// `bytes`, cut as the system cuts them (kMalformed for bytes that are none):
//  - a lead byte (C2..DF, E0..EF, F0..F4) with fewer bytes after it than its
//    form needs makes the rest of the text one malformed character;
//  - a lead followed by a byte outside 80..BF is malformed alone; a second
//    byte that its lead refuses (E0 below A0 and F0 below 90: overlong; ED
//    past 9F: a surrogate; F4 past 8F: beyond U+10FFFF) is malformed with it;
//    a later byte outside 80..BF ends a malformed character before it;
//  - any other byte past 7F is malformed alone.
template <typename Visit> void forEachUtf8(std::string_view bytes, Visit &&visit)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            visit(lead, i, 1);
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        uint32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            codePoint = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            codePoint = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            visit(kMalformed, i, 1);
            ++i;
            continue;
        }
        if (bytes.size() - i - 1 < extra) {
            visit(kMalformed, i, bytes.size() - i);
            return;
        }
        size_t taken = 1;
        bool valid = true;
        for (; taken <= extra; ++taken) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + taken]);
            if (next < 0x80 || next > 0xBF) {
                valid = false;
                break;
            }
            if (taken == 1 && (next < low || next > high)) {
                valid = false;
                ++taken;
                break;
            }
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        visit(valid ? codePoint : kMalformed, i, taken);
        i += taken;
    }
}

// The same for UTF-16 (after its mark): a high surrogate before a low one is
// one character; any other unit is a character of its own, a lone surrogate
// too; an odd last byte is the unit of its value.
template <typename Visit> void forEachUtf16(std::string_view bytes, bool bigEndian, Visit &&visit)
{
    auto unitAt = [&](size_t i) -> uint32_t {
        const uint32_t first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                visit(0x10000 + ((unit - 0xD800) << 10 | (next - 0xDC00)), i, 4);
                i += 2;
                continue;
            }
        }
        visit(unit, i, 2);
    }
    if (i < bytes.size())
        visit(static_cast<unsigned char>(bytes[i]), i, 1);
}

// What the modules receive for one character: a malformed one, like a unit
// with no form of its own, is '?'; one past the plane is two UTF-16 units,
// hence two '?'.
struct Received {
    char bytes[2];
    uint8_t length;
    bool exact;
};

Received receivedFor(uint32_t codePoint)
{
    if (codePoint == kMalformed)
        return {{'?', 0}, 1, false};
    if (codePoint > 0xFFFF)
        return {{'?', '?'}, 2, false};
    const CodePageByte converted = profile_code_page_byte(static_cast<uint16_t>(codePoint));
    return {{converted.byte, 0}, 1, converted.exact};
}

} // namespace

void profile_decode(std::string_view raw, ProfileEncoding encoding, std::string &text, std::vector<uint64_t> &inexact)
{
    std::string_view bytes = raw.substr(encoding == ProfileEncoding::utf8 ? 3 : 2);
    // No character gives more bytes than it takes in the file.
    const size_t longest = encoding == ProfileEncoding::utf8 ? bytes.size() : bytes.size() / 2 + 1;
    text.reserve(longest);
    auto visit = [&](uint32_t codePoint, size_t, size_t) {
        const Received received = receivedFor(codePoint);
        if (!received.exact) {
            if (inexact.empty())
                inexact.assign(longest / 64 + 1, 0);
            for (size_t k = 0; k < received.length; ++k) {
                const size_t at = text.size() + k;
                inexact[at >> 6] |= uint64_t{1} << (at & 63);
            }
        }
        text.append(received.bytes, received.length);
    };
    if (encoding == ProfileEncoding::utf8)
        forEachUtf8(bytes, visit);
    else
        forEachUtf16(bytes, encoding == ProfileEncoding::utf16Big, visit);
}

// No character gives more bytes than it takes in the file, and each is
// written once it is read, so the text never overtakes what is still to be
// read.
void profile_decode_utf8_in_place(std::string &bytes, std::vector<uint64_t> &inexact)
{
    const std::string_view source = std::string_view(bytes).substr(3);
    char *const out = bytes.data();
    size_t written = 0;
    forEachUtf8(source, [&](uint32_t codePoint, size_t, size_t) {
        const Received received = receivedFor(codePoint);
        if (!received.exact) {
            if (inexact.empty())
                inexact.assign(source.size() / 64 + 1, 0);
            for (size_t k = 0; k < received.length; ++k)
                inexact[(written + k) >> 6] |= uint64_t{1} << ((written + k) & 63);
        }
        memmove(out + written, received.bytes, received.length);
        written += received.length;
    });
    bytes.resize(written);
}

ProfileEncoding profile_encoding(std::string_view raw)
{
    if (raw.substr(0, 3) == "\xEF\xBB\xBF")
        return ProfileEncoding::utf8;
    if (raw.substr(0, 2) == "\xFF\xFE")
        return ProfileEncoding::utf16Little;
    if (raw.substr(0, 2) == "\xFE\xFF")
        return ProfileEncoding::utf16Big;
    return ProfileEncoding::bytes;
}

std::string profile_decoded(std::string_view raw)
{
    const ProfileEncoding encoding = profile_encoding(raw);
    if (encoding == ProfileEncoding::bytes)
        return std::string(raw);
    std::string text;
    std::vector<uint64_t> inexact;
    profile_decode(raw, encoding, text, inexact);
    return text;
}

void profile_inexact_characters(std::string_view raw, void (*visit)(const ProfileInexactCharacter &, void *),
                                void *context)
{
    const ProfileEncoding encoding = profile_encoding(raw);
    if (encoding == ProfileEncoding::bytes)
        return;
    const size_t mark = encoding == ProfileEncoding::utf8 ? 3 : 2;
    const std::string_view bytes = raw.substr(mark);
    uint32_t line = 1;
    bool afterCr = false;
    auto each = [&](uint32_t codePoint, size_t offset, size_t length) {
        const Received received = receivedFor(codePoint);
        if (!received.exact)
            visit(ProfileInexactCharacter{line, codePoint, bytes.substr(offset, length),
                                          std::string(received.bytes, received.length)},
                  context);
        // LF, CR LF and a lone CR each end one line, as the parse counts them.
        const char first = received.bytes[0];
        if (received.exact && (first == '\r' || (first == '\n' && !afterCr)))
            ++line;
        afterCr = received.exact && first == '\r';
    };
    if (encoding == ProfileEncoding::utf8)
        forEachUtf8(bytes, each);
    else
        forEachUtf16(bytes, encoding == ProfileEncoding::utf16Big, each);
}

CodePageByte profile_code_page_byte(uint16_t unit)
{
    size_t low = 0, high = sizeof kCodePage1252 / sizeof kCodePage1252[0];
    while (low < high) { // the first run that ends at or past `unit`
        const size_t middle = (low + high) / 2;
        if (kCodePage1252[middle].last < unit)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < sizeof kCodePage1252 / sizeof kCodePage1252[0] && kCodePage1252[low].first <= unit) {
        const CodePageRun &run = kCodePage1252[low];
        return {static_cast<char>(run.byte + (unit - run.first)), run.exact};
    }
    return {'?', unit == '?'};
}
