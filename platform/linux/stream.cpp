// Linux: paths with backslashes, and C streams with msvcrt's text mode.
//
// Every stream is a stdio stream over our own file descriptor (fopencookie),
// so that text mode can translate as msvcrt does: a write stores each "\n" as
// "\r\n" (a CR already there is not looked at); a read turns "\r\n" into "\n"
// (a lone CR stays) and ends at the first Ctrl-Z. Positions are those of the
// bytes on disk, so fseek(SEEK_END) and ftell give the byte size. A write
// reaches the kernel as one write(2) of the translated bytes, and "a"/"a+"
// open with O_APPEND, so that lines appended by several processes never tear.
#include "platform/linux/stream.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "platform/file_locks.h"
#include "platform/linux/lock.h"
#include "platform/lock_budget.h"

namespace {

// Bytes read from the file at a time in text mode.
constexpr size_t kAheadSize = 32768;

struct StreamFile {
    int fd;
    bool text;
    bool ended; // a Ctrl-Z was read: the data ends there until the next seek
    // Bytes read from the file and not yet handed out (text mode looks one
    // byte ahead after a CR), in kAheadSize bytes made at the first text-mode
    // read: a stream that is only measured or written never needs them.
    size_t start;
    size_t end;
    char *ahead;
    // A file opened only to read or only to append is measured from the
    // status its open took, as long as nothing else was done with it; until
    // the next read the kernel's position may then lag behind `position`
    // (an appending descriptor writes at the end wherever it stands).
    bool untouched;
    bool appending;
    bool positionKnown; // `position` is where the stream stands
    bool kernelBehind;  // the kernel's position is still to be moved there
    off64_t sizeAtOpen;
    off64_t position;
    // A stream of linux_fopen_append never moved through the C library (whose
    // seek leaves a position there that a new stream would not have): once
    // closed, it may serve the next one.
    bool reusable;
    // A stream of linux_fopen_append writes under the file's write lock, and
    // whether it holds it.
    bool lockedWrites;
    bool writeLocked;
};

// Moves the kernel's position to where the stream stands, once a measure has
// left it behind; false when that fails.
bool catchUp(StreamFile &file)
{
    file.untouched = false;
    file.positionKnown = false;
    if (!file.kernelBehind)
        return true;
    file.kernelBehind = false;
    if (file.appending)
        return true;
    return lseek64(file.fd, file.position, SEEK_SET) >= 0;
}

// At least `count` unread bytes in `ahead`: 1 when they are there, 0 at the
// end of the file, -1 on a read error.
int ensureAhead(StreamFile &file, size_t count)
{
    if (file.end - file.start >= count)
        return 1;
    if (!file.ahead && !(file.ahead = new (std::nothrow) char[kAheadSize]))
        return -1;
    memmove(file.ahead, file.ahead + file.start, file.end - file.start);
    file.end -= file.start;
    file.start = 0;
    while (file.end < count) {
        ssize_t got = read(file.fd, file.ahead + file.end, kAheadSize - file.end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            return 0;
        file.end += static_cast<size_t>(got);
    }
    return 1;
}

ssize_t readStream(void *cookie, char *out, size_t size)
{
    StreamFile &file = *static_cast<StreamFile *>(cookie);
    if (!catchUp(file))
        return -1;
    if (!file.text) {
        for (;;) {
            ssize_t got = read(file.fd, out, size);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }
    size_t produced = 0;
    while (produced < size && !file.ended) {
        // What was read ahead is handed out before the kernel is asked again:
        // at the end of a file that saves the read that finds nothing more.
        if (produced > 0 && file.start == file.end)
            break;
        int status = ensureAhead(file, 1);
        if (status <= 0) {
            if (status < 0 && produced == 0)
                return -1;
            break;
        }
        // The bytes before the first CR or Ctrl-Z pass unchanged.
        const char *from = file.ahead + file.start;
        size_t held = file.end - file.start;
        size_t window = held < size - produced ? held : size - produced;
        const char *cr = static_cast<const char *>(memchr(from, '\r', window));
        size_t run = cr ? static_cast<size_t>(cr - from) : window;
        const char *ctrlZ = static_cast<const char *>(memchr(from, '\x1A', run));
        if (ctrlZ)
            run = static_cast<size_t>(ctrlZ - from);
        memcpy(out + produced, from, run);
        produced += run;
        file.start += run;
        if (ctrlZ) {
            file.ended = true;
            break;
        }
        if (!cr)
            continue;
        // A CR, with room for one byte out: "\r\n" becomes "\n", a lone CR stays.
        status = ensureAhead(file, 2);
        if (status < 0 && produced == 0)
            return -1;
        if (status > 0 && file.ahead[file.start + 1] == '\n') {
            file.start += 2;
            out[produced++] = '\n';
            continue;
        }
        out[produced++] = '\r';
        ++file.start;
    }
    return static_cast<ssize_t>(produced);
}

// Drops the bytes read ahead, moving the file position back to where the
// reader stands.
bool dropAhead(StreamFile &file)
{
    if (file.end > file.start && lseek(file.fd, -static_cast<off_t>(file.end - file.start), SEEK_CUR) < 0)
        return false;
    file.start = file.end = 0;
    return true;
}

// A write that stopped part-way (a full disk) takes back the `written` bytes
// it left, so that no torn line remains for the next line to be glued to; but
// only while they are still the last bytes of the file.
void takeBack(int fd, size_t written)
{
    if (written == 0)
        return;
    int saved = errno;
    off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end >= static_cast<off_t>(written) && fstat(fd, &st) == 0 && st.st_size == end)
        (void)!ftruncate(fd, end - static_cast<off_t>(written));
    errno = saved;
}

// All of `data`, or none of it when the file takes back a partial write.
bool writeAll(int fd, const char *data, size_t size)
{
    size_t written = 0;
    while (written < size) {
        ssize_t put = write(fd, data + written, size - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            takeBack(fd, written);
            return false;
        }
        written += static_cast<size_t>(put);
    }
    return true;
}

// A record lock on the byte at `offset`: F_WRLCK to take, F_UNLCK to let go.
bool recordLock(int fd, uint64_t offset, short type)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// How long the appends of this process have waited for write locks lately.
LinuxLock &writeBudgetLock()
{
    static LinuxLock lock;
    return lock;
}
LockBudget g_writeBudget;

// Whether an append to `fd` has the file's write lock: tried, then waited for
// as long as the write budget allows, polled every millisecond.
bool takeWriteLock(int fd)
{
    if (recordLock(fd, kWriteLockOffset, F_WRLCK))
        return true;
    if (errno != EAGAIN && errno != EACCES)
        return false;
    struct stat before, after;
    const bool measured = fstat(fd, &before) == 0;
    std::lock_guard<LinuxLock> guard(writeBudgetLock());
    const uint64_t start = linux_milliseconds();
    const uint64_t deadline = start + g_writeBudget.allowance(start);
    bool had = false;
    for (uint64_t now = start; !had && now < deadline; now = linux_milliseconds()) {
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        had = recordLock(fd, kWriteLockOffset, F_WRLCK);
    }
    const uint64_t end = linux_milliseconds();
    const bool grew = measured && fstat(fd, &after) == 0 && after.st_size > before.st_size;
    g_writeBudget.spend(end, end - start, grew ? static_cast<uint64_t>(after.st_size - before.st_size) : 0);
    return had;
}

// All of `data` appended to a trace file's stream under the file's write
// lock, which a Windows build writing the same file under Wine needs; without
// it when it cannot be had in the budget, since an append of this build lands
// whole at the end anyway. The lock, once had, is held until the stream's
// descriptor closes (right after the line), which lets go of it without a
// call of its own.
bool appendLocked(StreamFile &file, const char *data, size_t size)
{
    if (!file.writeLocked)
        file.writeLocked = takeWriteLock(file.fd);
    return writeAll(file.fd, data, size);
}

// The bytes written: all of them, or 0 on failure. Never -1: glibc takes the
// write operation's answer as a count on unbuffered streams, and would then
// go on writing from past the caller's data.
ssize_t writeStream(void *cookie, const char *data, size_t size)
{
    StreamFile &file = *static_cast<StreamFile *>(cookie);
    if (!catchUp(file) || !dropAhead(file))
        return 0;
    auto put = [&file](const char *bytes, size_t count) {
        return file.lockedWrites ? appendLocked(file, bytes, count) : writeAll(file.fd, bytes, count);
    };
    if (!file.text)
        return put(data, size) ? static_cast<ssize_t>(size) : 0;
    const char *end = data + size;
    // Translated as a whole, so that the whole reaches the file in one write:
    // in the stack buffer when it holds the text at twice its size (a line
    // is written there without counting its line ends first).
    char small[4096];
    std::unique_ptr<char[]> large;
    char *translated = small;
    if (size > sizeof small / 2) {
        size_t lineEnds = 0;
        for (const char *at = data; (at = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at))));
             ++at)
            ++lineEnds;
        if (lineEnds == 0)
            return put(data, size) ? static_cast<ssize_t>(size) : 0;
        const size_t translatedSize = size + lineEnds;
        if (translatedSize > sizeof small) {
            large.reset(new (std::nothrow) char[translatedSize]);
            if (!large)
                return 0;
            translated = large.get();
        }
    }
    size_t used = 0;
    for (const char *at = data; at < end;) {
        const char *lineEnd = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
        size_t run = static_cast<size_t>((lineEnd ? lineEnd : end) - at);
        memcpy(translated + used, at, run);
        used += run;
        at += run;
        if (lineEnd) {
            translated[used++] = '\r';
            translated[used++] = '\n';
            ++at;
        }
    }
    return put(translated, used) ? static_cast<ssize_t>(size) : 0;
}

