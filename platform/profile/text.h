// A profile file as the Linux reader keeps it between calls, and the
// look-ups GetPrivateProfileIntA and GetPrivateProfileStringA make in it, by
// the rules Windows (as Wine provides it) was seen to follow, its oddities
// included:
//  - the file is parsed as the characters written, before they are converted
//    (platform/profile/encoding.h): a neighbour is never a blank, '=', '[',
//    ']', ';', a quote, a digit or a sign, and a name that holds one (or a '?'
//    put in place of a character) matches no caller's name;
//  - lines end at CR or LF; a line whose first non-blank is '[' names a
//    section up to its last ']' (no ']': the line is ignored); any other
//    non-blank line is a key up to its first '=' and a value after it (no
//    '=': a key without a value, which reads as the default and is never
//    listed);
//  - blanks are space, tab, VT, FF and Ctrl-Z, trimmed from both ends of
//    names and values; names match case-insensitively for ASCII letters only;
//  - a name or value ends at its first NUL byte;
//  - the first section of a name answers (later ones of that name cannot be
//    read); keys before the first section belong to the section "", which is
//    always first, so keys after "[]" cannot be read either; within a section
//    the first key of a name answers, though all are listed, except that a
//    key with an empty name right after another one is dropped altogether;
//  - values are read by the rules of platform/profile/values.h.
//
// Line numbers count from 1 in the decoded text; LF, CR LF and a lone CR each
// end one line.
//
// Nothing here reads a file, takes a lock or keeps state between calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/encoding.h"
#include "platform/profile/values.h"
#include "platform/win32.h"

// A section a look-up found: where its name is, and where its keys begin (the
// line after its own; 0 for the implicit section "").
struct ProfileSectionAt {
    uint32_t nameOffset; // into the text: trimmed, cut at its first NUL
    uint32_t nameLength;
    uint32_t keysBegin;
};

// One key line as the rules read it.
struct ProfileKeyLine {
    uint32_t nameOffset; // trimmed, cut at its first NUL
    uint32_t nameLength;
    uint32_t valueOffset;    // trimmed text after the first '='
    uint32_t rawValueLength; // as written (quotes and anything after a NUL kept)
    uint32_t valueLength;    // as answered before quotes go: cut at its first NUL
    bool hasValue;           // the line holds '='
    bool dropped;            // an empty name right after another: Windows forgets it
    bool mayAnswer;          // neither dropped nor holding an inexact byte in its name
};

// What one line of the text is, read from its first byte.
enum class ProfileLineKind : uint8_t {
    blank,   // nothing but blanks
    key,     // any other line that does not start with '['
    section, // '[' up to a last ']'
    ignored, // '[' without a ']' after it
};

// A key or section line as the copy keeps it when the file's size pays for
// it: what ProfileText::lineAt read there, in 12 bytes.
struct ProfileLineRecord {
    static constexpr uint8_t kSection = 1, kHasValue = 2, kMayAnswer = 4, kAnswers = 8;
    uint32_t nameOffset;
    uint16_t valueDelta; // valueOffset - nameOffset; of a section: where its keys begin
    uint16_t valueLength;
    uint16_t rawValueLength;
    uint8_t nameLength;
    uint8_t flags; // kAnswers: the section or key that a look-up of its name finds
};
static_assert(sizeof(ProfileLineRecord) == 12, "one record per line: keep it small");

// A file as the reader keeps it between calls: its decoded text, which it
// owns, and an index of the sections that answer (one 32-bit offset a slot).
// A section's keys are found by reading its lines, as Windows itself does, so
// that the copy costs at most twice the file, whatever its shape, plus
// kProfileFixedBytes; when the file's size pays for them, a record of each key
// and section line spares a load that reading. Immutable once made; safe to
// read from several threads.
class ProfileText {
public:
    // Parses the bytes of a file (read as a whole). Null when memory runs out
    // or the text is too long for 32-bit offsets (4 GiB). Takes the bytes so
    // that a file without a byte-order mark keeps them as its text, uncopied.
    static std::unique_ptr<ProfileText> parse(std::string bytes) noexcept;
    // As parse, over bytes that the caller keeps unchanged while the result
    // lives: a file without a byte-order mark is read in place, uncopied. No
    // line records: the tool's whole parse keeps records of its own.
    static std::unique_ptr<ProfileText> borrow(std::string_view bytes) noexcept;
    // The file of a missing or unreadable path: only the section "".
    static std::unique_ptr<ProfileText> empty() noexcept;

