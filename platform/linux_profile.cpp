// Linux: GetPrivateProfileIntA and GetPrivateProfileStringA, answering as Windows does.
//
// The rules are those Windows (as Wine provides it) was seen to follow, its
// oddities included, so that both builds read one brelo.ini alike:
//  - lines end at CR or LF; a line whose first non-blank is '[' names a
//    section up to its last ']' (no ']': the line is ignored); any other line
//    is a key up to its first '=' and a value after it (no '=': a key without
//    a value, which reads as the default and is never listed);
//  - blanks are space, tab, VT, FF and Ctrl-Z, trimmed from both ends of
//    names and values; names match case-insensitively for ASCII letters only;
//  - a name or value ends at its first NUL byte;
//  - the first section of a name wins (later ones of that name cannot be
//    read); keys before the first section belong to the section "", which is
//    always first, so keys after "[]" cannot be read either; within a section
//    the first key of a name wins, though all are listed, except that a key
//    with an empty name right after another one is dropped;
//  - a value in matching quotes loses them when it is read;
//  - a file with a UTF-8 or UTF-16 byte-order mark is decoded to code page
//    1252 ('?' for what it cannot show); other files are taken as bytes.
//
// Speed: a load reads thousands of keys, so the parsed file is kept and
// reused while its stat signature shows it unchanged and it was not racily
// clean when read (see profile_snapshot.h). Inside a session the snapshot
// confirmed at its start answers without any further stat.
//
// Only regular files are read. A directory ('.'), a missing file, a device or
// a FIFO answers as a missing file; Linux has no DOS device names, so
// "nul.ini" is an ordinary file name here.
#include "platform/linux_profile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux_stream.h"
#include "platform/profile_snapshot.h"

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

constexpr char foldedChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view name)
{
    std::string result(name);
    for (char &c : result)
        c = foldedChar(c);
    return result;
}

// Hash and equality of names with ASCII case folded, so that a look-up takes
// the caller's name as it is, without a folded copy.
struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const
    {
        uint64_t h = 14695981039346656037ull;
        for (char c : name)
            h = (h ^ static_cast<unsigned char>(foldedChar(c))) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        if (a.size() != b.size())
            return false;
        if (a == b) // callers mostly write names as the file does
            return true;
        for (size_t i = 0; i < a.size(); ++i)
            if (foldedChar(a[i]) != foldedChar(b[i]))
                return false;
        return true;
    }
};

using NameIndex = std::unordered_map<std::string, size_t, FoldedHash, FoldedEqual>;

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

// The file's text in code page 1252.
std::string decodedText(std::string raw)
{
    std::string_view view(raw);
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        return fromUtf8(view.substr(3));
    if (view.substr(0, 2) == "\xFF\xFE")
        return fromUtf16(view.substr(2), false);
    if (view.substr(0, 2) == "\xFE\xFF")
        return fromUtf16(view.substr(2), true);
    return raw;
}

// ---- The parsed file ----------------------------------------------------

DWORD copyValue(std::string_view value, LPSTR buffer, DWORD size);
UINT parsedInteger(const char *text);

// What an integer read of a value gives, worked out once when the file is
// parsed: the value as read into 30 bytes, then converted; an empty one
// gives the caller's default.
struct IntegerAnswer {
    bool empty;
    UINT value;
};

IntegerAnswer integerAnswer(std::string_view value)
{
    char text[30];
    if (copyValue(value, text, sizeof text) == 0)
        return {true, 0};
    return {false, parsedInteger(text)};
}

struct ProfileKey {
    std::string name;
    std::string value;
    bool hasValue;
    std::string folded; // the name, case folded
    IntegerAnswer integer;
    // The first key of its name, and a name that a caller's text equal to it
    // byte for byte names (no blank at either end, which trimming would take
    // away): a look-up that meets the text exactly here needs no other.
    bool answersExactly;
};

