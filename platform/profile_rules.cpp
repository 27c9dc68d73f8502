// The private-profile reading rules of Windows, over a file's bytes.
//
// The copy the reader keeps is the text and an open-addressed index of the
// sections that answer, of 32-bit slots as many as the file's size pays for:
// no record per key line, so that a file of many short lines costs no more
// than twice its size. A section's keys are read from its lines at each
// look-up. The tool's whole parse adds records of every line on top of it.
#include "platform/profile_rules.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "support/ascii.h"

namespace {

// ---- Text helpers -------------------------------------------------------

constexpr bool isBlank(unsigned char c)
{
    return c <= ' ' && (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A);
}

// FNV-1a of the name with ASCII case folded, started from `seed`.
uint64_t foldedHash(std::string_view name, uint64_t seed)
{
    uint64_t h = 14695981039346656037ull ^ (seed * 0x9E3779B97F4A7C15ull);
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ull;
    return h ^ (h >> 29);
}

// An index's slot count: a power of two at least twice the records.
size_t slotCount(size_t records)
{
    size_t slots = 8;
    while (slots < records * 2)
        slots *= 2;
    return slots;
}

// ---- Decoding -----------------------------------------------------------

struct CodePageRun {
    uint16_t first, last;
    uint8_t byte; // of `first`; first+i gives byte+i
    bool exact;
};

constexpr CodePageRun kCodePage1252[] = {
#include "platform/profile_cp1252.inc"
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

// Decodes `bytes` in `encoding` into `text`, and marks in `inexact` (one bit
// a byte of the text, left empty when there is none) every byte that does
// not stand for its character as such.
void decode(std::string_view raw, ProfileEncoding encoding, std::string &text, std::vector<uint64_t> &inexact)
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

// decode for a UTF-8 file, over its own bytes: no character gives more
// bytes than it takes in the file, and each is written once it is read, so
// the text never overtakes what is still to be read.
void decodeUtf8InPlace(std::string &bytes, std::vector<uint64_t> &inexact)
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

// Which bytes of a file's text are inexact (see decode): the system parses
// the text before it converts it, so such a byte is never a blank, '=', '[',
// ']', ';', a quote, a digit or a sign, and a name that holds one matches no
// caller's name.
struct Inexact {
    const char *base = nullptr;
    const uint64_t *bits = nullptr; // null: every byte is exact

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

std::string_view trimmed(std::string_view text, const Inexact &inexact = {})
{
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.front())) && !inexact.at(&text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back())) && !inexact.at(&text.back()))
        text.remove_suffix(1);
    return text;
}

// ---- Lines --------------------------------------------------------------

Inexact inexactOf(const std::string &text, const std::vector<uint64_t> &bits)
{
    return {text.data(), bits.empty() ? nullptr : bits.data()};
}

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

// The system reads a number before it converts the text: the number ends at
// the first inexact byte.
ProfileInteger integerOf(std::string_view value, const Inexact &inexact)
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

} // namespace

// ---- Single values ------------------------------------------------------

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
    decode(raw, encoding, text, inexact);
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

