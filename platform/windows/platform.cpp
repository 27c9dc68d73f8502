// The Windows platform's table: the system's own calls for the profile, the
// environment, the clock, identifiers, version, directories, locks and
// memory, and the files, locks and ownership of the units beside it.
#include "platform/windows/internal.h"

#include <io.h>
#include <stdlib.h>
#include <time.h>

namespace {

UINT WINAPI profileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path) noexcept
{
    return GetPrivateProfileIntA(section, key, defaultValue, path);
}

// A value that does not fit is cut and still terminated: with bufferSize 16 and both section and
// key given, a longer one returns 15, so a result of bufferSize - 1 may mean truncation.
DWORD WINAPI profileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize,
                           LPCSTR path) noexcept
{
    return GetPrivateProfileStringA(section, key, defaultText, buffer, bufferSize, path);
}

// Too small a buffer is reported differently from profileString: a 20-character value with
// bufferSize 16 returns 21, the size needed with its terminator, so only a result below bufferSize
// counts characters copied.
DWORD environmentVariable(LPCSTR name, LPSTR buffer, DWORD bufferSize) noexcept
{
    return GetEnvironmentVariableA(name, buffer, bufferSize);
}

void systemTime(FILETIME *now) noexcept { GetSystemTimeAsFileTime(now); }
BOOL toSystemTime(const FILETIME *fileTime, SYSTEMTIME *systemTime) noexcept
{
    return FileTimeToSystemTime(fileTime, systemTime);
}
DWORD processId() noexcept { return GetCurrentProcessId(); }
DWORD threadId() noexcept { return GetCurrentThreadId(); }

BOOL versionEx(OSVERSIONINFOA *info) noexcept
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExA(info);
#pragma GCC diagnostic pop
}

BOOL createDirectory(LPCSTR path, void *securityAttributes) noexcept
{
    return CreateDirectoryA(path, static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes));
}

// Read it straight after the failing call, since another system call in between may replace the
// value.
DWORD lastError() noexcept { return GetLastError(); }

void initLock(CRITICAL_SECTION *lock) noexcept { InitializeCriticalSection(lock); }
void enterLock(CRITICAL_SECTION *lock) noexcept { EnterCriticalSection(lock); }
void leaveLock(CRITICAL_SECTION *lock) noexcept { LeaveCriticalSection(lock); }

// localtime_s takes the result first and returns an error number; here that becomes `out` on
// success and null on failure, with the result in the caller's own storage.
struct tm *localTime(const time_t *when, struct tm *out) noexcept
{
    return localtime_s(out, when) == 0 ? out : nullptr;
}


uint64_t tickCount() noexcept { return GetTickCount64(); }

// _access weighs the read-only attribute but not the DACL, so 0 for writing does not promise that
// an open to write succeeds.
int accessPath(const char *path, int mode) noexcept { return _access(path, mode); }
// Windows reads the file itself at every call: nothing to hold.

FILE *standardError() noexcept { return stderr; }
FILE *standardOutput() noexcept { return stdout; }

} // namespace

using namespace windows_platform;

// Without `extern` a const object at namespace scope would be local to this unit. The stream
// entries belong together: fclose drops the stream's append record before its FILE can be reused,
// and setvbuf records the unbuffered state that vfprintf and writeText look up to write in one
// piece.
extern const PlatformCalls kSystemPlatform = {
    .GetPrivateProfileIntA = profileInt,
    .GetPrivateProfileStringA = profileString,
    .GetEnvironmentVariableA = environmentVariable,
    .GetSystemTimeAsFileTime = systemTime,
    .GetTickCount64 = tickCount,
    .FileTimeToSystemTime = toSystemTime,
    .GetCurrentProcessId = processId,
    .GetCurrentThreadId = threadId,
    .GetVersionExA = versionEx,
    .CreateDirectoryA = createDirectory,
    .GetLastError = lastError,
    .InitializeCriticalSection = initLock,
    .EnterCriticalSection = enterLock,
    .LeaveCriticalSection = leaveLock,
    .malloc = malloc,
    .calloc = calloc,
    .realloc = realloc,
    .free = free,
    .getenv = getenv,
    .time = time,
    .localtime = localTime,
    .fopen = regularFopen,
    .fclose = closeStream,
    .fread = fread,
    .vfprintf = formattedWrite,
    .writeText = writeText,
    .fseek = fseek,
    .ftell = ftell,
    .streamSize = streamSize,
    .fflush = fflush,
    .setvbuf = bufferStream,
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

// The system reads the file itself at every call.
void platform_profile_session_begin(LPCSTR) noexcept {}
// No state is kept between begin and end, so unpaired or nested calls change nothing here.
void platform_profile_session_end(void) noexcept {}