struct ProfileSection {
    std::string name;
    // The first section of its name (the one that answers), named as by a
    // caller's exact text.
    bool answersExactly;
    std::vector<ProfileKey> keys;
    NameIndex keyIndex; // name, case folded -> first key
};

// No blank at either end: the name a caller's text equal to it names.
bool trimmedAlready(std::string_view name)
{
    return name.empty() ||
           (!isBlank(static_cast<unsigned char>(name.front())) && !isBlank(static_cast<unsigned char>(name.back())));
}

struct ProfileFile {
    std::vector<ProfileSection> sections;
    NameIndex sectionIndex; // name, case folded -> first section
};

void addSection(ProfileFile &file, std::string name)
{
    bool first = file.sectionIndex.try_emplace(folded(name), file.sections.size()).second;
    bool answersExactly = first && trimmedAlready(name);
    file.sections.push_back(ProfileSection{std::move(name), answersExactly, {}, {}});
}

std::shared_ptr<const ProfileFile> parsed(std::string_view text)
{
    std::shared_ptr<ProfileFile> file(new ProfileFile);
    addSection(*file, "");
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = trimmed(text.substr(position, end - position));
        position = end + 1;
        if (line.empty())
            continue;
        if (line.front() == '[') {
            size_t close = line.rfind(']');
            if (close == std::string_view::npos)
                continue;
            addSection(*file, std::string(beforeNul(trimmed(line.substr(1, close - 1)))));
            continue;
        }
        ProfileKey key;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            key.name = beforeNul(line);
            key.hasValue = false;
        } else {
            key.name = beforeNul(trimmed(line.substr(0, equals)));
            key.value = beforeNul(trimmed(line.substr(equals + 1)));
            key.hasValue = true;
        }
        ProfileSection &section = file->sections.back();
        if (key.name.empty() && !section.keys.empty() && section.keys.back().name.empty())
            continue;
        key.folded = folded(key.name);
        key.integer = key.hasValue ? integerAnswer(key.value) : IntegerAnswer{true, 0};
        key.answersExactly =
            section.keyIndex.try_emplace(key.folded, section.keys.size()).second && trimmedAlready(key.name);
        section.keys.push_back(std::move(key));
    }
    return file;
}

// The section a session found last, by the name exactly as it was asked for:
// a load reads several keys of one section in a row, and mostly reads the
// sections in the order of the file. The name is the section's own when it
// was asked for exactly so, else a copy; a name too long for the copy is not
// kept. Nothing here allocates.
struct SectionCache {
    const char *name = nullptr;
    char copy[64];
    const ProfileSection *section = nullptr; // null: no such section
    size_t nextKey = 0;                      // the key after the one answered last in it
};

// A section not in the cache: the one after the cached one when it bears the
// name exactly, as loads mostly go in file order; else the index.
[[gnu::noinline]] const ProfileSection *lookUpSection(const ProfileFile &file, LPCSTR name, SectionCache *cache)
{
    if (cache && cache->name && cache->section) {
        size_t next = static_cast<size_t>(cache->section - file.sections.data()) + 1;
        if (next < file.sections.size() && file.sections[next].answersExactly &&
            strcmp(file.sections[next].name.c_str(), name) == 0) {
            cache->section = &file.sections[next];
            cache->name = cache->section->name.c_str();
            cache->nextKey = 0;
            return cache->section;
        }
    }
    const size_t length = strlen(name);
    auto found = file.sectionIndex.find(trimmed(std::string_view(name, length)));
    const ProfileSection *section = found == file.sectionIndex.end() ? nullptr : &file.sections[found->second];
    if (cache) {
        cache->name = nullptr;
        if (length < sizeof cache->copy) {
            memcpy(cache->copy, name, length + 1);
            cache->name = cache->copy;
        }
        cache->section = section;
        cache->nextKey = 0;
    }
    return section;
}

