// A profile file read whole for the tool: every section and key line with its
// line number, over the kept copy's text, look-ups and answers
// (platform/profile/text.h), so that the lint judges a file by the very code
// the Linux reader answers with. Nothing here reads a file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/text.h"
#include "platform/win32.h"

// One occurrence of a section in the file, in file order. The first entry is
// always the implicit section "" of the keys before the first section line
// (line 0); a "[]" line is a section of its own, which never answers. Its
// name is read again from its line when asked (ProfileFile::name), so that a
// record costs what the kept copy's own line records cost, whatever the
// file's shape.
struct ProfileSection {
    uint32_t line;
    uint32_t lineStart; // where its line starts in the text; kNoLine for the implicit ""
    uint32_t firstKey;  // its keys: ProfileFile::key(firstKey .. firstKey+keyCount-1)
    uint32_t keyCount;
    bool answers; // the first section of its name: the one a look-up finds
    static constexpr uint32_t kNoLine = UINT32_MAX;
};
static_assert(sizeof(ProfileSection) == 20, "one record per section: keep it small");

// One key line, in file order within its section; its name and value are read
// again from its line when asked.
struct ProfileKey {
    uint32_t line;
    uint32_t lineStart; // where its line starts in the text
    uint32_t section;   // index of its ProfileSection
    bool hasValue;      // the line holds '='
    bool answers;       // the first kept key of its name in its section
    bool dropped;       // an empty name right after another: Windows forgets it
};
static_assert(sizeof(ProfileKey) == 16, "one record per key line: keep it small");

// A file read whole, every section and key line with its line number, for the
// lint: the kept copy's text and look-ups, and records of offsets into it.
// Every line is read by ProfileText::lineAt, every answer given by the kept
// copy's own code. Immutable once made; safe to read from several threads.
class ProfileFile {
public:
    // The file `bytes` parsed, which the caller keeps unchanged while the
    // result lives: a file without a byte-order mark is read in place,
    // uncopied, so that the parse holds no second copy of it. Null when
    // memory runs out or the text is too long for 32-bit offsets (4 GiB).
    static std::unique_ptr<ProfileFile> parse(std::string_view bytes) noexcept;
    // A string that would not outlive the parse is refused.
    template <typename Text>
    requires std::same_as<Text, std::string>
    static std::unique_ptr<ProfileFile> parse(Text &&) = delete;

    const ProfileText &kept() const { return *text_; }
    ProfileEncoding encoding() const { return text_->encoding(); }
    std::string_view text() const { return text_->text(); }

    // Every section occurrence, in file order (the first is the implicit "").
    size_t sectionCount() const { return sections_.size(); }
    const ProfileSection &section(size_t index) const { return sections_[index]; }
    std::string_view name(const ProfileSection &section) const;
    // Every key line of every section, in file order (dropped ones included).
    size_t keyCount() const { return keys_.size(); }
    const ProfileKey &key(size_t index) const { return keys_[index]; }
    std::string_view name(const ProfileKey &key) const
    {
        const ProfileKeyLine line = lineOf(key);
        return text().substr(line.nameOffset, line.nameLength);
    }
    // As answered, quotes still on.
    std::string_view value(const ProfileKey &key) const
    {
        const ProfileKeyLine line = lineOf(key);
        return text().substr(line.valueOffset, line.valueLength);
    }
    // What GetPrivateProfileStringA gives for the key into `buffer` of
    // `size` bytes (at least 1): its value with quotes removed, cut.
    DWORD copyValue(const ProfileKey &key, LPSTR buffer, DWORD size) const;
    // Whether `part` (of text()) holds a byte that does not stand for its
    // character as such: a neighbour or '?' put in its place.
    bool inexact(std::string_view part) const { return text_->inexact(part); }
    // As written, trimmed.
    std::string_view rawValue(const ProfileKey &key) const
    {
        const ProfileKeyLine line = lineOf(key);
        return text().substr(line.valueOffset, line.rawValueLength);
    }
    // Lines that start with '[' but hold no ']': ignored by the rules.
    const std::vector<uint32_t> &ignoredLines() const { return ignoredLines_; }

    // The records of what ProfileText's look-ups find. Null when none.
    const ProfileSection *findSection(std::string_view name) const;
    const ProfileKey *findKey(const ProfileSection &section, std::string_view name) const;

    // As ProfileText's.
    DWORD answerString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size) const
    {
        return text_->answerString(section, key, defaultText, buffer, size);
    }
    UINT answerInt(LPCSTR section, LPCSTR key, INT defaultValue) const
    {
        return text_->answerInt(section, key, defaultValue);
    }

    // Bytes this object holds on the heap (the kept copy, records and index).
    size_t footprint() const;

    ProfileFile(const ProfileFile &) = delete;
    ProfileFile &operator=(const ProfileFile &) = delete;
    ~ProfileFile();

private:
    ProfileFile() = default;
    void build(); // records and the key index over the text; may throw std::bad_alloc
    void indexKeys();
    // The key line `key` stands for, read again.
    ProfileKeyLine lineOf(const ProfileKey &key) const
    {
        ProfileKeyLine line;
        uint32_t next;
        text_->lineAt(key.lineStart, line, next);
        line.dropped = key.dropped;
        line.mayAnswer = key.answers;
        return line;
    }

    std::unique_ptr<ProfileText> text_;
    std::vector<ProfileSection> sections_;
    std::vector<ProfileKey> keys_;
    std::vector<uint32_t> ignoredLines_;
    // Open-addressed (slot: record index + 1, 0 free), some 5 slots for 4
    // keys: the key that answers for each folded name within its section.
    std::vector<uint32_t> keyIndex_;
};