    ProfileEncoding encoding() const { return encoding_; }
    // The decoded text, in code page 1252 (the file's bytes when no BOM).
    std::string_view text() const { return text_; }
    // Whether `part` (of text()) holds a byte that does not stand for its
    // character as such: a neighbour or '?' put in its place.
    bool inexact(std::string_view part) const;

    // Look-ups with Windows' semantics: the name is trimmed and matched with
    // ASCII case folded; the first section of a name, and the first key of a
    // name in it that may answer, answers. False when there is none.
    // findKey's key may lack a value (no '='), which reads as the default.
    bool findSection(std::string_view name, ProfileSectionAt &found) const;
    bool findKey(const ProfileSectionAt &section, std::string_view name, ProfileKeyLine &found) const;

    // The line that starts at `offset` (the first byte of a line, at most the
    // text's size): its kind and, for a key, the key (never dropped: that
    // depends on the line before), for a section its name in `key`'s name;
    // `next` is where the following line starts. The one reading of a line,
    // for every reader of the file.
    ProfileLineKind lineAt(uint32_t offset, ProfileKeyLine &key, uint32_t &next) const;
    // The records of the key and section lines, in file order; none when the
    // file's size does not pay for them (or a name or value is too long).
    size_t lineRecordCount() const { return lines_.size(); }
    const ProfileLineRecord &lineRecord(size_t index) const { return lines_[index]; }
    // The record that follows a section's line (lineRecordCount() after the
    // last); the section must be one findSection gave.
    size_t recordAfter(const ProfileSectionAt &section) const
    {
        return section.keysBegin == 0 ? 0 : recordAfter(section.nameOffset);
    }
    // The record after that of the line whose name starts at `nameOffset`.
    size_t recordAfter(uint32_t nameOffset) const;
    // The key line a record stands for.
    static ProfileKeyLine keyOf(const ProfileLineRecord &record)
    {
        return ProfileKeyLine{record.nameOffset,
                              record.nameLength,
                              record.nameOffset + record.valueDelta,
                              record.rawValueLength,
                              record.valueLength,
                              (record.flags & ProfileLineRecord::kHasValue) != 0,
                              false,
                              (record.flags & ProfileLineRecord::kMayAnswer) != 0};
    }

    // What GetPrivateProfileStringA gives for the key into `buffer` of
    // `size` bytes (at least 1): its value with quotes removed, cut.
    DWORD copyValue(const ProfileKeyLine &key, LPSTR buffer, DWORD size) const;
    // What an integer read of the key gives (the caller's default when empty).
    ProfileInteger integer(const ProfileKeyLine &key) const;

    // What GetPrivateProfileStringA answers from this file: a null section
    // lists the section names, a null key the section's key names (each
    // followed by a NUL). `buffer` and `size` (at least 1) as the call's.
    DWORD answerString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size) const;
    // What GetPrivateProfileIntA answers from this file.
    UINT answerInt(LPCSTR section, LPCSTR key, INT defaultValue) const;

    // Bytes this object holds on the heap (text, bit set and index), itself
    // included: at most twice the file's size plus kProfileFixedBytes.
    size_t footprint() const;

    ProfileText(const ProfileText &) = delete;
    ProfileText &operator=(const ProfileText &) = delete;
    ~ProfileText();

private:
    friend class ProfileFile;
    ProfileText() = default;
    // findSection of a name as it stands, untrimmed.
    bool findSectionNamed(std::string_view name, ProfileSectionAt &found) const;

    // The section index and, when `lineRecords` and the file's size pays for
    // them, the line records; may throw std::bad_alloc.
    void index(size_t fileSize, bool lineRecords = true);
    bool insert(std::vector<uint32_t> &slots, uint32_t lineStart, std::string_view name) const;
    void markAnswering(size_t from, std::vector<uint32_t> &scratch);

    ProfileEncoding encoding_ = ProfileEncoding::bytes;
    std::string owned_;     // the decoded text, or the file's bytes: empty when borrowed
    std::string_view text_; // owned_, or the borrowed bytes
    // One bit a byte of text_: set where the byte does not stand for its
    // character as such. Empty when every byte does.
    std::vector<uint64_t> inexact_;
    // Open-addressed (slot: 1 + where the line of the first section of a
    // folded name starts, 0 free), as many slots as the file's size pays for
    // up to twice the sections.
    std::vector<uint32_t> sections_;
    std::vector<ProfileLineRecord> lines_;
};

// What the kept copy may cost beyond twice the file: the object itself and
// the index of a file too small to pay for its slots.
constexpr size_t kProfileFixedBytes = 1024;
