// The tool's whole parse of a profile file: records of every section and key
// line over the kept copy, and an index of the keys that answer.
#include "platform/profile/file.h"

#include <algorithm>

#include "platform/profile/bytes.h"
#include "platform/profile/section_keys.h"
#include "base/ascii.h"

namespace {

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

} // namespace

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
    uint32_t offset = profile_for_each_key(kept, 0, line, visitKey, visitIgnored);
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
        offset = profile_for_each_key(kept, next, line, visitKey, visitIgnored);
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
    wanted = profile_trimmed(wanted);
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
