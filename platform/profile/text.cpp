// The kept copy of a profile file: its text and an open-addressed index of
// the sections that answer, of 32-bit slots as many as the file's size pays
// for: no record per key line unless the size pays for it too, so that a file
// of many short lines costs no more than twice its size. A section's keys are
// read from its lines at each look-up.
#include "platform/profile/text.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "platform/profile/bytes.h"
#include "platform/profile/name_hash.h"
#include "platform/profile/section_keys.h"
#include "base/ascii.h"

ProfileText::~ProfileText() = default;

std::unique_ptr<ProfileText> ProfileText::parse(std::string bytes) noexcept
{
    try {
        std::unique_ptr<ProfileText> file(new ProfileText);
        const size_t fileSize = bytes.size();
        file->encoding_ = profile_encoding(bytes);
        if (file->encoding_ == ProfileEncoding::bytes) {
            file->owned_ = std::move(bytes);
        } else if (file->encoding_ == ProfileEncoding::utf8) {
            profile_decode_utf8_in_place(bytes, file->inexact_);
            file->owned_ = std::move(bytes);
        } else {
            profile_decode(bytes, file->encoding_, file->owned_, file->inexact_);
            std::string().swap(bytes);
        }
        file->text_ = file->owned_;
        if (file->text_.size() >= UINT32_MAX)
            return nullptr;
        file->index(fileSize);
        return file;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<ProfileText> ProfileText::borrow(std::string_view bytes) noexcept
{
    try {
        std::unique_ptr<ProfileText> file(new ProfileText);
        file->encoding_ = profile_encoding(bytes);
        if (file->encoding_ == ProfileEncoding::bytes) {
            file->text_ = bytes;
        } else {
            profile_decode(bytes, file->encoding_, file->owned_, file->inexact_);
            file->text_ = file->owned_;
        }
        if (file->text_.size() >= UINT32_MAX)
            return nullptr;
        file->index(bytes.size(), false);
        return file;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<ProfileText> ProfileText::empty() noexcept { return parse(std::string()); }

bool ProfileText::inexact(std::string_view part) const { return Inexact::of(text_, inexact_).any(part); }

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
    const Inexact inexact = Inexact::of(text_, inexact_);
    auto blankAt = [&](size_t i) {
        return profile_is_blank(static_cast<unsigned char>(text[i])) && !inexact.at(text + i);
    };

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

void ProfileText::index(size_t fileSize, bool lineRecords)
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
    // A borrowed text counts as the kept copy's own: the index is the same.
    const size_t textBytes = owned_.empty() ? text_.size() : owned_.capacity();
    // Twice the file is the peak of a whole read, what the reader keeps of the
    // file beside it (its path, its status) included.
    const size_t spent = sizeof *this + textBytes + inexact_.capacity() * sizeof(uint64_t);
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
    if (lineRecords && recordable && recorded * sizeof(ProfileLineRecord) + marking <= left)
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
            // An empty name right after another is forgotten (see profile_for_each_key).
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
                    insert(grown, slot - 1, text_.substr(header.nameOffset, header.nameLength));
                }
                sections_.swap(grown);
            }
            first = insert(sections_, offset, text_.substr(line.nameOffset, line.nameLength));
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
    const std::string_view text = text_;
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
        for (size_t slot = profile_name_hash(nameOf(key)) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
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
    for (size_t slot = profile_first_slot(profile_name_hash(name), slots.size());;
         slot = slot + 1 == slots.size() ? 0 : slot + 1) {
        if (slots[slot] == 0) {
            slots[slot] = lineStart + 1;
            return true;
        }
        ProfileKeyLine held;
        uint32_t after;
        lineAt(slots[slot] - 1, held, after);
        if (equalsIgnoringAsciiCase(text_.substr(held.nameOffset, held.nameLength), name))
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
    for (size_t slot = profile_first_slot(profile_name_hash(wanted), slots); sections_[slot] != 0;
         slot = slot + 1 == slots ? 0 : slot + 1) {
        ProfileKeyLine held;
        uint32_t after;
        lineAt(sections_[slot] - 1, held, after);
        if (equalsIgnoringAsciiCase(text_.substr(held.nameOffset, held.nameLength), wanted)) {
            found = ProfileSectionAt{held.nameOffset, held.nameLength, after};
            return true;
        }
    }
    return false;
}

bool ProfileText::findSection(std::string_view wanted, ProfileSectionAt &found) const
{
    return findSectionNamed(profile_trimmed(wanted), found);
}

bool ProfileText::findKey(const ProfileSectionAt &section, std::string_view wanted, ProfileKeyLine &found) const
{
    wanted = profile_trimmed(wanted);
    const std::string_view text = text_;
    bool any = false;
    uint32_t line = 0;
    profile_for_each_key(
        *this, section.keysBegin, line,
        [&](const ProfileKeyLine &key, uint32_t, uint32_t) {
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
    const std::string_view text = text_;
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
            const Inexact inexact = Inexact::of(text_, inexact_);
            auto forEachKeyName = [&](auto &&visit) {
                uint32_t line = 0;
                profile_for_each_key(
                    *this, found.keysBegin, line,
                    [&](const ProfileKeyLine &entry, uint32_t, uint32_t) {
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
    const std::string_view value = text_.substr(key.valueOffset, key.valueLength);
    return profile_copy_file_value(value, Inexact::of(text_, inexact_), buffer, size);
}

ProfileInteger ProfileText::integer(const ProfileKeyLine &key) const
{
    if (!key.hasValue)
        return {true, 0};
    const std::string_view value = text_.substr(key.valueOffset, key.valueLength);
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
    return profile_file_integer(value, Inexact::of(text_, inexact_));
}

size_t ProfileText::footprint() const
{
    return sizeof *this + owned_.capacity() + inexact_.capacity() * sizeof(uint64_t) +
           sections_.capacity() * sizeof(uint32_t) + lines_.capacity() * sizeof(ProfileLineRecord);
}
