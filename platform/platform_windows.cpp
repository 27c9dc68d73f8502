// The Windows platform: the real Win32 API and the C runtime, passed through.
#include "platform/platform.h"

#include <io.h>
#include <stdlib.h>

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

int accessPath(const char *path, int mode) { return _access(path, mode); }
// Windows reads the file itself at every call: nothing to hold.
void profileSessionBegin(LPCSTR) {}
void profileSessionEnd() {}

FILE *standardError() { return stderr; }
FILE *standardOutput() { return stdout; }

} // namespace

extern const PlatformCalls kSystemPlatform = {
    profileInt,     profileString, environmentVariable, systemTime, toSystemTime, processId,
    threadId,       versionEx,     createDirectory,     initLock,   enterLock,    leaveLock,
    malloc,         calloc,        realloc,             free,       getenv,       time,
    localTime,      fopen,         fclose,              fread,      vfprintf,     fseek,
    ftell,          fflush,        setvbuf,             remove,     rename,       accessPath,
    standardError,  standardOutput, vsnprintf,          ferror,     clearerr,
    profileSessionBegin, profileSessionEnd,
};
