// The Windows platform: the real Win32 API and the C runtime, passed through.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

UINT WINAPI profileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path)
{
    return GetPrivateProfileIntA(section, key, defaultValue, path);
}

DWORD WINAPI profileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                           DWORD bufferSize, LPCSTR path)
{
    return GetPrivateProfileStringA(section, key, defaultText, buffer, bufferSize, path);
}

DWORD environmentVariable(LPCSTR name, LPSTR buffer, DWORD bufferSize)
{
    return GetEnvironmentVariableA(name, buffer, bufferSize);
}

void systemTime(FILETIME *now) { GetSystemTimeAsFileTime(now); }
BOOL toSystemTime(const FILETIME *fileTime, SYSTEMTIME *systemTime)
{
    return FileTimeToSystemTime(fileTime, systemTime);
}
DWORD processId() { return GetCurrentProcessId(); }
DWORD threadId() { return GetCurrentThreadId(); }

BOOL versionEx(OSVERSIONINFOA *info)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExA(info);
#pragma GCC diagnostic pop
}

BOOL createDirectory(LPCSTR path, void *securityAttributes)
{
    return CreateDirectoryA(path, static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes));
}

void initLock(CRITICAL_SECTION *lock) { InitializeCriticalSection(lock); }
void enterLock(CRITICAL_SECTION *lock) { EnterCriticalSection(lock); }
void leaveLock(CRITICAL_SECTION *lock) { LeaveCriticalSection(lock); }

struct tm *localTime(const time_t *when, struct tm *out)
{
    return localtime_s(out, when) == 0 ? out : nullptr;
}

// "a+" as msvcrt opens it (reading, creation, text mode unless "b", sharing
// for reading and writing), but with append-only data access, so that the
// system itself puts every write at the end, also when several processes
// write at once; msvcrt's own "a+" seeks to the end first, which races.
// Other modes pass through.
FILE *appendingFopen(const char *path, const char *mode)
{
    if (!path || !mode || mode[0] != 'a' || !strchr(mode, '+'))
        return fopen(path, mode);
    bool binary = strchr(mode, 'b') != nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
                : error == ERROR_TOO_MANY_OPEN_FILES                               ? EMFILE
                                                                                   : EINVAL;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE *stream = _fdopen(fd, binary ? "a+b" : "a+t");
    if (!stream)
        _close(fd);
    return stream;
}

int accessPath(const char *path, int mode) { return _access(path, mode); }
// Windows reads the file itself at every call: nothing to hold.
void profileSessionBegin(LPCSTR) {}
void profileSessionEnd() {}

FILE *standardError() { return stderr; }
FILE *standardOutput() { return stdout; }

} // namespace

extern const PlatformCalls kSystemPlatform = {
    .GetPrivateProfileIntA = profileInt,
    .GetPrivateProfileStringA = profileString,
    .GetEnvironmentVariableA = environmentVariable,
    .GetSystemTimeAsFileTime = systemTime,
    .FileTimeToSystemTime = toSystemTime,
    .GetCurrentProcessId = processId,
    .GetCurrentThreadId = threadId,
    .GetVersionExA = versionEx,
    .CreateDirectoryA = createDirectory,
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
    .fopen = appendingFopen,
    .fclose = fclose,
    .fread = fread,
    .vfprintf = vfprintf,
    .fseek = fseek,
    .ftell = ftell,
    .fflush = fflush,
    .setvbuf = setvbuf,
    .remove = remove,
    .rename = rename,
    .access = accessPath,
    .standardError = standardError,
    .standardOutput = standardOutput,
    .vsnprintf = vsnprintf,
    .ferror = ferror,
    .clearerr = clearerr,
    .profileSessionBegin = profileSessionBegin,
    .profileSessionEnd = profileSessionEnd,
};