const ProfileSection *findSection(const ProfileFile &file, LPCSTR name, SectionCache *cache)
{
    if (cache && cache->name && strcmp(cache->name, name) == 0)
        return cache->section;
    return lookUpSection(file, name, cache);
}

// Whether the `size` bytes at `a` and `b` are the same. Names are short:
// up to 16 bytes take two overlapping loads a side, without a call.
bool sameBytes(const char *a, const char *b, size_t size)
{
    auto load8 = [](const char *p) {
        uint64_t word;
        memcpy(&word, p, sizeof word);
        return word;
    };
    auto load4 = [](const char *p) {
        uint32_t word;
        memcpy(&word, p, sizeof word);
        return word;
    };
    if (size >= 8 && size <= 16)
        return load8(a) == load8(b) && load8(a + size - 8) == load8(b + size - 8);
    if (size >= 4 && size < 8)
        return load4(a) == load4(b) && load4(a + size - 4) == load4(b + size - 4);
    if (size < 4) {
        for (size_t i = 0; i < size; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    return memcmp(a, b, size) == 0;
}

// Whether `key` is named `wanted` (trimmed): the exact bytes first, as
// callers mostly write names as the file does, then with case folded.
bool namesKey(const ProfileKey &key, std::string_view wanted)
{
    if (key.name.size() != wanted.size())
        return false;
    if (sameBytes(key.name.data(), wanted.data(), wanted.size()))
        return true;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (foldedChar(wanted[i]) != key.folded[i])
            return false;
    return true;
}

// A key of a long section, by its index.
[[gnu::noinline]] const ProfileKey *indexedKey(const ProfileSection &section, std::string_view wanted)
{
    auto found = section.keyIndex.find(wanted);
    return found == section.keyIndex.end() ? nullptr : &section.keys[found->second];
}

const ProfileKey *findKey(const ProfileSection &section, LPCSTR name)
{
    std::string_view wanted(name);
    if (!wanted.empty() &&
        (isBlank(static_cast<unsigned char>(wanted.front())) || isBlank(static_cast<unsigned char>(wanted.back()))))
        wanted = trimmed(wanted);
    // A short section is searched in order, which finds the first key of a
    // name as the index does, without hashing.
    constexpr size_t kScannedKeys = 8;
    if (section.keys.size() > kScannedKeys)
        return indexedKey(section, wanted);
    for (const ProfileKey &key : section.keys)
        if (namesKey(key, wanted))
            return &key;
    return nullptr;
}

// Names, each followed by a NUL (the closing NUL is not included).
std::string sectionList(const ProfileFile &file)
{
    std::string list;
    for (const ProfileSection &section : file.sections)
        if (!section.name.empty())
            list.append(section.name).push_back('\0');
    return list;
}

std::string keyList(const ProfileSection &section)
{
    std::string list;
    for (const ProfileKey &key : section.keys)
        if (key.hasValue && (key.name.empty() || key.name.front() != ';'))
            list.append(key.name).push_back('\0');
    return list;
}

// ---- Copying answers out ------------------------------------------------

// A list that does not fit keeps its first size-2 bytes and one NUL; the last
// byte of the buffer is left alone.
DWORD copyList(std::string_view list, LPSTR buffer, DWORD size)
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

DWORD copyValue(std::string_view value, LPSTR buffer, DWORD size)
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

// Trailing spaces go, but never the first character.
DWORD copyDefault(LPCSTR defaultText, LPSTR buffer, DWORD size)
{
    std::string_view text = defaultText ? defaultText : "";
    while (text.size() > 1 && text.back() == ' ')
        text.remove_suffix(1);
    return copyValue(text, buffer, size);
}

DWORD answer(const ProfileFile &file, SectionCache *cache, LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
             DWORD size)
{
    if (!section)
        return copyList(sectionList(file), buffer, size);
    if (const ProfileSection *found = findSection(file, section, cache)) {
        if (!key) {
            std::string list = keyList(*found);
            if (!list.empty())
                return copyList(list, buffer, size);
        } else if (const ProfileKey *entry = findKey(*found, key); entry && entry->hasValue) {
            return copyValue(entry->value, buffer, size);
        }
    }
    return copyDefault(defaultText, buffer, size);
}

// Leading bytes up to 0x20 skipped, one sign, a lower-case 0x/0o/0b prefix,
// digits accumulated modulo 2^32 up to the first that does not belong.
UINT parsedInteger(const char *text)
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

// ---- Snapshots ----------------------------------------------------------

constexpr size_t kKeptSnapshots = 4;

struct Snapshot {
    std::string path;
    FileStamp stamp;
    FileTime readStart;
    std::shared_ptr<const ProfileFile> file;
};

struct ReaderState {
    std::mutex lock;
    std::list<Snapshot> recent; // most recently used first
};

// A session belongs to the thread that began it. While it lasts, that
// thread's reads of its file answer from its snapshot without the lock, a
// stat or a path conversion: a load makes thousands of reads.
struct Session {
    std::string rawPath; // as the caller wrote it
    std::string path;    // converted
    std::shared_ptr<const ProfileFile> file;
    SectionCache lastSection;
};

// A plain pointer, released by End: a thread-local object with a destructor
// would keep the library from being unloaded while the thread lives.
thread_local Session *t_session = nullptr;

// Made on first use and released by linux_profile_release when the library
// unloads (its detach may still read profiles, so no static destructor does
// it): once the library is unmapped nothing could reach them any more.
std::mutex g_stateLock;
ReaderState *g_reader = nullptr;
const std::shared_ptr<const ProfileFile> *g_missing = nullptr;

ReaderState &state()
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    if (!g_reader)
        g_reader = new ReaderState;
    return *g_reader;
}

const std::shared_ptr<const ProfileFile> &missingFile()
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    if (!g_missing)
        g_missing = new std::shared_ptr<const ProfileFile>(parsed(""));
    return *g_missing;
}