// A measure (the end, then the position) right after a read-only open asks
// the kernel nothing: the open's status gave the size.
int seekStream(void *cookie, off64_t *offset, int whence)
{
    StreamFile &file = *static_cast<StreamFile *>(cookie);
    off64_t position;
    if (whence == SEEK_END && file.untouched && *offset == 0) {
        position = file.sizeAtOpen;
        file.kernelBehind = true;
    } else if (whence == SEEK_CUR && *offset == 0 && file.positionKnown && file.start == file.end) {
        position = file.position;
    } else if (whence == SEEK_SET && *offset == 0 && file.kernelBehind && !file.appending) {
        // Only a measure came since the open: the kernel still stands at the start.
        position = 0;
        file.kernelBehind = false;
    } else {
        off64_t from = whence == SEEK_CUR ? *offset - static_cast<off64_t>(file.end - file.start) : *offset;
        if (whence == SEEK_CUR && file.kernelBehind) {
            from = file.position + *offset;
            whence = SEEK_SET;
        }
        position = lseek64(file.fd, from, whence);
        if (position < 0)
            return -1;
        file.kernelBehind = false;
    }
    file.untouched = false;
    file.positionKnown = true;
    file.position = position;
    file.start = file.end = 0;
    file.ended = false;
    *offset = position;
    return 0;
}

