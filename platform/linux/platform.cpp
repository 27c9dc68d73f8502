// The Linux platform: our own answers to the Win32 and C-runtime calls the
// system makes, given as Windows gives them.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>

#include <string>

#include "platform/file_locks.h"
#include "platform/linux/error.h"
#include "platform/linux/lock.h"
#include "platform/linux/profile.h"
#include "platform/linux/stream.h"

extern char **environ;

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ULL;

thread_local DWORD t_lastError = 0;

// `path` with slashes for separators into `converted`; false, errno ENOMEM,
// when memory runs out.
bool convertedPath(const char *path, std::string &converted) noexcept
{
    try {
        converted = linux_path(path);
        return true;
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

// The value of `name`: the exact name first, then, as Windows compares
// names without case, any variable whose name differs only in case.
const char *variableValue(LPCSTR name) noexcept
{
    if (!name || !*name || strchr(name, '='))
        return nullptr;
    if (const char *value = getenv(name))
        return value;
    size_t length = strlen(name);
    for (char **entry = environ; entry && *entry; ++entry)
        if (strncasecmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    return nullptr;
}

// getenv with the names compared as GetEnvironmentVariableA compares them.
char *variableText(const char *name) noexcept { return const_cast<char *>(variableValue(name)); }

// 0 for a missing and for an empty variable (one NUL written then); the size
// needed, NUL included, with the buffer untouched when the value does not fit.
DWORD environmentVariable(LPCSTR name, LPSTR buffer, DWORD bufferSize) noexcept
{
    const char *value = variableValue(name);
    if (!value) {
        t_lastError = ERROR_ENVVAR_NOT_FOUND;
        return 0;
    }
    size_t length = strlen(value);
    if (length == 0) {
        if (buffer && bufferSize > 0)
            buffer[0] = '\0';
        return 0;
    }
    if (!buffer || length >= bufferSize)
        return static_cast<DWORD>(length + 1);
    memcpy(buffer, value, length + 1);
    return static_cast<DWORD>(length);
}

void systemTime(FILETIME *now) noexcept
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t ticks =
        kEpochDifference + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
    now->dwLowDateTime = static_cast<DWORD>(ticks);
    now->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

BOOL toSystemTime(const FILETIME *fileTime, SYSTEMTIME *out) noexcept
{
    uint64_t ticks = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    if (ticks & 0x8000000000000000ULL)
        return FALSE;
    int64_t unixTicks = static_cast<int64_t>(ticks) - static_cast<int64_t>(kEpochDifference);
    int64_t seconds = unixTicks >= 0 ? unixTicks / 10000000 : -((-unixTicks + 9999999) / 10000000);
    int64_t remainder = unixTicks - seconds * 10000000;
    // The civil date of the day, by the proleptic Gregorian calendar in eras
    // of 400 years (gmtime without its locking and its time-zone state).
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t secondOfDay = seconds - days * 86400;
    int64_t shifted = days + 719468; // from 0000-03-01
    int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    int64_t dayOfEra = shifted - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153; // March = 0
    int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    int64_t year = yearOfEra + era * 400 + (month <= 2);
    int64_t weekday = (days % 7 + 11) % 7; // 1970-01-01 was a Thursday
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDayOfWeek = static_cast<WORD>(weekday);
    out->wDay = static_cast<WORD>(day);
    out->wHour = static_cast<WORD>(secondOfDay / 3600);
    out->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    out->wSecond = static_cast<WORD>(secondOfDay % 60);
    out->wMilliseconds = static_cast<WORD>(remainder / 10000);
    return TRUE;
}

// The identifiers are asked for at every trace line: each is learnt once per
// thread and kept until a fork, after which the child learns its own.
std::atomic<unsigned> g_forks{1};
pthread_once_t g_identifierForkHandler = PTHREAD_ONCE_INIT;

unsigned forksSoFar()
{
    pthread_once(&g_identifierForkHandler,
                 [] { pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }); });
    return g_forks.load(std::memory_order_relaxed);
}

// The identifier and the fork count it was learnt at (trivially destructible:
// a thread-local with a destructor would pin the library).
struct KeptIdentifier {
    unsigned forks;
    DWORD id;
};
std::atomic<uint64_t> g_processId{0}; // forks in the high half
thread_local KeptIdentifier t_threadId{0, 0};

DWORD processId() noexcept
{
    const unsigned forks = forksSoFar();
    const uint64_t kept = g_processId.load(std::memory_order_relaxed);
    if (static_cast<unsigned>(kept >> 32) == forks)
        return static_cast<DWORD>(kept);
    const DWORD id = static_cast<DWORD>(getpid());
    g_processId.store(static_cast<uint64_t>(forks) << 32 | id, std::memory_order_relaxed);
    return id;
}

DWORD threadId() noexcept
{
    const unsigned forks = forksSoFar();
    if (t_threadId.forks != forks)
        t_threadId = {forks, static_cast<DWORD>(syscall(SYS_gettid))};
    return t_threadId.id;
}

// What a program without a compatibility manifest sees on current Windows.
BOOL versionEx(OSVERSIONINFOA *info) noexcept
{
    if (!info)
        return FALSE;
    DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
        t_lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 2;
    info->dwBuildNumber = 9200;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    if (size == sizeof(OSVERSIONINFOEXA)) {
        auto *ex = reinterpret_cast<OSVERSIONINFOEXA *>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = VER_NT_WORKSTATION;
    }
    return TRUE;
}

BOOL createDirectory(LPCSTR path, void *) noexcept
{
    std::string converted;
    if (convertedPath(path, converted) && mkdir(converted.c_str(), 0777) == 0)
        return TRUE;
    t_lastError = linux_error_from_errno(errno);
    return FALSE;
}

// A lock's mutex, and its link in the list of every lock made, which the fork
// handlers walk: a child after fork finds each lock free, whichever thread
// held it in the parent.
struct LockRecord {
    pthread_mutex_t mutex;
    CRITICAL_SECTION *next;
};
static_assert(sizeof(LockRecord) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(LockRecord) <= alignof(CRITICAL_SECTION));

LockRecord &recordOf(CRITICAL_SECTION *lock) { return *reinterpret_cast<LockRecord *>(lock->opaque); }

// Forks in progress: a wait for a file lock gives up when one begins, so that
// a fork never waits behind it for the locks above.
std::atomic<int> g_forksUnderway{0};

pthread_mutex_t g_locksLock = PTHREAD_MUTEX_INITIALIZER; // guards the list
CRITICAL_SECTION *g_locks = nullptr;                     // every lock made, never deleted
pthread_once_t g_forkHandlers = PTHREAD_ONCE_INIT;

void makeMutex(pthread_mutex_t *mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// Before fork: every lock taken, so that no other thread is inside one while
// the child is made. Taken by trying, and all let go to start again when one
// is busy, so that locks nested in any order cannot deadlock here.
void beforeFork()
{
    g_forksUnderway.fetch_add(1);
    pthread_mutex_lock(&g_locksLock);
    for (;;) {
        CRITICAL_SECTION *busy = nullptr;
        for (CRITICAL_SECTION *lock = g_locks; lock && !busy; lock = recordOf(lock).next)
            if (pthread_mutex_trylock(&recordOf(lock).mutex) != 0)
                busy = lock;
        if (!busy)
            return;
        for (CRITICAL_SECTION *lock = g_locks; lock != busy; lock = recordOf(lock).next)
            pthread_mutex_unlock(&recordOf(lock).mutex);
        sched_yield();
    }
}

void afterForkInParent()
{
    for (CRITICAL_SECTION *lock = g_locks; lock; lock = recordOf(lock).next)
        pthread_mutex_unlock(&recordOf(lock).mutex);
    pthread_mutex_unlock(&g_locksLock);
    g_forksUnderway.fetch_sub(1);
}

// The child's one thread holds them all under another thread id: made anew.
void afterForkInChild()
{
    for (CRITICAL_SECTION *lock = g_locks; lock; lock = recordOf(lock).next)
        makeMutex(&recordOf(lock).mutex);
    pthread_mutex_init(&g_locksLock, nullptr);
    g_forksUnderway.store(0);
}

void installForkHandlers() { pthread_atfork(beforeFork, afterForkInParent, afterForkInChild); }

} // namespace

void linux_lock_init(CRITICAL_SECTION *lock) noexcept
{
    pthread_once(&g_forkHandlers, installForkHandlers);
    pthread_mutex_lock(&g_locksLock);
    bool known = false;
    for (CRITICAL_SECTION *made = g_locks; made && !known; made = recordOf(made).next)
        known = made == lock;
    CRITICAL_SECTION *next = known ? recordOf(lock).next : g_locks;
    makeMutex(&recordOf(lock).mutex);
    recordOf(lock).next = next;
    if (!known)
        g_locks = lock;
    pthread_mutex_unlock(&g_locksLock);
}
namespace {
// The locks this thread is inside. A thread inside none waits for a fork
// underway before it enters one: a fork takes every lock only when all are
// free at once, which threads entering them again and again would otherwise
// put off for seconds. Threads inside some go on, to leave them.
thread_local unsigned t_locksEntered = 0;
} // namespace

void linux_lock_enter(CRITICAL_SECTION *lock) noexcept
{
    if (t_locksEntered == 0)
        while (g_forksUnderway.load() != 0)
            sched_yield();
    pthread_mutex_lock(&recordOf(lock).mutex);
    ++t_locksEntered;
}
void linux_lock_leave(CRITICAL_SECTION *lock) noexcept
{
    --t_locksEntered;
    pthread_mutex_unlock(&recordOf(lock).mutex);
}

namespace {

// localtime_r alone reads TZ only once per process, so tzset runs whenever TZ
// has changed; but not at every call, since tzset itself looks at the zone
// file each time, a file system call for every trace line. As on Windows, the
// zone of a process without TZ is the one it first saw.
struct tm *localTime(const time_t *when, struct tm *out) noexcept
{
    static pthread_mutex_t zoneLock = PTHREAD_MUTEX_INITIALIZER;
    static bool zoneKnown = false;
    static bool zonePresent = false;
    static char zoneSeen[256];
    // The last answer: a trace line asks for the same second as the one
    // before, most of the time.
    static bool lastKnown = false;
    static time_t lastWhen;
    static struct tm lastAnswer;
    if (!when || !out)
        return nullptr;
    pthread_mutex_lock(&zoneLock);
    const char *zone = getenv("TZ");
    // A TZ too long to keep counts as changed at every call.
    const bool fits = !zone || strlen(zone) < sizeof zoneSeen;
    const bool same = zoneKnown && fits && (zone ? zonePresent && strcmp(zoneSeen, zone) == 0 : !zonePresent);
    if (!same) {
        tzset();
        zoneKnown = fits;
        zonePresent = zone != nullptr;
        if (zone && fits)
            memcpy(zoneSeen, zone, strlen(zone) + 1);
        lastKnown = false;
    }
    struct tm *answer = out;
    if (lastKnown && lastWhen == *when) {
        *out = lastAnswer;
    } else if ((answer = localtime_r(when, out)) != nullptr) {
        lastKnown = zoneKnown;
        lastWhen = *when;
        lastAnswer = *out;
    }
    pthread_mutex_unlock(&zoneLock);
    return answer;
}

// Formatted first and handed over in one piece: an unbuffered stream then
// reaches its file in one write. Returns the characters formatted, before
// any text-mode translation, as msvcrt does.
int formattedWrite(FILE *stream, const char *format, va_list args) noexcept
{
    char small[1024];
    va_list attempt;
    va_copy(attempt, args);
    int length = vsnprintf(small, sizeof small, format, attempt);
    va_end(attempt);
    if (length < 0)
        return -1;
    const char *text = small;
    std::unique_ptr<char[]> large;
    if (static_cast<size_t>(length) >= sizeof small) {
        large.reset(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
        if (!large)
            return -1;
        vsnprintf(large.get(), static_cast<size_t>(length) + 1, format, args);
        text = large.get();
    }
    size_t written = fwrite(text, 1, static_cast<size_t>(length), stream);
    return written == static_cast<size_t>(length) ? length : -1;
}

// Windows removes files only.
int removePath(const char *path) noexcept
{
    std::string converted;
    if (!convertedPath(path, converted))
        return -1;
    if (unlink(converted.c_str()) == 0)
        return 0;
    if (errno == EISDIR)
        errno = EACCES;
    return -1;
}

// Windows refuses to rename onto an existing file.
int renamePath(const char *from, const char *to) noexcept
{
    std::string source, target;
    if (!convertedPath(from, source) || !convertedPath(to, target))
        return -1;
    struct stat st;
    if (source == target)
        return lstat(source.c_str(), &st) == 0 ? 0 : -1;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without RENAME_NOREPLACE: check first (not atomic).
    if (lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(source.c_str(), target.c_str());
}

int accessPath(const char *path, int mode) noexcept
{
    int how = mode == 0 ? F_OK : ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
    std::string converted;
    if (!convertedPath(path, converted))
        return -1;
    return access(converted.c_str(), how);
}

FILE *standardError() noexcept { return stderr; }
FILE *standardOutput() noexcept { return stdout; }

// O_APPEND: every write(2) lands whole at the end; a rename or an unlink by
// another process leaves the open file as it is.
FILE *appendStream(const char *path) noexcept { return linux_fopen_append(path); }

} // namespace

// An flock(2) on the file itself and a record lock on the bytes the Windows
// build locks (file_locks.h), through a descriptor of its own opened for
// writing only: another user can hold it only by opening the file, no file
// or directory planted beside it changes it, and a Windows build writing the
// same file under Wine (whose server takes record locks for its byte-range
// locks) is held off as well.
struct PlatformFileLock {
    int file;
};

namespace {

// Whether `path` still names the file open on `fd`.
bool namesFile(const std::string &path, int fd)
{
    struct stat named, held;
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// The regular file at `path` opened for writing only (never through a link,
// never blocking, never created), or -1 with errno set.
int openToLock(const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
        errno = EACCES;
    }
    return fd;
}

// 0 when both locks are had; else the errno of the one refused (EWOULDBLOCK:
// held by another). A refused record lock lets go of the flock.
int lockBoth(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EAGAIN ? EWOULDBLOCK : errno;
    if (linux_record_lock(fd, kRotationLockOffset))
        return 0;
    int error = errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
    flock(fd, LOCK_UN);
    return error;
}

// Null with the last-error for `error` (an errno; EWOULDBLOCK: busy).
PlatformFileLock *refused(int error)
{
    t_lastError = error == EWOULDBLOCK ? ERROR_LOCK_VIOLATION
                  : error == ENOENT    ? ERROR_FILE_NOT_FOUND
                  : error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS ? ERROR_NOT_SUPPORTED
                                                                              : linux_error_from_errno(error);
    return nullptr;
}

PlatformFileLock *fileLockAcquire(const char *path, DWORD timeoutMilliseconds) noexcept
{
    std::string converted;
    if (!path || !convertedPath(path, converted))
        return refused(path ? ENOMEM : ENOENT);
    // Neither lock has a timed wait: polled, from 1 ms up to 2 ms between
    // tries (a waiter that slept long would starve behind busy holders).
    const uint64_t deadline = linux_milliseconds() + timeoutMilliseconds;
    long pause = 1;
    int fd = -1;
    int error = EWOULDBLOCK;
    for (;;) {
        if (fd < 0 && (fd = openToLock(converted)) < 0)
            return refused(errno);
        error = lockBoth(fd);
        if (error == 0) {
            if (namesFile(converted, fd)) {
                if (auto *lock = new (std::nothrow) PlatformFileLock{fd})
                    return lock;
                error = ENOMEM;
                break;
            }
            close(fd); // renamed away while this process waited: the file now there
            fd = -1;
            error = EWOULDBLOCK;
        } else if (error != EWOULDBLOCK && error != EINTR) {
            break;
        }
        uint64_t now = linux_milliseconds();
        if (now >= deadline || g_forksUnderway.load() != 0) {
            error = EWOULDBLOCK;
            break;
        }
        if (fd < 0)
            continue;
        uint64_t left = deadline - now;
        long wait = static_cast<uint64_t>(pause) < left ? pause : static_cast<long>(left);
        struct timespec delay = {wait / 1000, (wait % 1000) * 1000000};
        nanosleep(&delay, nullptr);
        pause = 2;
    }
    if (fd >= 0)
        close(fd); // releases the locks if they were had
    return refused(error);
}

long long fileLockSize(PlatformFileLock *lock) noexcept
{
    struct stat st;
    return lock && fstat(lock->file, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void fileLockRelease(PlatformFileLock *lock) noexcept
{
    if (!lock)
        return;
    close(lock->file); // the locks go with the last descriptor
    delete lock;
}

uint64_t tickCount() noexcept { return linux_milliseconds(); }

// root, this process's user, or another.
PlatformFileOwner ownerOf(uid_t uid)
{
    return uid == 0 ? kOwnerAdministrators : uid == geteuid() ? kOwnerThisUser : kOwnerOther;
}

int fileOwnership(const char *path, PlatformFileOwnership *facts) noexcept
{
    std::string converted;
    struct stat named, file;
    const struct stat *link = nullptr;
    if (!path || !facts || !convertedPath(path, converted))
        return -1;
    // The file this thread has just opened for reading at that path is judged
    // as it was opened; any other is looked up.
    if (!linux_peek_read_status(converted.c_str(), file, link)) {
        if (lstat(converted.c_str(), &named) != 0)
            return -1;
        if (S_ISLNK(named.st_mode)) {
            if (stat(converted.c_str(), &file) != 0)
                return -1;
            link = &named;
        } else {
            file = named;
        }
    }
    const bool throughLink = link != nullptr;
    // The link's owner could point it elsewhere: the less trusted of the two.
    const uid_t owner = throughLink && ownerOf(link->st_uid) > ownerOf(file.st_uid) ? link->st_uid : file.st_uid;
    facts->owner = ownerOf(owner);
    facts->writableByAll = (file.st_mode & S_IWOTH) != 0;
    facts->hasMode = true;
    facts->permissions = static_cast<unsigned>(file.st_mode & 07777);
    facts->throughLink = throughLink;
    snprintf(facts->ownerName, sizeof facts->ownerName, "uid %lu", static_cast<unsigned long>(owner));
    return 0;
}

} // namespace

DWORD linux_last_error(void) noexcept { return t_lastError; }
void linux_set_last_error(DWORD code) noexcept { t_lastError = code; }

DWORD linux_error_from_errno(int error) noexcept
{
    switch (error) {
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

extern const PlatformCalls kSystemPlatform = {
    .GetPrivateProfileIntA = linux_profile_int,
    .GetPrivateProfileStringA = linux_profile_string,
    .GetEnvironmentVariableA = environmentVariable,
    .GetSystemTimeAsFileTime = systemTime,
    .GetTickCount64 = tickCount,
    .FileTimeToSystemTime = toSystemTime,
    .GetCurrentProcessId = processId,
    .GetCurrentThreadId = threadId,
    .GetVersionExA = versionEx,
    .CreateDirectoryA = createDirectory,
    .GetLastError = linux_last_error,
    .InitializeCriticalSection = linux_lock_init,
    .EnterCriticalSection = linux_lock_enter,
    .LeaveCriticalSection = linux_lock_leave,
    .malloc = malloc,
    .calloc = calloc,
    .realloc = realloc,
    .free = free,
    .getenv = variableText,
    .time = time,
    .localtime = localTime,
    .fopen = linux_fopen,
    .fclose = linux_fclose,
    .fread = fread,
    .vfprintf = formattedWrite,
    .writeText = linux_write_text,
    .fseek = fseek,
    .ftell = ftell,
    .streamSize = linux_stream_size,
    .fflush = fflush,
    .setvbuf = setvbuf,
    .remove = removePath,
    .rename = renamePath,
    .access = accessPath,
    .standardError = standardError,
    .standardOutput = standardOutput,
    .fopenAppend = appendStream,
    .fileLockAcquire = fileLockAcquire,
    .fileLockSize = fileLockSize,
    .fileLockRelease = fileLockRelease,
    .fileOwnership = fileOwnership,
    .vsnprintf = vsnprintf,
    .ferror = ferror,
    .clearerr = clearerr,
};

void platform_profile_session_begin(LPCSTR path) noexcept { linux_profile_session_begin(path); }
void platform_profile_session_end(void) noexcept { linux_profile_session_end(); }
