// Linux: GetPrivateProfileIntA and GetPrivateProfileStringA, answering as
// Windows does through the rules of platform/profile/.
//
// This unit reads the files and keeps them: a load reads thousands of keys,
// so the parsed file is kept and reused while its stat signature shows it
// unchanged and it was not racily clean when read (see platform/linux/snapshot.h).
// Inside a session the snapshot confirmed at its start answers without any
// further stat; a session begun right after the file was opened to check its
// presence takes that open's status instead of a stat of its own.
//
// Memory: a parsed file is one copy of its text and an index of its sections,
// at most twice the file (see ProfileText). Between calls at most kKeptSnapshots files are kept: the one read
// last whatever its size (a load of a large file would otherwise read and
// parse it again at every call), older ones only while all of them together
// stay within kKeptBudget bytes.
//
// Only regular files are read. A directory ('.'), a missing file, a device or
// a FIFO answers as a missing file; Linux has no DOS device names, so
// "nul.ini" is an ordinary file name here.
#include "platform/linux/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/error.h"
#include "platform/linux/stream.h"
#include "platform/profile/text.h"
#include "platform/linux/snapshot.h"
#include "base/ascii.h"

namespace {

constexpr size_t kKeptSnapshots = 4;
// Far above the parse of any real brelo.ini (254 records take some 21 KB).
constexpr size_t kKeptBudget = 8u << 20;

using SharedFile = std::shared_ptr<const ProfileText>;

struct Snapshot {
    std::string path;
    FileStamp stamp;
    FileTime readStart;
    SharedFile file;
};

// Two locks, always taken in this order and never the other way round:
// g_stateLock (whether the state is made), then ReaderState::lock (the kept
// snapshots). Most paths hold only one: state() lets g_stateLock go before
// its caller takes the reader's lock; linux_profile_kept_bytes and the fork
// handlers hold both, in that order.
struct ReaderState {
    std::mutex lock;            // second: see above
    std::list<Snapshot> recent; // most recently used first
};

// The section a session found last, by the name exactly as it was asked for:
// a load reads several keys of one section in a row, and mostly reads them in
// the order of the file. The name is the caller's, copied; a name too long
// for the copy is not kept. Nothing here allocates.
//
// With line records, the record after the key read last is tried first. In
// a file without them, while each read of the section has been answered by
// the key line after the one before (from its first), those lines are noted:
// a key answers when no line before it in its section bears its name, so the
// next read needs only them and the line that follows.
struct SectionCache {
    static constexpr uint32_t kFollowed = 256; // a section's keys, and 255 aliases
    bool held = false;
    char name[64];
    bool found = false; // false: no such section
    ProfileSectionAt section{};
    uint32_t followed = 0; // the key lines read in a row; past kFollowed: not known
    uint32_t cursor = 0;   // the record after the key read last; without records, where the line after them starts
    struct Followed {
        uint32_t signature; // of its name (see signatureOf), to pass over most without comparing
        uint32_t lineStart; // where its name starts
    } lines[kFollowed];
};

// A session belongs to the thread that began it. While it lasts, that
// thread's reads of its file answer from its snapshot without the lock, a
// stat or a path conversion: a load makes thousands of reads.
struct Session {
    LPCSTR caller;       // the buffer Begin was given, whose text stays put until End
    std::string rawPath; // as the caller wrote it
    std::string path;    // converted
    SharedFile file;
    SectionCache lastSection;
};

// A plain pointer, released by End: a thread-local object with a destructor
// would keep the library from being unloaded while the thread lives.
thread_local Session *t_session = nullptr;

// Made on first use and released by linux_profile_release when the library
// unloads (its detach may still read profiles, so no static destructor does
// it): once the library is unmapped nothing could reach them any more.
std::mutex g_stateLock; // first: see ReaderState
ReaderState *g_reader = nullptr;
const SharedFile *g_missing = nullptr;

// A fork while another thread holds a lock would leave it held for ever in
// the child: each is taken around the fork and let go on both sides.
void lockForFork()
{
    g_stateLock.lock();
    if (g_reader)
        g_reader->lock.lock();
}

void unlockAfterFork()
{
    if (g_reader)
        g_reader->lock.unlock();
    g_stateLock.unlock();
}

ReaderState &state()
{
    static pthread_once_t forkHandlers = PTHREAD_ONCE_INIT;
    pthread_once(&forkHandlers, [] { pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork); });
    std::lock_guard<std::mutex> guard(g_stateLock);
    if (!g_missing) {
        SharedFile empty = ProfileText::empty();
        if (!empty)
            throw std::bad_alloc();
        g_missing = new SharedFile(std::move(empty));
    }
    if (!g_reader)
        g_reader = new ReaderState;
    return *g_reader;
}