// A seek asked through the C library.
int seekThroughLibrary(void *cookie, off64_t *offset, int whence)
{
    static_cast<StreamFile *>(cookie)->reusable = false;
    return seekStream(cookie, offset, whence);
}

// The append streams and their files, so that a text can be written to the
// descriptor without the stream's layers. A stream opened while the table is
// full is written through fwrite as any other.
struct AppendEntry {
    FILE *stream;
    StreamFile *file;
};
constexpr size_t kAppendEntries = 64;
AppendEntry g_appendEntries[kAppendEntries];
size_t g_appendEntryCount = 0;
// Made at the first append stream, in the library's own storage, never on
// the heap: an unloaded library keeps nothing (it is never destroyed, and
// streams may close at exit).
LinuxLock &appendEntriesLock()
{
    static LinuxLock lock;
    return lock;
}

// Entries taken out of the table so far (changed under its lock): an entry a
// thread found or registered is still there while this count has not moved.
std::atomic<unsigned> g_entriesRemoved{0};

// The calling thread's last entry found or registered, so that a trace line
// writes and measures its stream without taking the lock again (trivially
// destructible, as a thread-local must be here).
struct LastEntry {
    AppendEntry entry;
    unsigned removed; // g_entriesRemoved then
};
thread_local LastEntry t_lastEntry;

// Under the lock.
void noteEntry(const AppendEntry &entry) { t_lastEntry = {entry, g_entriesRemoved.load(std::memory_order_relaxed)}; }
void removeEntry(size_t index)
{
    g_appendEntries[index] = g_appendEntries[--g_appendEntryCount];
    g_entriesRemoved.fetch_add(1, std::memory_order_release);
}

void registerAppend(FILE *stream, StreamFile *file)
{
    std::lock_guard<LinuxLock> guard(appendEntriesLock());
    if (g_appendEntryCount < kAppendEntries) {
        g_appendEntries[g_appendEntryCount++] = {stream, file};
        noteEntry({stream, file});
    }
}

