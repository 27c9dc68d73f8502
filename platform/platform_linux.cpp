// The Linux platform: our own answers to the Win32 and C-runtime calls the
// system makes, given as Windows gives them.
#include "platform/platform.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/linux_profile.h"
#include "platform/linux_stream.h"

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ULL;

// Returns the length without the terminator when the value was copied, and the size needed with it
// when the buffer is missing or too small. Unset and empty variables both return 0; only an empty
// one also clears the buffer.
DWORD environmentVariable(LPCSTR name, LPSTR buffer, DWORD bufferSize)
{
    const char *value = name ? getenv(name) : nullptr;
    if (!value)
        return 0;
    size_t length = strlen(value);
    if (length == 0) {
        if (buffer && bufferSize > 0)
            buffer[0] = '\0';
        return 0;
    }
    // The terminator must fit too: for "abc" a size of 3 returns 4 and leaves the buffer
    // untouched, while a size of 4 copies and returns 3.
    if (!buffer || length >= bufferSize)
        return static_cast<DWORD>(length + 1);
    memcpy(buffer, value, length + 1);
    return static_cast<DWORD>(length);
}

void systemTime(FILETIME *now)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Counts 100-ns steps since 1601, so one second past the Unix epoch is 116444736010000000. The
    // two casts below split this into 32-bit halves.
    uint64_t ticks = kEpochDifference + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
                     static_cast<uint64_t>(ts.tv_nsec) / 100;
    now->dwLowDateTime = static_cast<DWORD>(ticks);
    now->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

BOOL toSystemTime(const FILETIME *fileTime, SYSTEMTIME *out)
{
    uint64_t ticks = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    // Refusing the top bit also keeps the signed conversion below in range.
    if (ticks & 0x8000000000000000ULL)
        return FALSE;
    int64_t unixTicks = static_cast<int64_t>(ticks) - static_cast<int64_t>(kEpochDifference);
    // Rounds down, also before 1970, so that the remainder is never negative: -1 tick gives second
    // -1 and remainder 9999999, hence 999 ms, where plain division would give second 0 and
    // remainder -1.
    int64_t seconds = unixTicks >= 0 ? unixTicks / 10000000 : -((-unixTicks + 9999999) / 10000000);
    int64_t remainder = unixTicks - seconds * 10000000;
    time_t when = static_cast<time_t>(seconds);
    struct tm utc;
    if (!gmtime_r(&when, &utc))
        return FALSE;
    out->wYear = static_cast<WORD>(utc.tm_year + 1900);
    out->wMonth = static_cast<WORD>(utc.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(utc.tm_wday);
    out->wDay = static_cast<WORD>(utc.tm_mday);
    out->wHour = static_cast<WORD>(utc.tm_hour);
    out->wMinute = static_cast<WORD>(utc.tm_min);
    out->wSecond = static_cast<WORD>(utc.tm_sec);
    out->wMilliseconds = static_cast<WORD>(remainder / 10000);
    return TRUE;
}

DWORD processId() { return static_cast<DWORD>(getpid()); }
DWORD threadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// What a program without a compatibility manifest sees on current Windows.
BOOL versionEx(OSVERSIONINFOA *info)
{
    if (!info)
        return FALSE;
    // The caller must set the size field before the call, as it alone tells which of the two
    // structures was passed.
    DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA))
        return FALSE;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 2;
    info->dwBuildNumber = 9200;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    // These fields exist only in the larger structure; writing them for the smaller one would run
    // past the caller's memory.
    if (size == sizeof(OSVERSIONINFOEXA)) {
        auto *ex = reinterpret_cast<OSVERSIONINFOEXA *>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = VER_NT_WORKSTATION;
    }
    return TRUE;
}

// Creates one level only, with the umask applied to 0777; a path that already exists gives FALSE.
BOOL createDirectory(LPCSTR path, void *)
{
    return mkdir(linux_path(path).c_str(), 0777) == 0 ? TRUE : FALSE;
}

// The mutex is built in place inside the caller's structure, so it must fit there, and initLock
// must run before enterLock or leaveLock.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));

pthread_mutex_t *mutexOf(CRITICAL_SECTION *lock) { return reinterpret_cast<pthread_mutex_t *>(lock->opaque); }

void initLock(CRITICAL_SECTION *lock)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Lets the owning thread enter again without blocking on itself; it must leave as many times
    // as it entered.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutexOf(lock), &attributes);
    pthread_mutexattr_destroy(&attributes);
}
void enterLock(CRITICAL_SECTION *lock) { pthread_mutex_lock(mutexOf(lock)); }
void leaveLock(CRITICAL_SECTION *lock) { pthread_mutex_unlock(mutexOf(lock)); }

struct tm *localTime(const time_t *when, struct tm *out) { return localtime_r(when, out); }

int removePath(const char *path) { return remove(linux_path(path).c_str()); }
int renamePath(const char *from, const char *to)
{
    // Windows refuses to rename onto an existing file.
    std::string target = linux_path(to);
    std::string source = linux_path(from);
    struct stat st;
    // Paths are compared after conversion, so a\b and a/b are the same name and pass through to
    // rename. lstat does not follow links, so even a dangling link at the target counts as
    // existing.
    if (source != target && lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(source.c_str(), target.c_str());
}
int accessPath(const char *path, int mode)
{
    // Mode 6 asks for both writing and reading. Other bits are dropped, so mode 1 tests existence
    // alone, F_OK being 0.
    int how = mode == 0 ? F_OK : ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
    return access(linux_path(path).c_str(), how);
}

FILE *standardError() { return stderr; }
FILE *standardOutput() { return stdout; }

} // namespace

// Without extern a const at namespace scope would be local to this unit, and platform.cpp could
// not link to it.
extern const PlatformCalls kSystemPlatform = {
    linux_profile_int, linux_profile_string, environmentVariable, systemTime, toSystemTime,
    processId,         threadId,             versionEx,           createDirectory, initLock,
    enterLock,         leaveLock,            malloc,              calloc,     realloc,
    free,              getenv,               time,                localTime,  linux_fopen,
    fclose,            fread,                vfprintf,            fseek,      ftell,
    fflush,            setvbuf,              removePath,          renamePath, accessPath,
    standardError,     standardOutput,       vsnprintf,           ferror,     clearerr,
    linux_profile_session_begin, linux_profile_session_end,
};