DWORD profile_copy_value(std::string_view value, LPSTR buffer, DWORD size)
{
    return copied(answered(value, Inexact{}, size), buffer);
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

ProfileInteger profile_integer(std::string_view value) { return integerOf(value, Inexact{}); }

// ---- The kept copy ------------------------------------------------------

namespace {

// A hash of the name with ASCII case folded, a word at a time: bit 5 of every
// byte is set, which folds letters (and a few other pairs, told apart by the
// comparison that follows).
uint64_t nameHash(std::string_view name)
{
    constexpr uint64_t kFold = 0x2020202020202020ull;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        memcpy(&word, name.data() + i, 8);
        h = (h ^ (word | kFold)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (i < name.size()) {
        uint64_t word = 0;
        memcpy(&word, name.data() + i, name.size() - i);
        h = (h ^ (word | kFold)) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 32);
}

// The first slot of a hash among `slots` (not a power of two: the index takes
// as many as the file's size pays for).
size_t firstSlot(uint64_t hash, size_t slots)
{
    return static_cast<size_t>((static_cast<unsigned __int128>(hash) * slots) >> 64);
}

} // namespace

ProfileText::~ProfileText() = default;

std::unique_ptr<ProfileText> ProfileText::parse(std::string bytes) noexcept
{
    try {
        std::unique_ptr<ProfileText> file(new ProfileText);
        const size_t fileSize = bytes.size();
        file->encoding_ = profile_encoding(bytes);
        if (file->encoding_ == ProfileEncoding::bytes) {
            file->text_ = std::move(bytes);
        } else if (file->encoding_ == ProfileEncoding::utf8) {
            decodeUtf8InPlace(bytes, file->inexact_);
            file->text_ = std::move(bytes);
        } else {
            decode(bytes, file->encoding_, file->text_, file->inexact_);
            std::string().swap(bytes);
        }
        if (file->text_.size() >= UINT32_MAX)
            return nullptr;
        file->index(fileSize);
        return file;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<ProfileText> ProfileText::empty() noexcept { return parse(std::string()); }

bool ProfileText::inexact(std::string_view part) const { return inexactOf(text_, inexact_).any(part); }

namespace {

// The bytes that stop the scan of a line: its end, '=' and NUL.
constexpr struct LineStops {
    bool at[256] = {};
    constexpr LineStops()
    {
        at[static_cast<unsigned char>('\n')] = at[static_cast<unsigned char>('\r')] = true;
        at[static_cast<unsigned char>('=')] = at[0] = true;
    }
} kLineStops;

} // namespace

// One pass over the line finds its end, its first '=' and its first NUL; the
// rest is trimming, as the rules say: the line, then a name or a value, each
// cut at its first NUL. No inexact byte is a CR or an LF: no character has
// them as neighbours.
ProfileLineKind ProfileText::lineAt(uint32_t offset, ProfileKeyLine &key, uint32_t &next) const
{
    const char *text = text_.data();
    const size_t size = text_.size();
    const Inexact inexact = inexactOf(text_, inexact_);
    auto blankAt = [&](size_t i) { return isBlank(static_cast<unsigned char>(text[i])) && !inexact.at(text + i); };

    size_t start = offset;
    while (start < size && blankAt(start))
        ++start;
    size_t end = start, equals = std::string_view::npos, nul = std::string_view::npos;
    for (;; ++end) {
        while (end < size && !kLineStops.at[static_cast<unsigned char>(text[end])])
            ++end;
        if (end >= size || text[end] == '\n' || text[end] == '\r')
            break;
        if (text[end] == '=') {
            if (equals == std::string_view::npos && !inexact.at(text + end))
                equals = end;
        } else if (nul == std::string_view::npos) {
            nul = end;
        }
    }
    // CR LF ends one line: the empty piece between them holds nothing.
    next = static_cast<uint32_t>(end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1));
    if (next > size)
        next = static_cast<uint32_t>(size);
    size_t stop = end;
    while (stop > start && blankAt(stop - 1))
        --stop;
    if (stop == start)
        return ProfileLineKind::blank;
    auto cut = [&](size_t from, size_t to) { return nul >= from && nul < to ? nul : to; };

    if (text[start] == '[' && !inexact.at(text + start)) {
        // The name runs to the line's last ']'.
        size_t close = stop;
        while (close > start + 1 && !(text[close - 1] == ']' && !inexact.at(text + close - 1)))
            --close;
        if (close <= start + 1)
            return ProfileLineKind::ignored;
        size_t first = start + 1, last = close - 1;
        while (first < last && blankAt(first))
            ++first;
        while (last > first && blankAt(last - 1))
            --last;
        last = cut(first, last);
        key = ProfileKeyLine{static_cast<uint32_t>(first),
                             static_cast<uint32_t>(last - first),
                             0,
                             0,
                             0,
                             false,
                             false,
                             !inexact.any(std::string_view(text + first, last - first))};
        return ProfileLineKind::section;
    }
    size_t nameEnd;
    if (equals == std::string_view::npos) {
        nameEnd = cut(start, stop);
        key.valueOffset = static_cast<uint32_t>(stop);
        key.rawValueLength = key.valueLength = 0;
        key.hasValue = false;
    } else {
        nameEnd = equals;
        while (nameEnd > start && blankAt(nameEnd - 1))
            --nameEnd;
        nameEnd = cut(start, nameEnd);
        size_t value = equals + 1;
        while (value < stop && blankAt(value))
            ++value;
        key.valueOffset = static_cast<uint32_t>(value);
        key.rawValueLength = static_cast<uint32_t>(stop - value);
        // The line's first NUL may lie in its name: then look again.
        size_t valueEnd = stop;
        if (nul != std::string_view::npos && nul < equals) {
            const void *found = memchr(text + value, '\0', stop - value);
            if (found)
                valueEnd = static_cast<size_t>(static_cast<const char *>(found) - text);
        } else {
            valueEnd = cut(value, stop);
        }
        key.valueLength = static_cast<uint32_t>(valueEnd - value);
        key.hasValue = true;
    }
    key.nameOffset = static_cast<uint32_t>(start);
    key.nameLength = static_cast<uint32_t>(nameEnd - start);
    key.dropped = false;
    key.mayAnswer = !inexact.any(std::string_view(text + start, nameEnd - start));
    return ProfileLineKind::key;
}

template <typename VisitKey, typename VisitIgnored>
uint32_t ProfileText::forEachKey(uint32_t keysBegin, uint32_t &line, VisitKey &&visit,
                                 VisitIgnored &&visitIgnored) const
{
    const size_t size = text_.size();
    bool any = false, previousEmpty = false;
    for (uint32_t offset = keysBegin; offset < size; ++line) {
        ProfileKeyLine key;
        uint32_t next;
        switch (lineAt(offset, key, next)) {
        case ProfileLineKind::section:
            return offset;
        case ProfileLineKind::ignored:
            visitIgnored(line);
            break;
        case ProfileLineKind::key:
            // An empty name right after another is forgotten.
            key.dropped = key.nameLength == 0 && any && previousEmpty;
            key.mayAnswer = key.mayAnswer && !key.dropped;
            any = true;
            previousEmpty = key.nameLength == 0;
            if (!visit(key, line))
                return offset;
            break;
        case ProfileLineKind::blank:
            break;
        }
        offset = next;
    }
    return static_cast<uint32_t>(size);
}

namespace {

// A section of up to this many keys is marked by comparing them in place;
// a larger one through a table of markingSlots entries.
constexpr size_t kMarkedInPlace = 16;
// What the Linux reader keeps of a file beside its parse.
constexpr size_t kReaderAllowance = 1024;

size_t markingSlots(size_t keys)
{
    size_t slots = 32;
    while (slots < keys * 2)
        slots *= 2;
    return slots;
}

} // namespace

void ProfileText::index(size_t fileSize)
{
    const size_t size = text_.size();
    // The sections that may answer (a name without an inexact byte), and
    // whether every key and section line fits a record.
    size_t named = 0, recorded = 0, keys = 0, mostKeys = 0;
    bool recordable = true;
    for (uint32_t offset = 0, next; offset < size; offset = next) {
        ProfileKeyLine line;
        const ProfileLineKind kind = lineAt(offset, line, next);
        if (kind == ProfileLineKind::section) {
            named += line.nameLength > 0 && line.mayAnswer;
            recordable = recordable && line.nameLength <= UINT8_MAX && next - line.nameOffset <= UINT16_MAX;
            ++recorded;
            keys = 0;
        } else if (kind == ProfileLineKind::key) {
            recordable = recordable && line.nameLength <= UINT8_MAX &&
                         line.valueOffset - line.nameOffset <= UINT16_MAX && line.rawValueLength <= UINT16_MAX;
            ++recorded;
            mostKeys = ++keys > mostKeys ? keys : mostKeys;
        }
    }
    // Twice the sections when the file's size pays for it, fewer slots (and
    // longer probes) in a file made of little else than section lines; the
    // fixed allowance is for a file too small to pay for two. The records
    // come after, when what is left pays for them.
    // Twice the file is the peak of a whole read, what the reader keeps of the
    // file beside it (its path, its status) included.
    const size_t spent = sizeof *this + text_.capacity() + inexact_.capacity() * sizeof(uint64_t);
    const size_t allowed = 2 * fileSize > 2 * kReaderAllowance ? 2 * fileSize - kReaderAllowance : 2 * fileSize;
    const size_t affordable = allowed > spent ? (allowed - spent) / sizeof(uint32_t) : 0;
    size_t slots = named * 2 < affordable ? named * 2 : affordable;
    if (named > 0 && slots < 2)
        slots = 2;
    if (named > 0)
        sections_.assign(slots, 0);
    const size_t left = allowed > spent + slots * sizeof(uint32_t) ? allowed - spent - slots * sizeof(uint32_t) : 0;
    // With records, the keys of the largest section pass through a table of
    // their own while its answering keys are marked (see markAnswering).
    const size_t marking = mostKeys > kMarkedInPlace ? markingSlots(mostKeys) * sizeof(uint32_t) : 0;
    if (recordable && recorded * sizeof(ProfileLineRecord) + marking <= left)
        lines_.reserve(recorded);

    size_t inserted = 0, sectionKeys = 0;
    bool previousEmpty = false, keyBefore = false;
    std::vector<uint32_t> scratch;
    if (lines_.capacity() > 0 && marking > 0)
        scratch.reserve(marking / sizeof(uint32_t)); // once, at its largest
    for (uint32_t offset = 0, next; offset < size; offset = next) {
        ProfileKeyLine line;
        const ProfileLineKind kind = lineAt(offset, line, next);
        if (kind == ProfileLineKind::key && lines_.capacity() > 0) {
            // An empty name right after another is forgotten (see forEachKey).
            const bool dropped = line.nameLength == 0 && keyBefore && previousEmpty;
            keyBefore = true;
            previousEmpty = line.nameLength == 0;
            lines_.push_back(ProfileLineRecord{
                line.nameOffset, static_cast<uint16_t>(line.valueOffset - line.nameOffset),
                static_cast<uint16_t>(line.valueLength), static_cast<uint16_t>(line.rawValueLength),
                static_cast<uint8_t>(line.nameLength),
                static_cast<uint8_t>((line.hasValue ? ProfileLineRecord::kHasValue : 0) |
                                     (line.mayAnswer && !dropped ? ProfileLineRecord::kMayAnswer : 0))});
        }
        if (kind != ProfileLineKind::section)
            continue;
        if (lines_.capacity() > 0)
            markAnswering(sectionKeys, scratch);
        keyBefore = previousEmpty = false;
        bool first = false;
        if (line.nameLength > 0 && line.mayAnswer) {
            if (inserted + 1 >= sections_.size()) {
                // Only a file of one-character section names gets here: grow.
                std::vector<uint32_t> grown(sections_.size() + sections_.size() / 2 + 2, 0);
                for (uint32_t slot : sections_) {
                    if (slot == 0)
                        continue;
                    ProfileKeyLine header;
                    uint32_t after;
                    lineAt(slot - 1, header, after);
                    insert(grown, slot - 1, std::string_view(text_).substr(header.nameOffset, header.nameLength));
                }
                sections_.swap(grown);
            }
            first = insert(sections_, offset, std::string_view(text_).substr(line.nameOffset, line.nameLength));
            inserted += first;
        }
        if (lines_.capacity() > 0)
            lines_.push_back(ProfileLineRecord{
                line.nameOffset, static_cast<uint16_t>(next - line.nameOffset), 0, 0,
                static_cast<uint8_t>(line.nameLength),
                static_cast<uint8_t>(ProfileLineRecord::kSection | (first ? ProfileLineRecord::kAnswers : 0))});
        sectionKeys = lines_.size();
    }
    if (lines_.capacity() > 0)
        markAnswering(sectionKeys, scratch);
}

// Flags the key records from `from` to the last as answering when they are
// the first that may answer of their folded name: what findKey finds.
void ProfileText::markAnswering(size_t from, std::vector<uint32_t> &scratch)
{
    const std::string_view text(text_);
    auto nameOf = [&](const ProfileLineRecord &r) { return text.substr(r.nameOffset, r.nameLength); };
    const size_t count = lines_.size() - from;
    if (count <= kMarkedInPlace) {
        for (size_t i = from; i < lines_.size(); ++i) {
            ProfileLineRecord &key = lines_[i];
            if (!(key.flags & ProfileLineRecord::kMayAnswer))
                continue;
            bool first = true;
            for (size_t j = from; j < i && first; ++j)
                first = !(lines_[j].flags & ProfileLineRecord::kMayAnswer) ||
                        !equalsIgnoringAsciiCase(nameOf(lines_[j]), nameOf(key));
            if (first)
                key.flags |= ProfileLineRecord::kAnswers;
        }
        return;
    }
    const size_t slots = markingSlots(count);
    scratch.assign(slots, 0);
    for (size_t i = from; i < lines_.size(); ++i) {
        ProfileLineRecord &key = lines_[i];
        if (!(key.flags & ProfileLineRecord::kMayAnswer))
            continue;
        for (size_t slot = nameHash(nameOf(key)) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            if (scratch[slot] == 0) {
                scratch[slot] = static_cast<uint32_t>(i - from + 1);
                key.flags |= ProfileLineRecord::kAnswers;
                break;
            }
            if (equalsIgnoringAsciiCase(nameOf(lines_[from + scratch[slot] - 1]), nameOf(key)))
                break;
        }
    }
}

size_t ProfileText::recordAfter(uint32_t nameOffset) const
{
    auto at = std::lower_bound(lines_.begin(), lines_.end(), nameOffset,
                               [](const ProfileLineRecord &r, uint32_t offset) { return r.nameOffset < offset; });
    return static_cast<size_t>(at - lines_.begin()) + 1;
}

// Records the section whose line starts at `lineStart` unless one of its
// name is there already: true when it is recorded.
bool ProfileText::insert(std::vector<uint32_t> &slots, uint32_t lineStart, std::string_view name) const
{
    for (size_t slot = firstSlot(nameHash(name), slots.size());; slot = slot + 1 == slots.size() ? 0 : slot + 1) {
        if (slots[slot] == 0) {
            slots[slot] = lineStart + 1;
            return true;
        }
        ProfileKeyLine held;
        uint32_t after;
        lineAt(slots[slot] - 1, held, after);
        if (equalsIgnoringAsciiCase(std::string_view(text_).substr(held.nameOffset, held.nameLength), name))
            return false;
    }
}

bool ProfileText::findSectionNamed(std::string_view wanted, ProfileSectionAt &found) const
{
    if (wanted.empty()) {
        found = ProfileSectionAt{0, 0, 0};
        return true;
    }
    if (sections_.empty())
        return false;
    const size_t slots = sections_.size();
    for (size_t slot = firstSlot(nameHash(wanted), slots); sections_[slot] != 0;
         slot = slot + 1 == slots ? 0 : slot + 1) {
        ProfileKeyLine held;
        uint32_t after;
        lineAt(sections_[slot] - 1, held, after);
        if (equalsIgnoringAsciiCase(std::string_view(text_).substr(held.nameOffset, held.nameLength), wanted)) {
            found = ProfileSectionAt{held.nameOffset, held.nameLength, after};
            return true;
        }
    }
    return false;
}

bool ProfileText::findSection(std::string_view wanted, ProfileSectionAt &found) const
{
    return findSectionNamed(trimmed(wanted), found);
}

bool ProfileText::findKey(const ProfileSectionAt &section, std::string_view wanted, ProfileKeyLine &found) const
{
    wanted = trimmed(wanted);
    const std::string_view text(text_);
    bool any = false;
    uint32_t line = 0;
    forEachKey(
        section.keysBegin, line,
        [&](const ProfileKeyLine &key, uint32_t) {
            if (!key.mayAnswer || !equalsIgnoringAsciiCase(text.substr(key.nameOffset, key.nameLength), wanted))
                return true;
            found = key;
            any = true;
            return false;
        },
        [](uint32_t) {});
    return any;
}

namespace {

// Copies a list of names (each followed by a NUL) into `buffer` as
// profile_copy_list would copy it whole, without making it first.
template <typename Names> DWORD copyNames(Names &&forEachName, LPSTR buffer, DWORD size)
{
    size_t total = 0;
    forEachName([&](std::string_view name) { total += name.size() + 1; });
    const size_t kept = total + 1 <= size ? total : size >= 2 ? size - 2 : 0;
    size_t used = 0;
    forEachName([&](std::string_view name) {
        for (size_t i = 0; i <= name.size() && used < kept; ++i)
            buffer[used++] = i < name.size() ? name[i] : '\0';
    });
    buffer[kept] = '\0';
    return static_cast<DWORD>(kept);
}

} // namespace

DWORD ProfileText::answerString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size) const
{
    const std::string_view text(text_);
    if (!section)
        return copyNames(
            [&](auto &&visit) {
                for (uint32_t offset = 0, next; offset < text.size(); offset = next) {
                    ProfileKeyLine line;
                    if (lineAt(offset, line, next) == ProfileLineKind::section && line.nameLength > 0)
                        visit(text.substr(line.nameOffset, line.nameLength));
                }
            },
            buffer, size);
    ProfileSectionAt found;
    if (findSection(section, found)) {
        if (!key) {
            const Inexact inexact = inexactOf(text_, inexact_);
            auto forEachKeyName = [&](auto &&visit) {
                uint32_t line = 0;
                forEachKey(
                    found.keysBegin, line,
                    [&](const ProfileKeyLine &entry, uint32_t) {
                        const std::string_view keyName = text.substr(entry.nameOffset, entry.nameLength);
                        if (!entry.dropped && entry.hasValue && (keyName.empty() || !inexact.is(keyName.data(), ';')))
                            visit(keyName);
                        return true;
                    },
                    [](uint32_t) {});
            };
            size_t listed = 0;
            forEachKeyName([&](std::string_view) { ++listed; });
            if (listed > 0)
                return copyNames(forEachKeyName, buffer, size);
        } else if (ProfileKeyLine entry; findKey(found, key, entry) && entry.hasValue) {
            return copyValue(entry, buffer, size);
        }
    }
    return profile_copy_default(defaultText, buffer, size);
}

UINT ProfileText::answerInt(LPCSTR section, LPCSTR key, INT defaultValue) const
{
    if (section && key) {
        ProfileSectionAt found;
        ProfileKeyLine entry;
        if (!findSection(section, found) || !findKey(found, key, entry))
            return static_cast<UINT>(defaultValue);
        const ProfileInteger read = integer(entry);
        return read.empty ? static_cast<UINT>(defaultValue) : read.value;
    }
    char text[30];
    if (answerString(section, key, "", text, sizeof text) == 0)
        return static_cast<UINT>(defaultValue);
    return profile_parsed_integer(text);
}

DWORD ProfileText::copyValue(const ProfileKeyLine &key, LPSTR buffer, DWORD size) const
{
    const std::string_view value = std::string_view(text_).substr(key.valueOffset, key.valueLength);
    return copied(answered(value, inexactOf(text_, inexact_), size), buffer);
}

ProfileInteger ProfileText::integer(const ProfileKeyLine &key) const
{
    if (!key.hasValue)
        return {true, 0};
    const std::string_view value = std::string_view(text_).substr(key.valueOffset, key.valueLength);
    // Most values a load reads as numbers are a few decimal digits, which
    // the rules read as such.
    if (inexact_.empty() && !value.empty() && value.size() <= 9) {
        UINT number = 0;
        size_t i = 0;
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
            number = number * 10 + static_cast<UINT>(value[i] - '0');
        if (i == value.size())
            return {false, number};
    }
    return integerOf(value, inexactOf(text_, inexact_));
}

size_t ProfileText::footprint() const
{
    return sizeof *this + text_.capacity() + inexact_.capacity() * sizeof(uint64_t) +
           sections_.capacity() * sizeof(uint32_t) + lines_.capacity() * sizeof(ProfileLineRecord);
}

// ---- The whole parse ----------------------------------------------------

ProfileFile::~ProfileFile() = default;

std::unique_ptr<ProfileFile> ProfileFile::parse(std::string bytes) noexcept
{
    try {
        std::unique_ptr<ProfileFile> file(new ProfileFile);
        file->text_ = ProfileText::parse(std::move(bytes));
        if (!file->text_)
            return nullptr;
        file->build();
        return file;
    } catch (...) {
        return nullptr;
    }
}

void ProfileFile::build()
{
    const ProfileText &kept = *text_;
    const std::string_view text = kept.text();
    uint32_t line = 1;
    auto visitKey = [&](const ProfileKeyLine &k, uint32_t number) {
        keys_.push_back(ProfileKey{number, k.nameOffset, k.nameLength, k.valueOffset, k.rawValueLength, k.valueLength,
                                   static_cast<uint32_t>(sections_.size() - 1), k.hasValue, false, k.dropped});
        ++sections_.back().keyCount;
        return true;
    };
    auto visitIgnored = [&](uint32_t number) { ignoredLines_.push_back(number); };

    sections_.push_back(ProfileSection{0, 0, 0, 0, 0, 0, true});
    uint32_t offset = kept.forEachKey(0, line, visitKey, visitIgnored);
    while (offset < text.size()) {
        ProfileKeyLine header;
        uint32_t next;
        kept.lineAt(offset, header, next);
        // The first section of each name answers; a name with an inexact
        // byte never does.
        ProfileSectionAt first;
        const bool answers = header.nameLength > 0 && header.mayAnswer &&
                             kept.findSectionNamed(text.substr(header.nameOffset, header.nameLength), first) &&
                             first.nameOffset == header.nameOffset;
        sections_.push_back(ProfileSection{line, header.nameOffset, header.nameLength,
                                           static_cast<uint32_t>(keys_.size()), 0, next, answers});
        ++line;
        offset = kept.forEachKey(next, line, visitKey, visitIgnored);
    }

    // The first key of each name that may answer, in its section.
    keyIndex_.assign(slotCount(keys_.size()), 0);
    const size_t keyMask = keyIndex_.size() - 1;
    for (size_t i = 0; i < keys_.size(); ++i) {
        ProfileKey &key = keys_[i];
        std::string_view wanted = name(key);
        if (key.dropped || kept.inexact(wanted))
            continue;
        for (size_t slot = foldedHash(wanted, key.section + 1) & keyMask;; slot = (slot + 1) & keyMask) {
            if (keyIndex_[slot] == 0) {
                keyIndex_[slot] = static_cast<uint32_t>(i + 1);
                key.answers = true;
                break;
            }
            const ProfileKey &held = keys_[keyIndex_[slot] - 1];
            if (held.section == key.section && equalsIgnoringAsciiCase(name(held), wanted))
                break;
        }
    }
}

const ProfileSection *ProfileFile::findSection(std::string_view wanted) const
{
    ProfileSectionAt found;
    if (!text_->findSection(wanted, found))
        return nullptr;
    if (found.keysBegin == 0)
        return &sections_[0];
    auto at = std::lower_bound(sections_.begin() + 1, sections_.end(), found.nameOffset,
                               [](const ProfileSection &s, uint32_t offset) { return s.nameOffset < offset; });
    return at != sections_.end() && at->nameOffset == found.nameOffset ? &*at : nullptr;
}

const ProfileKey *ProfileFile::findKey(const ProfileSection &section, std::string_view wanted) const
{
    wanted = trimmed(wanted);
    const uint32_t sectionNumber = static_cast<uint32_t>(&section - sections_.data());
    const size_t mask = keyIndex_.size() - 1;
    for (size_t slot = foldedHash(wanted, sectionNumber + 1) & mask; keyIndex_[slot] != 0; slot = (slot + 1) & mask) {
        const ProfileKey &key = keys_[keyIndex_[slot] - 1];
        if (key.section == sectionNumber && equalsIgnoringAsciiCase(name(key), wanted))
            return &key;
    }
    return nullptr;
}

DWORD ProfileFile::copyValue(const ProfileKey &key, LPSTR buffer, DWORD size) const
{
    ProfileKeyLine line{key.nameOffset,  key.nameLength, key.valueOffset, key.rawValueLength,
                        key.valueLength, key.hasValue,   key.dropped,     key.answers};
    return text_->copyValue(line, buffer, size);
}

size_t ProfileFile::footprint() const
{
    return sizeof *this + text_->footprint() + sections_.capacity() * sizeof(ProfileSection) +
           keys_.capacity() * sizeof(ProfileKey) + ignoredLines_.capacity() * sizeof(uint32_t) +
           keyIndex_.capacity() * sizeof(uint32_t);
}