void forgetAppend(StreamFile *file)
{
    std::lock_guard<LinuxLock> guard(appendEntriesLock());
    for (size_t i = 0; i < g_appendEntryCount; ++i)
        if (g_appendEntries[i].file == file) {
            removeEntry(i);
            return;
        }
}

StreamFile *appendFileOf(FILE *stream)
{
    const LastEntry &last = t_lastEntry;
    if (last.entry.stream == stream && last.removed == g_entriesRemoved.load(std::memory_order_acquire))
        return last.entry.file;
    std::lock_guard<LinuxLock> guard(appendEntriesLock());
    for (size_t i = 0; i < g_appendEntryCount; ++i)
        if (g_appendEntries[i].stream == stream) {
            noteEntry(g_appendEntries[i]);
            return g_appendEntries[i].file;
        }
    return nullptr;
}

// Streams of linux_fopen_append closed and kept, each with its file, for the
// next ones: a trace line opens its file and closes it again, and a stream
// made and released at every line costs it more than the rest of its own
// work. Guarded by the append streams' lock; released when the library unloads.
constexpr size_t kIdleStreams = 2;
AppendEntry g_idleStreams[kIdleStreams];
size_t g_idleStreamCount = 0;
bool g_idleStreamsReleased = false;

void resetFile(StreamFile &file, int fd, const char *mode, bool update, const struct stat &st)
{
    file.fd = fd;
    file.text = !strchr(mode, 'b');
    file.ended = false;
    file.start = file.end = 0;
    file.untouched = (mode[0] == 'r' || mode[0] == 'a') && !update;
    file.appending = mode[0] == 'a';
    file.positionKnown = false;
    file.kernelBehind = false;
    file.sizeAtOpen = st.st_size;
    file.position = 0;
    file.reusable = true; // kept streams only: the open of any other says otherwise
    file.lockedWrites = true;
    file.writeLocked = false;
}

// A kept stream over `fd`, registered as a new one would be; null when none
// is kept.
FILE *reuseIdleStream(int fd, const struct stat &st)
{
    FILE *stream = nullptr;
    {
        std::lock_guard<LinuxLock> guard(appendEntriesLock());
        if (g_idleStreamCount == 0 || g_appendEntryCount == kAppendEntries)
            return nullptr;
        const AppendEntry idle = g_idleStreams[--g_idleStreamCount];
        resetFile(*idle.file, fd, "a", false, st);
        g_appendEntries[g_appendEntryCount++] = idle;
        noteEntry(idle);
        stream = idle.stream;
    }
    clearerr(stream);
    return stream;
}

int closeStream(void *cookie)
{
    auto *file = static_cast<StreamFile *>(cookie);
    if (file->appending)
        forgetAppend(file);
    int status = file->fd >= 0 ? close(file->fd) : 0; // a kept stream's file is closed already
    delete[] file->ahead;
    delete file;
    return status == 0 ? 0 : -1;
}

// The status of the calling thread's last read-only open (trivially
// destructible: a thread-local with a destructor would pin the library).
struct ReadStatus {
    bool held;
    char path[260];
    struct stat status;
    int64_t openedNs; // monotonic clock
    bool throughLink; // the path was a symbolic link, owned by linkOwner
    uid_t linkOwner;
};

// A status this old no longer stands for the file as it is.
constexpr int64_t kReadStatusLifeNs = 1000000000;

int64_t monotonicNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

thread_local ReadStatus t_readStatus;

void noteOpen(const char *path, const char *mode, const struct stat &status, const struct stat *link)
{
    t_readStatus.held = false;
    t_readStatus.throughLink = link != nullptr;
    t_readStatus.linkOwner = link ? link->st_uid : 0;
    if (mode[0] != 'r' || strchr(mode, '+') || !S_ISREG(status.st_mode))
        return;
    size_t length = strlen(path);
    t_readStatus.held = length < sizeof t_readStatus.path;
    if (!t_readStatus.held)
        return;
    memcpy(t_readStatus.path, path, length + 1);
    t_readStatus.status = status;
    t_readStatus.openedNs = monotonicNs();
}