// Made with the reader's state, before any use of its lock.
const SharedFile &missingFile() { return *g_missing; }

FileStamp stampOf(const struct stat &st)
{
    return FileStamp{static_cast<uint64_t>(st.st_dev),
                     static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_size),
                     {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)},
                     {static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)}};
}

// The bytes of the open file `fd` of `size` bytes as its status said, read
// once into a string of that size and the one byte more that shows the end
// (a file that grew meanwhile is read to its new end, the string doubling as
// it must); false on a read error.
bool readAll(int fd, size_t size, std::string &bytes)
{
    bytes.resize(size + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(used + 4096 > bytes.size() * 2 ? used + 4096 : bytes.size() * 2);
        ssize_t got = read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    bytes.resize(used);
    // The copy kept is held to twice the file: no spare capacity beyond that
    // byte (a file that changed size meanwhile is copied to its size).
    if (bytes.capacity() > used + 1)
        bytes.shrink_to_fit();
    return true;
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
    std::string bytes;
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, static_cast<size_t>(st.st_size), bytes);
    close(fd);
    if (!read)
        return false;
    snapshot.path = path;
    snapshot.stamp = stampOf(st);
    snapshot.file = ProfileText::parse(std::move(bytes));
    if (!snapshot.file)
        throw std::bad_alloc();
    return true;
}

// The file as it is now, from a kept snapshot when that is safe; `opened` is
// the status of the file as the caller just opened it, or null. Lock held.
SharedFile currentFile(ReaderState &reader, const std::string &path, const struct stat *opened)
{
    struct stat st;
    if (opened)
        st = *opened;
    else if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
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
    size_t kept = reader.recent.front().file->footprint();
    auto older = std::next(reader.recent.begin());
    size_t count = 1;
    while (older != reader.recent.end()) {
        const size_t bytes = older->file->footprint();
        if (count < kKeptSnapshots && kept + bytes <= kKeptBudget) {
            kept += bytes;
            ++count;
            ++older;
        } else {
            older = reader.recent.erase(older);
        }
    }
    return reader.recent.front().file;
}

// The calling thread's session when `path` is its file as the caller wrote
// it, else null.
Session *sessionFor(LPCSTR path)
{
    Session *session = t_session;
    if (!session || !path)
        return nullptr;
    // A load passes the buffer it began with at every key: that is its path.
    if (path == session->caller)
        return session;
    return path[0] == session->rawPath[0] && strcmp(session->rawPath.c_str(), path) == 0 ? session : nullptr;
}

// The file to answer from; `holder` keeps it alive when no session does.
const ProfileText &fileFor(LPCSTR path, SharedFile &holder)
{
    if (Session *session = sessionFor(path))
        return *session->file;
    std::string converted = linux_path(path);
    if (Session *session = t_session; session && converted == session->path)
        return *session->file;
    ReaderState &reader = state();
    std::lock_guard<std::mutex> guard(reader.lock);
    holder = currentFile(reader, converted, nullptr);
    return *holder;
}

// Whether `name` (a record's, from the file) is the caller's `text` byte for
// byte and needs no trimming: then it names the record as a look-up would.
bool namedExactly(std::string_view name, LPCSTR text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A; };
    return strncmp(name.data(), text, name.size()) == 0 && text[name.size()] == '\0' &&
           (name.empty() || (!blank(name.front()) && !blank(name.back())));
}

