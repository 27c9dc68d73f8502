// The private-profile reading rules of Windows, over a file's bytes.
//
// A parsed file is its text and two arrays of fixed-size records (offsets
// into the text), sized exactly by a first pass over the lines, and two
// open-addressed indexes of 32-bit slots: a file of many short lines costs a
// small multiple of its size, never a string per name.
#include "platform/profile_rules.h"

#include <string.h>

#include <new>

#include "support/ascii.h"

namespace {

// ---- Text helpers -------------------------------------------------------

constexpr bool isBlank(unsigned char c)
{
    return c <= ' ' && (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A);
}

std::string_view beforeNul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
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

// Calls `visit(line, number, offset)` for every non-blank line of `text`,
// trimmed, with its 1-based number and the offset of its first byte.
// No inexact byte is a CR or an LF: no character has them as neighbours.
template <typename Visit> void forEachLine(std::string_view text, const Inexact &inexact, Visit &&visit)
{
    size_t position = 0;
    uint32_t number = 1;
    const size_t size = text.size();
    while (position < size) {
        size_t end = position;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        std::string_view line = trimmed(text.substr(position, end - position), inexact);
        if (!line.empty())
            visit(line, number, static_cast<size_t>(line.data() - text.data()));
        // CR LF ends one line: the empty piece between them holds nothing.
        position = end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++number;
    }
}

// A section line's name, or false when the line is ignored.
bool sectionName(std::string_view line, const Inexact &inexact, std::string_view &name)
{
    size_t close = line.size();
    while (close > 1 && !inexact.is(&line[close - 1], ']'))
        --close;
    if (close <= 1)
        return false;
    name = beforeNul(trimmed(line.substr(1, close - 2), inexact));
    return true;
}

// The first '=' of a key line that stands for itself.
size_t equalsOf(std::string_view line, const Inexact &inexact)
{
    for (size_t equals = line.find('='); equals != std::string_view::npos; equals = line.find('=', equals + 1))
        if (!inexact.at(&line[equals]))
            return equals;
    return std::string_view::npos;
}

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

// ---- The parsed file ----------------------------------------------------

ProfileFile::~ProfileFile() = default;

std::unique_ptr<ProfileFile> ProfileFile::parse(std::string bytes) noexcept
{
    try {
        std::unique_ptr<ProfileFile> file(new ProfileFile);
        file->encoding_ = profile_encoding(bytes);
        if (file->encoding_ == ProfileEncoding::bytes) {
            file->text_ = std::move(bytes);
        } else {
            decode(bytes, file->encoding_, file->text_, file->inexact_);
            std::string().swap(bytes);
        }
        if (file->text_.size() >= UINT32_MAX)
            return nullptr;
        file->build();
        return file;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<ProfileFile> ProfileFile::empty() noexcept { return parse(std::string()); }

void ProfileFile::build()
{
    const std::string_view text(text_);
    auto offsetOf = [&](std::string_view part) { return static_cast<uint32_t>(part.data() - text.data()); };
    const Inexact inexact = inexactOf(text_, inexact_);

    // Counted first, so that every array is allocated once at its size.
    size_t sectionLines = 1, keyLines = 0, ignored = 0;
    forEachLine(text, inexact, [&](std::string_view line, uint32_t, size_t) {
        std::string_view name;
        if (!inexact.is(line.data(), '['))
            ++keyLines;
        else if (sectionName(line, inexact, name))
            ++sectionLines;
        else
            ++ignored;
    });
    sections_.reserve(sectionLines);
    keys_.reserve(keyLines);
    ignoredLines_.reserve(ignored);

    sections_.push_back(ProfileSection{0, 0, 0, 0, 0, true});
    forEachLine(text, inexact, [&](std::string_view line, uint32_t number, size_t) {
        if (inexact.is(line.data(), '[')) {
            std::string_view name;
            if (!sectionName(line, inexact, name)) {
                ignoredLines_.push_back(number);
                return;
            }
            sections_.push_back(ProfileSection{number, offsetOf(name), static_cast<uint32_t>(name.size()),
                                               static_cast<uint32_t>(keys_.size()), 0, false});
            return;
        }
        ProfileKey key{};
        key.line = number;
        key.section = static_cast<uint32_t>(sections_.size() - 1);
        std::string_view name;
        size_t equals = equalsOf(line, inexact);
        if (equals == std::string_view::npos) {
            name = beforeNul(line);
            key.valueOffset = offsetOf(line.substr(line.size()));
        } else {
            name = beforeNul(trimmed(line.substr(0, equals), inexact));
            std::string_view raw = trimmed(line.substr(equals + 1), inexact);
            key.valueOffset = offsetOf(raw);
            key.rawValueLength = static_cast<uint32_t>(raw.size());
            key.valueLength = static_cast<uint32_t>(beforeNul(raw).size());
            key.hasValue = true;
        }
        // Worked out once: a load reads most values as integers.
        ProfileInteger integer =
            key.hasValue ? integerOf(text.substr(key.valueOffset, key.valueLength), inexact) : ProfileInteger{true, 0};
        key.integer = integer.value;
        key.integerEmpty = integer.empty;
        key.nameOffset = offsetOf(name);
        key.nameLength = static_cast<uint32_t>(name.size());
        ProfileSection &section = sections_.back();
        key.dropped = name.empty() && section.keyCount > 0 && keys_.back().nameLength == 0;
        keys_.push_back(key);
        ++section.keyCount;
    });

    // The first section of each name, and the first kept key of each name
    // in its section, answer; a name with an inexact byte never does.
    sectionIndex_.assign(slotCount(sections_.size()), 0);
    const size_t sectionMask = sectionIndex_.size() - 1;
    for (size_t i = 0; i < sections_.size(); ++i) {
        std::string_view wanted = name(sections_[i]);
        if (inexact.any(wanted))
            continue;
        for (size_t slot = foldedHash(wanted, 0) & sectionMask;; slot = (slot + 1) & sectionMask) {
            if (sectionIndex_[slot] == 0) {
                sectionIndex_[slot] = static_cast<uint32_t>(i + 1);
                sections_[i].answers = true;
                break;
            }
            if (equalsIgnoringAsciiCase(name(sections_[sectionIndex_[slot] - 1]), wanted))
                break;
        }
    }
    keyIndex_.assign(slotCount(keys_.size()), 0);
    const size_t keyMask = keyIndex_.size() - 1;
    for (size_t i = 0; i < keys_.size(); ++i) {
        ProfileKey &key = keys_[i];
        std::string_view wanted = name(key);
        if (key.dropped || inexact.any(wanted))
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
    wanted = trimmed(wanted);
    const size_t mask = sectionIndex_.size() - 1;
    for (size_t slot = foldedHash(wanted, 0) & mask; sectionIndex_[slot] != 0; slot = (slot + 1) & mask) {
        const ProfileSection &section = sections_[sectionIndex_[slot] - 1];
        if (equalsIgnoringAsciiCase(name(section), wanted))
            return &section;
    }
    return nullptr;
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

DWORD ProfileFile::answerString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size) const
{
    const Inexact inexact = inexactOf(text_, inexact_);
    if (!section)
        return copyNames(
            [&](auto &&visit) {
                for (const ProfileSection &entry : sections_)
                    if (entry.nameLength > 0)
                        visit(name(entry));
            },
            buffer, size);
    if (const ProfileSection *found = findSection(section)) {
        if (!key) {
            auto forEachKey = [&](auto &&visit) {
                for (size_t i = found->firstKey; i < found->firstKey + found->keyCount; ++i) {
                    const ProfileKey &entry = keys_[i];
                    std::string_view keyName = name(entry);
                    if (!entry.dropped && entry.hasValue && (keyName.empty() || !inexact.is(keyName.data(), ';')))
                        visit(keyName);
                }
            };
            size_t listed = 0;
            forEachKey([&](std::string_view) { ++listed; });
            if (listed > 0)
                return copyNames(forEachKey, buffer, size);
        } else if (const ProfileKey *entry = findKey(*found, key); entry && entry->hasValue) {
            return copyValue(*entry, buffer, size);
        }
    }
    return profile_copy_default(defaultText, buffer, size);
}

UINT ProfileFile::answerInt(LPCSTR section, LPCSTR key, INT defaultValue) const
{
    if (section && key) {
        const ProfileSection *found = findSection(section);
        const ProfileKey *entry = found ? findKey(*found, key) : nullptr;
        return entry && entry->hasValue && !entry->integerEmpty ? entry->integer : static_cast<UINT>(defaultValue);
    }
    char text[30];
    if (answerString(section, key, "", text, sizeof text) == 0)
        return static_cast<UINT>(defaultValue);
    return profile_parsed_integer(text);
}

DWORD ProfileFile::copyValue(const ProfileKey &key, LPSTR buffer, DWORD size) const
{
    return copied(answered(value(key), inexactOf(text_, inexact_), size), buffer);
}

bool ProfileFile::inexact(std::string_view part) const { return inexactOf(text_, inexact_).any(part); }

size_t ProfileFile::footprint() const
{
    return sizeof *this + text_.capacity() + sections_.capacity() * sizeof(ProfileSection) +
           keys_.capacity() * sizeof(ProfileKey) + ignoredLines_.capacity() * sizeof(uint32_t) +
           (sectionIndex_.capacity() + keyIndex_.capacity()) * sizeof(uint32_t) +
           inexact_.capacity() * sizeof(uint64_t);
}