// Whether the file open on `fd` (of status `opened`, taken just now) has the
// name it was opened by as its only name: a second name planted for another
// file of the user's (a hard link in a folder anyone may write) must never
// lead the writes there, even when it is removed again between the open and
// this check. A link count and a look-up of the path cannot tell that
// together: the name may be removed between the look-up and the count it
// reads. What the open itself went through can: the name it resolved stays
// with the descriptor, and once removed it is never that name again (a link
// made anew is another). So the count taken first is one, and the name of
// the descriptor, read after it, is not gone: the count then was that of the
// opened name alone. A removal counts the link off before it lets go of the
// name, both under the folder's lock; a rename of the path onto itself that
// may replace nothing takes that lock and changes nothing, so that a removal
// under way when the count was read has let go of the name before it is
// read. Without /proc the path is looked up instead, which leaves a narrow
// window open.
bool onlyNameOf(int fd, const char *path, const struct stat &opened)
{
    if (opened.st_nlink != 1)
        return false;
    (void)renameat2(AT_FDCWD, path, AT_FDCWD, path, RENAME_NOREPLACE);
    // Only the end of the name tells; one that may have been cut short is
    // looked up instead (a trace file's path holds at most 259 characters).
    char link[32], name[512];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, name, sizeof name);
    if (length > 0 && static_cast<size_t>(length) < sizeof name) {
        static constexpr char kGone[] = " (deleted)";
        constexpr size_t kGoneLength = sizeof kGone - 1;
        const size_t pathLength = strlen(path);
        const bool gone =
            static_cast<size_t>(length) >= kGoneLength &&
            memcmp(name + length - kGoneLength, kGone, kGoneLength) == 0 &&
            (pathLength < kGoneLength || memcmp(path + pathLength - kGoneLength, kGone, kGoneLength) != 0);
        return !gone;
    }
    struct stat named;
    return lstat(path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
           named.st_nlink == 1;
}