FileStamp stampOf(const struct stat &st)
{
    return FileStamp{static_cast<uint64_t>(st.st_dev),
                     static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_size),
                     {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)},
                     {static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)}};
}

// Reads and parses `path`; false when it is not a readable regular file.
bool readSnapshot(const std::string &path, Snapshot &snapshot)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    snapshot.readStart = FileTime{static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_nsec)};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string raw;
    raw.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        raw.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    snapshot.path = path;
    snapshot.stamp = stampOf(st);
    snapshot.file = parsed(decodedText(std::move(raw)));
    return true;
}

// The file as it is now, from a kept snapshot when that is safe. Lock held.
std::shared_ptr<const ProfileFile> currentFile(ReaderState &reader, const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return missingFile();
    FileStamp now = stampOf(st);
    for (auto it = reader.recent.begin(); it != reader.recent.end(); ++it) {
        if (it->path != path)
            continue;
        if (profile_snapshot_reusable(it->stamp, it->readStart, now)) {
            reader.recent.splice(reader.recent.begin(), reader.recent, it);
            return reader.recent.front().file;
        }
        reader.recent.erase(it);
        break;
    }
    Snapshot snapshot;
    if (!readSnapshot(path, snapshot))
        return missingFile();
    reader.recent.push_front(std::move(snapshot));
    if (reader.recent.size() > kKeptSnapshots)
        reader.recent.pop_back();
    return reader.recent.front().file;
}

// The calling thread's session when `path` is its file as the caller wrote
// it, else null.
Session *sessionFor(LPCSTR path)
{
    Session *session = t_session;
    return session && path && strcmp(session->rawPath.c_str(), path) == 0 ? session : nullptr;
}