// The section of the caller's `name`, looked up and noted in the cache. With
// line records, the section after the keys read first: loads mostly go in
// the order of the file.
void lookUpSection(const ProfileText &file, LPCSTR name, SectionCache &cache)
{
    const std::string_view text = file.text();
    const size_t records = file.lineRecordCount();
    if (records > 0 && cache.found) {
        size_t r = cache.cursor;
        while (r < records && !(file.lineRecord(r).flags & ProfileLineRecord::kSection))
            ++r;
        if (r < records) {
            const ProfileLineRecord &next = file.lineRecord(r);
            const std::string_view nextName = text.substr(next.nameOffset, next.nameLength);
            if ((next.flags & ProfileLineRecord::kAnswers) && namedExactly(nextName, name)) {
                cache.section = ProfileSectionAt{next.nameOffset, next.nameLength,
                                                 static_cast<uint32_t>(next.nameOffset + next.valueDelta)};
                cache.held = nextName.size() < sizeof cache.name;
                if (cache.held)
                    memcpy(cache.name, name, nextName.size() + 1);
                cache.followed = 0;
                cache.cursor = static_cast<uint32_t>(r + 1);
                return;
            }
        }
    }
    const size_t length = strlen(name);
    cache.found = file.findSection(std::string_view(name, length), cache.section);
    cache.held = length < sizeof cache.name;
    if (cache.held)
        memcpy(cache.name, name, length + 1);
    cache.followed = 0;
    cache.cursor =
        records > 0 && cache.found ? static_cast<uint32_t>(file.recordAfter(cache.section)) : cache.section.keysBegin;
}

// A name's length and its first and last characters, case folded: equal for
// names that match.
uint32_t signatureOf(std::string_view name)
{
    if (name.empty())
        return 0;
    return static_cast<uint32_t>(name.size()) << 16 | static_cast<unsigned char>(asciiLower(name.front())) << 8 |
           static_cast<unsigned char>(asciiLower(name.back()));
}

// The key line after those read in a row: false at the end of the section.
bool followingLine(const ProfileText &file, uint32_t cursor, ProfileKeyLine &line, uint32_t &next)
{
    const size_t size = file.text().size();
    ProfileLineKind kind = ProfileLineKind::blank;
    while (cursor < size &&
           ((kind = file.lineAt(cursor, line, next)) == ProfileLineKind::blank || kind == ProfileLineKind::ignored))
        cursor = next;
    return cursor < size && kind == ProfileLineKind::key;
}

// A key of the session's file, as a load reads thousands of them: found in
// the snapshot without a lock, a copy or a shared pointer; false when absent.
bool sessionKey(Session &session, LPCSTR section, LPCSTR key, ProfileKeyLine &found)
{
    const ProfileText &file = *session.file;
    SectionCache &cache = session.lastSection;
    if (!cache.held || strcmp(cache.name, section) != 0)
        lookUpSection(file, section, cache);
    if (!cache.found)
        return false;
    const std::string_view text = file.text();
    if (file.lineRecordCount() > 0) {
        // The record after the key read last, when it answers and bears the
        // name as written; else the look-up.
        const uint32_t at = cache.cursor;
        if (at < file.lineRecordCount()) {
            const ProfileLineRecord &next = file.lineRecord(at);
            if ((next.flags & (ProfileLineRecord::kSection | ProfileLineRecord::kAnswers)) ==
                    ProfileLineRecord::kAnswers &&
                namedExactly(text.substr(next.nameOffset, next.nameLength), key)) {
                cache.cursor = at + 1;
                found = ProfileText::keyOf(next);
                return true;
            }
        }
        if (!file.findKey(cache.section, key, found))
            return false;
        cache.cursor = static_cast<uint32_t>(file.recordAfter(found.nameOffset));
        return true;
    }
    const std::string_view wanted(key);
    // Names with blanks at an end are trimmed by the full look-up.
    if (cache.followed <= SectionCache::kFollowed && !wanted.empty() && wanted.front() > ' ' && wanted.back() > ' ') {
        // Mostly the very bytes: folded only where they differ.
        auto named = [&](const ProfileKeyLine &line) {
            if (line.nameLength != wanted.size())
                return false;
            const char *name = text.data() + line.nameOffset;
            for (size_t i = 0; i < wanted.size(); ++i)
                if (name[i] != wanted[i] && asciiLower(name[i]) != asciiLower(wanted[i]))
                    return false;
            return true;
        };
        const uint32_t signature = signatureOf(wanted);
        ProfileKeyLine line;
        uint32_t next;
        // A line read before answers again.
        for (uint32_t i = 0; i < cache.followed; ++i) {
            if (cache.lines[i].signature != signature)
                continue;
            file.lineAt(cache.lines[i].lineStart, line, next);
            if (named(line)) {
                found = line;
                return true;
            }
        }
        const uint32_t at = cache.cursor;
        if (!followingLine(file, at, line, next))
            return false; // every key line of the section was read, none of this name
        if (line.mayAnswer && line.nameLength > 0 && named(line)) {
            if (cache.followed < SectionCache::kFollowed)
                cache.lines[cache.followed] = {signature, line.nameOffset};
            ++cache.followed;
            cache.cursor = next;
            found = line;
            return true;
        }
    }
    cache.followed = SectionCache::kFollowed + 1;
    return file.findKey(cache.section, key, found);
}