// Opened without blocking (a FIFO or a device in a file's place would hang the
// open or the first read) and kept only when it is a regular file. A file
// opened for writing is never reached through a link: a symbolic link in its
// place fails the open, a file with a second hard link is refused, and it is
// truncated ("w") only once it has proved to be its own file. `st` receives
// its status. Every open proves its own file: a status taken by an earlier
// open of the path would leave a moment in which a link could be planted.
//
// A file opened for reading is opened first as itself: only when the path is
// a symbolic link is the link's status taken (into `link`, `linked` set) and
// the file it leads to opened, so that who owns the path is known without a
// look-up of its own in the common case.
int openRegularFile(const char *path, const char *mode, bool update, struct stat &st, struct stat &link, bool &linked)
{
    const bool writing = mode[0] != 'r';
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (update ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    if (writing)
        flags |= O_CREAT;
    if (mode[0] == 'a')
        flags |= O_APPEND;
    linked = false;
    int fd = open(path, flags, 0666);
    if (fd < 0 && errno == ELOOP && !writing && lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        linked = true;
        fd = open(path, flags & ~O_NOFOLLOW, 0666);
    }
    if (fd < 0) {
        // The C runtime on Windows refuses a directory; a link in a written
        // file's place is the same refusal.
        if (errno == EISDIR || errno == ELOOP)
            errno = EACCES;
        return -1;
    }
    int refusal = 0;
    if (fstat(fd, &st) != 0)
        refusal = errno;
    else if (!S_ISREG(st.st_mode) || (writing && !onlyNameOf(fd, path, st)))
        refusal = EACCES;
    else if (mode[0] == 'w' && ftruncate(fd, 0) != 0) // O_NONBLOCK stays: it changes nothing for a regular file
        refusal = errno;
    if (refusal != 0) {
        close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

} // namespace

bool linux_record_lock(int fd, uint64_t offset) noexcept { return recordLock(fd, offset, F_WRLCK); }

uint64_t linux_milliseconds() noexcept
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

bool linux_peek_read_status(const char *path, struct stat &status, const struct stat *&link)
{
    static thread_local struct stat linkStatus;
    if (!t_readStatus.held || !path || strcmp(path, t_readStatus.path) != 0 ||
        monotonicNs() - t_readStatus.openedNs > kReadStatusLifeNs)
        return false;
    status = t_readStatus.status;
    link = nullptr;
    if (t_readStatus.throughLink) {
        linkStatus = {};
        linkStatus.st_uid = t_readStatus.linkOwner;
        link = &linkStatus;
    }
    return true;
}

bool linux_take_read_status(const char *path, struct stat &status)
{
    if (!t_readStatus.held || !path || strcmp(path, t_readStatus.path) != 0)
        return false;
    t_readStatus.held = false;
    if (monotonicNs() - t_readStatus.openedNs > kReadStatusLifeNs)
        return false;
    status = t_readStatus.status;
    return true;
}

std::string linux_path(const char *path)
{
    std::string converted = path ? path : "";
    for (char &c : converted)
        if (c == '\\')
            c = '/';
    return converted;
}

namespace {

// linux_fopen; a stream of linux_fopen_append when `keepable`.
FILE *openStream(const char *path, const char *mode, bool keepable) noexcept
{
    if (!path || !mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    bool update = strchr(mode, '+') != nullptr;
    // The path with slashes for separators, on the stack (a path too long
    // for it is too long for the system too).
    char converted[PATH_MAX];
    size_t length = strlen(path);
    if (length >= sizeof converted) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    memcpy(converted, path, length + 1);
    char *const end = converted + length;
    for (char *at = converted; (at = static_cast<char *>(memchr(at, '\\', static_cast<size_t>(end - at))));)
        *at++ = '/';
    t_readStatus.held = false;
    struct stat st, link;
    bool linked;
    int fd = openRegularFile(converted, mode, update, st, link, linked);
    if (fd < 0)
        return nullptr;
    if (keepable)
        if (FILE *stream = reuseIdleStream(fd, st))
            return stream;
    auto *file = new (std::nothrow) StreamFile;
    if (!file) {
        close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    file->ahead = nullptr;
    resetFile(*file, fd, mode, update, st);
    file->reusable = keepable;
    file->lockedWrites = keepable;
    const char stdioMode[3] = {mode[0], update ? '+' : '\0', '\0'};
    cookie_io_functions_t operations = {readStream, writeStream, seekThroughLibrary, closeStream};
    FILE *stream = fopencookie(file, stdioMode, operations);
    if (!stream) {
        close(fd);
        delete file;
        errno = ENOMEM;
    } else {
        noteOpen(converted, mode, st, linked ? &link : nullptr);
        if (file->appending)
            registerAppend(stream, file);
    }
    return stream;
}

} // namespace

FILE *linux_fopen(const char *path, const char *mode) noexcept { return openStream(path, mode, false); }

FILE *linux_fopen_append(const char *path) noexcept { return openStream(path, "a", true); }

int linux_write_text(FILE *stream, const char *text) noexcept
{
    if (!stream || !text) {
        errno = EINVAL;
        return -1;
    }
    size_t length = strlen(text);
    if (length > static_cast<size_t>(INT32_MAX))
        return -1;
    StreamFile *file = __fpending(stream) == 0 ? appendFileOf(stream) : nullptr;
    if (!file)
        return fwrite(text, 1, length, stream) == length ? static_cast<int>(length) : -1;
    return writeStream(file, text, length) == static_cast<ssize_t>(length) || length == 0 ? static_cast<int>(length)
                                                                                          : -1;
}

long long linux_stream_size(FILE *stream) noexcept
{
    if (!stream)
        return -1;
    StreamFile *file = __fpending(stream) == 0 ? appendFileOf(stream) : nullptr;
    if (!file)
        return fseeko(stream, 0, SEEK_END) == 0 ? static_cast<long long>(ftello(stream)) : -1;
    off64_t offset = 0;
    return seekStream(file, &offset, SEEK_END) == 0 ? static_cast<long long>(offset) : -1;
}

int linux_fclose(FILE *stream) noexcept
{
    int fd = -1;
    if (stream && __fpending(stream) == 0) {
        std::lock_guard<LinuxLock> guard(appendEntriesLock());
        for (size_t i = 0; i < g_appendEntryCount && !g_idleStreamsReleased && g_idleStreamCount < kIdleStreams; ++i) {
            AppendEntry &entry = g_appendEntries[i];
            if (entry.stream != stream)
                continue;
            if (entry.file->reusable) {
                fd = entry.file->fd;
                entry.file->fd = -1;
                g_idleStreams[g_idleStreamCount++] = entry;
                removeEntry(i);
            }
            break;
        }
    }
    if (fd < 0)
        return fclose(stream);
    return close(fd) == 0 ? 0 : EOF;
}

void linux_stream_release() noexcept
{
    AppendEntry idle[kIdleStreams];
    size_t count;
    {
        std::lock_guard<LinuxLock> guard(appendEntriesLock());
        g_idleStreamsReleased = true;
        count = g_idleStreamCount;
        for (size_t i = 0; i < count; ++i)
            idle[i] = g_idleStreams[i];
        g_idleStreamCount = 0;
    }
    for (size_t i = 0; i < count; ++i)
        fclose(idle[i].stream);
}