// The file to answer from; `holder` keeps it alive when no session does, and
// `cache` is the session's section cache, or null.
const ProfileFile &fileFor(LPCSTR path, std::shared_ptr<const ProfileFile> &holder, SectionCache *&cache)
{
    cache = nullptr;
    if (Session *session = sessionFor(path)) {
        cache = &session->lastSection;
        return *session->file;
    }
    std::string converted = linux_path(path);
    if (Session *session = t_session; session && converted == session->path) {
        cache = &session->lastSection;
        return *session->file;
    }
    ReaderState &reader = state();
    std::lock_guard<std::mutex> guard(reader.lock);
    holder = currentFile(reader, converted);
    return *holder;
}

// A key of the session's file, as a load reads thousands of them: found in
// the snapshot without a lock, a copy or a shared pointer; null when absent.
//
// Loads mostly read a section's keys in the order of the file, so the key
// after the one answered last is tried first, by the caller's exact text.
const ProfileKey *sessionKey(Session &session, LPCSTR section, LPCSTR key)
{
    SectionCache &cache = session.lastSection;
    const ProfileSection *found = findSection(*session.file, section, &cache);
    if (!found)
        return nullptr;
    const ProfileKey *entry = nullptr;
    if (cache.nextKey < found->keys.size()) {
        const ProfileKey &next = found->keys[cache.nextKey];
        if (next.answersExactly && strcmp(next.name.c_str(), key) == 0)
            entry = &next;
    }
    if (!entry)
        entry = findKey(*found, key);
    if (entry)
        cache.nextKey = static_cast<size_t>(entry - found->keys.data()) + 1;
    return entry;
}

// Any read outside the fast path of a session key.
[[gnu::noinline]] DWORD readProfile(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize,
                                    LPCSTR path)
{
    try {
        std::shared_ptr<const ProfileFile> holder;
        SectionCache *cache;
        const ProfileFile &file = fileFor(path, holder, cache);
        return answer(file, cache, section, key, defaultText, buffer, bufferSize);
    } catch (...) {
        // Out of memory while reading: answer as for a missing file.
        if (!section) {
            buffer[0] = '\0';
            return 0;
        }
        return copyDefault(defaultText, buffer, bufferSize);
    }
}

} // namespace

DWORD linux_profile_string(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize, LPCSTR path)
{
    if (!buffer || bufferSize == 0)
        return 0;
    if (Session *session = section && key ? sessionFor(path) : nullptr) {
        const ProfileKey *entry = sessionKey(*session, section, key);
        return entry && entry->hasValue ? copyValue(entry->value, buffer, bufferSize)
                                        : copyDefault(defaultText, buffer, bufferSize);
    }
    return readProfile(section, key, defaultText, buffer, bufferSize, path);
}

// Read as a string of at most 29 characters; an empty one gives the default.
UINT linux_profile_int(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path)
{
    if (Session *session = section && key ? sessionFor(path) : nullptr) {
        const ProfileKey *entry = sessionKey(*session, section, key);
        return entry && !entry->integer.empty ? entry->integer.value : static_cast<UINT>(defaultValue);
    }
    char text[30];
    if (readProfile(section, key, "", text, sizeof text, path) == 0)
        return static_cast<UINT>(defaultValue);
    return parsedInteger(text);
}

void linux_profile_session_begin(LPCSTR path)
{
    linux_profile_session_end();
    try {
        auto session = std::make_unique<Session>();
        session->rawPath = path ? path : "";
        session->path = linux_path(path);
        ReaderState &reader = state();
        std::lock_guard<std::mutex> guard(reader.lock);
        session->file = currentFile(reader, session->path);
        t_session = session.release();
    } catch (...) {
        // Without a snapshot every read checks the file itself.
    }
}

void linux_profile_session_end(void)
{
    delete t_session;
    t_session = nullptr;
}

void linux_profile_release(void)
{
    linux_profile_session_end();
    std::lock_guard<std::mutex> guard(g_stateLock);
    delete g_reader;
    g_reader = nullptr;
    delete g_missing;
    g_missing = nullptr;
}