// Any read outside the fast path of a session key.
[[gnu::noinline]] DWORD readProfile(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize,
                                    LPCSTR path) noexcept
{
    try {
        SharedFile holder;
        return fileFor(path, holder).answerString(section, key, defaultText, buffer, bufferSize);
    } catch (...) {
        // Out of memory while reading: answer as for a missing file.
        linux_set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        if (!section) {
            buffer[0] = '\0';
            return 0;
        }
        return profile_copy_default(defaultText, buffer, bufferSize);
    }
}

} // namespace

DWORD linux_profile_string(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize,
                           LPCSTR path) noexcept
{
    if (!buffer || bufferSize == 0)
        return 0;
    if (Session *session = section && key ? sessionFor(path) : nullptr) {
        ProfileKeyLine entry;
        return sessionKey(*session, section, key, entry) && entry.hasValue
                   ? session->file->copyValue(entry, buffer, bufferSize)
                   : profile_copy_default(defaultText, buffer, bufferSize);
    }
    return readProfile(section, key, defaultText, buffer, bufferSize, path);
}

// Read as a string of at most 29 characters; an empty one gives the default.
UINT linux_profile_int(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path) noexcept
{
    if (Session *session = section && key ? sessionFor(path) : nullptr) {
        ProfileKeyLine entry;
        if (!sessionKey(*session, section, key, entry))
            return static_cast<UINT>(defaultValue);
        const ProfileInteger read = session->file->integer(entry);
        return read.empty ? static_cast<UINT>(defaultValue) : read.value;
    }
    try {
        SharedFile holder;
        return fileFor(path, holder).answerInt(section, key, defaultValue);
    } catch (...) {
        // Out of memory while reading: answer as for a missing file.
        linux_set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return static_cast<UINT>(defaultValue);
    }
}

void linux_profile_session_begin(LPCSTR path) noexcept
{
    linux_profile_session_end();
    try {
        auto session = std::make_unique<Session>();
        session->caller = path;
        session->rawPath = path ? path : "";
        session->path = linux_path(path);
        struct stat opened;
        bool known = linux_take_read_status(session->path.c_str(), opened);
        ReaderState &reader = state();
        std::lock_guard<std::mutex> guard(reader.lock);
        session->file = currentFile(reader, session->path, known ? &opened : nullptr);
        t_session = session.release();
    } catch (...) {
        // Without a snapshot every read checks the file itself.
    }
}

void linux_profile_session_end(void) noexcept
{
    delete t_session;
    t_session = nullptr;
}

size_t linux_profile_kept_bytes(void) noexcept
{
    std::lock_guard<std::mutex> stateGuard(g_stateLock);
    if (!g_reader)
        return 0;
    std::lock_guard<std::mutex> guard(g_reader->lock);
    size_t bytes = 0;
    for (const Snapshot &snapshot : g_reader->recent)
        bytes += snapshot.file->footprint();
    return bytes;
}

void linux_profile_release(void) noexcept
{
    linux_profile_session_end();
    std::lock_guard<std::mutex> guard(g_stateLock);
    delete g_reader;
    g_reader = nullptr;
    delete g_missing;
    g_missing = nullptr;
}
