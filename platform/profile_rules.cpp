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

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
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

struct HighMapping {
    uint16_t codePoint;
    unsigned char byte;
};

// Code page 1252 between 0x80 and 0x9F; the five bytes it leaves undefined
// map to the control characters of the same value, as Windows does.
constexpr HighMapping kCodePage1252High[] = {
    {0x20AC, 0x80}, {0x0081, 0x81}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x008D, 0x8D},
    {0x017D, 0x8E}, {0x008F, 0x8F}, {0x0090, 0x90}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94},
    {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x009D, 0x9D}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

char toCodePage1252(uint32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    for (const HighMapping &m : kCodePage1252High)
        if (m.codePoint == codePoint)
            return static_cast<char>(m.byte);
    return '?';
}

// Invalid sequences, surrogates and overlong forms give '?'.
std::string fromUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t extra = lead < 0x80             ? 0
                       : (lead & 0xE0) == 0xC0 ? 1
                       : (lead & 0xF0) == 0xE0 ? 2
                       : (lead & 0xF8) == 0xF0 ? 3
                                               : 9;
        if (extra == 0) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        uint32_t codePoint = extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        size_t taken = 1;
        bool valid = extra != 9;
        while (valid && taken <= extra) {
            if (i + taken >= bytes.size() || (static_cast<unsigned char>(bytes[i + taken]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(bytes[i + taken]) & 0x3F);
            ++taken;
        }
        constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (valid &&
            (codePoint < kSmallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
            valid = false;
        out.push_back(valid ? toCodePage1252(codePoint) : '?');
        i += valid ? taken : 1;
    }
    return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned char first = static_cast<unsigned char>(bytes[i]);
        unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
        uint32_t unit = bigEndian ? (first << 8 | second) : (second << 8 | first);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            unsigned char third = static_cast<unsigned char>(bytes[i + 2]);
            unsigned char fourth = static_cast<unsigned char>(bytes[i + 3]);
            uint32_t next = bigEndian ? (third << 8 | fourth) : (fourth << 8 | third);
            if (next >= 0xDC00 && next <= 0xDFFF)
                i += 2; // one character outside the code page
            out.push_back('?');
            continue;
        }
        out.push_back(toCodePage1252(unit));
    }
    return out;
}

// ---- Lines --------------------------------------------------------------

// Calls `visit(line, number, offset)` for every non-blank line of `text`,
// trimmed, with its 1-based number and the offset of its first byte.
template <typename Visit> void forEachLine(std::string_view text, Visit &&visit)
{
    size_t position = 0;
    uint32_t number = 1;
    while (position < text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = trimmed(text.substr(position, end - position));
        if (!line.empty())
            visit(line, number, static_cast<size_t>(line.data() - text.data()));
        // CR LF ends one line: the empty piece between them holds nothing.
        position = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++number;
    }
}

// A section line's name, or false when the line is ignored.
bool sectionName(std::string_view line, std::string_view &name)
{
    size_t close = line.rfind(']');
    if (close == std::string_view::npos)
        return false;
    name = beforeNul(trimmed(line.substr(1, close - 1)));
    return true;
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
    switch (profile_encoding(raw)) {
    case ProfileEncoding::utf8:
        return fromUtf8(raw.substr(3));
    case ProfileEncoding::utf16Little:
        return fromUtf16(raw.substr(2), false);
    case ProfileEncoding::utf16Big:
        return fromUtf16(raw.substr(2), true);
    case ProfileEncoding::bytes:
        break;
    }
    return std::string(raw);
}

DWORD profile_copy_value(std::string_view value, LPSTR buffer, DWORD size)
{
    size_t limit = size - 1;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
        // Windows (as Wine provides it) loses one more character when the
        // unquoted value would exactly fill the buffer.
        if (!value.empty() && value.size() == limit)
            value.remove_suffix(1);
    }
    size_t length = value.size() < limit ? value.size() : limit;
    memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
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

ProfileInteger profile_integer(std::string_view value)
{
    char text[30];
    if (profile_copy_value(value, text, sizeof text) == 0)
        return {true, 0};
    return {false, profile_parsed_integer(text)};
}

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
            file->text_ = profile_decoded(bytes);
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

    // Counted first, so that every array is allocated once at its size.
    size_t sectionLines = 1, keyLines = 0, ignored = 0;
    forEachLine(text, [&](std::string_view line, uint32_t, size_t) {
        std::string_view name;
        if (line.front() != '[')
            ++keyLines;
        else if (sectionName(line, name))
            ++sectionLines;
        else
            ++ignored;
    });
    sections_.reserve(sectionLines);
    keys_.reserve(keyLines);
    ignoredLines_.reserve(ignored);

    sections_.push_back(ProfileSection{0, 0, 0, 0, 0, true});
    forEachLine(text, [&](std::string_view line, uint32_t number, size_t) {
        if (line.front() == '[') {
            std::string_view name;
            if (!sectionName(line, name)) {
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
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            name = beforeNul(line);
            key.valueOffset = offsetOf(line.substr(line.size()));
        } else {
            name = beforeNul(trimmed(line.substr(0, equals)));
            std::string_view raw = trimmed(line.substr(equals + 1));
            key.valueOffset = offsetOf(raw);
            key.rawValueLength = static_cast<uint32_t>(raw.size());
            key.valueLength = static_cast<uint32_t>(beforeNul(raw).size());
            key.hasValue = true;
        }
        // Worked out once: a load reads most values as integers.
        ProfileInteger integer =
            key.hasValue ? profile_integer(text.substr(key.valueOffset, key.valueLength)) : ProfileInteger{true, 0};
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
    // in its section, answer.
    sectionIndex_.assign(slotCount(sections_.size()), 0);
    const size_t sectionMask = sectionIndex_.size() - 1;
    for (size_t i = 0; i < sections_.size(); ++i) {
        std::string_view wanted = name(sections_[i]);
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
        if (key.dropped)
            continue;
        std::string_view wanted = name(key);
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
                    if (!entry.dropped && entry.hasValue && (keyName.empty() || keyName.front() != ';'))
                        visit(keyName);
                }
            };
            size_t listed = 0;
            forEachKey([&](std::string_view) { ++listed; });
            if (listed > 0)
                return copyNames(forEachKey, buffer, size);
        } else if (const ProfileKey *entry = findKey(*found, key); entry && entry->hasValue) {
            return profile_copy_value(value(*entry), buffer, size);
        }
    }
    return profile_copy_default(defaultText, buffer, size);
}

UINT ProfileFile::answerInt(LPCSTR section, LPCSTR key, INT defaultValue) const
{
    char text[30];
    if (answerString(section, key, "", text, sizeof text) == 0)
        return static_cast<UINT>(defaultValue);
    return profile_parsed_integer(text);
}

size_t ProfileFile::footprint() const
{
    return sizeof *this + text_.capacity() + sections_.capacity() * sizeof(ProfileSection) +
           keys_.capacity() * sizeof(ProfileKey) + ignoredLines_.capacity() * sizeof(uint32_t) +
           (sectionIndex_.capacity() + keyIndex_.capacity()) * sizeof(uint32_t);
}
