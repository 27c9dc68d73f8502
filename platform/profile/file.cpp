// The tool's whole parse of a profile file: records of every section and key
// line over the kept copy, and an index of the keys that answer.
#include "platform/profile/file.h"

#include <algorithm>
#include <new>

#include "platform/profile/bytes.h"
#include "platform/profile/name_hash.h"
#include "platform/profile/section_keys.h"
#include "base/ascii.h"

namespace {

// The slots of the key index: some 5 for 4 keys, as many as the keys need
// and no power of two more.
size_t slotCount(size_t keys) { return keys + keys / 4 + 8; }

// The hash of a key's name within its section.
uint64_t keyHash(std::string_view name, uint32_t section)
{
    // Adding 1 to the section number keeps section 0 from leaving the name's hash as it is. Equal
    // names in different sections so start from different hashes, and the section is still
    // compared on a hit, since two hashes may share a slot.
    return profile_name_hash(name) ^ ((uint64_t{section} + 1) * 0x9E3779B97F4A7C15ull);
}

} // namespace

ProfileFile::~ProfileFile() = default;

std::unique_ptr<ProfileFile> ProfileFile::parse(std::string_view bytes) noexcept
{
    try {
        // The object is owned from the start, so an exception from build() frees the half-made
        // parse before the catch turns it into null.
        std::unique_ptr<ProfileFile> file(new ProfileFile);
        file->text_ = ProfileText::borrow(bytes);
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
    // Counted first, so that each table is made once at its size.
    size_t sections = 1, keys = 0, ignored = 0;
    // The count starts at 1 for the implicit section, which has no line. lineAt sets `next` past
    // `offset` on every kind of line, blank ones too, so the loop ends.
    for (uint32_t offset = 0, next; offset < text.size(); offset = next) {
        ProfileKeyLine line;
        switch (kept.lineAt(offset, line, next)) {
        case ProfileLineKind::section:
            ++sections;
            break;
        case ProfileLineKind::key:
            ++keys;
            break;
        case ProfileLineKind::ignored:
            ++ignored;
            break;
        case ProfileLineKind::blank:
            break;
        }
    }
    sections_.reserve(sections);
    keys_.reserve(keys);
    ignoredLines_.reserve(ignored);

    uint32_t line = 1;
    auto visitKey = [&](const ProfileKeyLine &k, uint32_t number, uint32_t lineStart) {
        ProfileKey key{};
        key.line = number;
        key.lineStart = lineStart;
        // The key belongs to the last section pushed, so a section's record must be in place
        // before its keys are walked.
        key.section = static_cast<uint32_t>(sections_.size() - 1);
        key.hasValue = k.hasValue;
        key.dropped = k.dropped;
        keys_.push_back(key);
        ++sections_.back().keyCount;
        return true;
    };
    auto visitIgnored = [&](uint32_t number) { ignoredLines_.push_back(number); };

    ProfileSection implicit{};
    implicit.lineStart = ProfileSection::kNoLine;
    implicit.answers = true;
    sections_.push_back(implicit);
    // visitKey never stops the walk, so it returns either the start of a section line or the
    // text's size. That is why the loop below reads a header at `offset` without checking its
    // kind.
    uint32_t offset = profile_for_each_key(kept, 0, line, visitKey, visitIgnored);
    while (offset < text.size()) {
        ProfileKeyLine header;
        uint32_t next;
        kept.lineAt(offset, header, next);
        // The first section of each name answers; a name with an inexact
        // byte never does.
        ProfileSectionAt first;
        ProfileSection section{};
        section.line = line;
        section.lineStart = offset;
        section.firstKey = static_cast<uint32_t>(keys_.size());
        // In "[A]\nx=1\n[a]" the names lie at 1 and 9. A look-up of either finds offset 1, so only
        // the first record answers.
        section.answers = header.nameLength > 0 && header.mayAnswer &&
                          kept.findSectionNamed(text.substr(header.nameOffset, header.nameLength), first) &&
                          first.nameOffset == header.nameOffset;
        sections_.push_back(section);
        // The walk starts after the header and does not count it, so it is counted here.
        ++line;
        offset = profile_for_each_key(kept, next, line, visitKey, visitIgnored);
    }
    indexKeys();
}

// The first key of each name that may answer, in its section.
void ProfileFile::indexKeys()
{
    const ProfileText &kept = *text_;
    // There are always more slots than keys (13 for 4, 8 for none), so a probe reaches a free slot
    // and ends, here and in findKey.
    keyIndex_.assign(slotCount(keys_.size()), 0);
    const size_t slots = keyIndex_.size();
    for (size_t i = 0; i < keys_.size(); ++i) {
        ProfileKey &key = keys_[i];
        const std::string_view wanted = name(key);
        if (key.dropped || kept.inexact(wanted))
            continue;
        for (size_t slot = profile_first_slot(keyHash(wanted, key.section), slots);;
             slot = slot + 1 == slots ? 0 : slot + 1) {
            if (keyIndex_[slot] == 0) {
                keyIndex_[slot] = static_cast<uint32_t>(i + 1);
                key.answers = true;
                break;
            }
            const ProfileKey &held = keys_[keyIndex_[slot] - 1];
            // Keys are entered in file order, so a later duplicate meets the earlier one here and
            // keeps `answers` false.
            if (held.section == key.section && equalsIgnoringAsciiCase(name(held), wanted))
                break;
        }
    }
}

std::string_view ProfileFile::name(const ProfileSection &section) const
{
    if (section.lineStart == ProfileSection::kNoLine)
        return {};
    ProfileKeyLine line;
    uint32_t next;
    text_->lineAt(section.lineStart, line, next);
    return text().substr(line.nameOffset, line.nameLength);
}

const ProfileSection *ProfileFile::findSection(std::string_view wanted) const
{
    ProfileSectionAt found;
    if (!text_->findSection(wanted, found))
        return nullptr;
    // Only the implicit section has keys beginning at 0; those of a section line begin after it.
    if (found.keysBegin == 0)
        return &sections_[0];
    // The section whose line holds the name found: the last that starts before it.
    auto after = std::upper_bound(sections_.begin() + 1, sections_.end(), found.nameOffset,
                                  [](uint32_t offset, const ProfileSection &s) { return offset < s.lineStart; });
    // The search skips entry 0, whose kNoLine would break the ascending order. With lines starting
    // at 0 and 8, a name at 1 stops at the second record and steps back to the first.
    return after == sections_.begin() + 1 ? nullptr : &*(after - 1);
}

const ProfileKey *ProfileFile::findKey(const ProfileSection &section, std::string_view wanted) const
{
    wanted = profile_trimmed(wanted);
    // `section` must be an element of this object's own table, not a copy, because its number
    // comes from its address.
    const uint32_t sectionNumber = static_cast<uint32_t>(&section - sections_.data());
    const size_t slots = keyIndex_.size();
    for (size_t slot = profile_first_slot(keyHash(wanted, sectionNumber), slots); keyIndex_[slot] != 0;
         slot = slot + 1 == slots ? 0 : slot + 1) {
        const ProfileKey &key = keys_[keyIndex_[slot] - 1];
        if (key.section == sectionNumber && equalsIgnoringAsciiCase(name(key), wanted))
            return &key;
    }
    return nullptr;
}

DWORD ProfileFile::copyValue(const ProfileKey &key, LPSTR buffer, DWORD size) const
{
    return text_->copyValue(lineOf(key), buffer, size);
}

size_t ProfileFile::footprint() const
{
    // Capacities are counted, not sizes. Text read in place belongs to the caller and is not
    // included.
    return sizeof *this + text_->footprint() + sections_.capacity() * sizeof(ProfileSection) +
           keys_.capacity() * sizeof(ProfileKey) + ignoredLines_.capacity() * sizeof(uint32_t) +
           keyIndex_.capacity() * sizeof(uint32_t);
}
