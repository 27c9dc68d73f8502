// The Windows platform: the real Win32 API and the C runtime, passed through.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

UINT WINAPI profileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path)
{
    return GetPrivateProfileIntA(section, key, defaultValue, path);
}

DWORD WINAPI profileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize, LPCSTR path)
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

struct tm *localTime(const time_t *when, struct tm *out) { return localtime_s(out, when) == 0 ? out : nullptr; }

// Streams opened by writingFopen in "a+", so that a formatted write to one that is
// unbuffered can reach the file in one WriteFile (msvcrt's text mode cuts a
// line into several writes, which the lines of other processes can split).
struct AppendStream {
    FILE *stream;
    bool binary;
    bool unbuffered;
};

struct AppendStreams {
    std::mutex lock;
    std::vector<AppendStream> open;
};

// Never destroyed: streams may be closed during the library's unload.
AppendStreams &appendStreams()
{
    static AppendStreams *streams = new AppendStreams;
    return *streams;
}

int errnoOfOpen(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND     ? ENOENT
           : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
           : error == ERROR_TOO_MANY_OPEN_FILES                               ? EMFILE
                                                                              : EINVAL;
}

// A disk file and no directory; for a file opened to write, also no reparse
// point (opened as itself, not followed) and its only link, so that no link
// planted in its place leads the writes to another file.
bool isOwnRegularFile(HANDLE file, bool writing)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return !writing || (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && info.nNumberOfLinks <= 1);
}

// Reading modes: msvcrt's open, kept only for a regular file.
FILE *readingFopen(const char *path, const char *mode)
{
    FILE *stream = fopen(path, mode);
    if (stream && !isOwnRegularFile(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), false)) {
        fclose(stream);
        errno = EACCES;
        return nullptr;
    }
    return stream;
}

// Writing modes as msvcrt opens them (creation, text mode unless "b", sharing
// for reading and writing), but without following a reparse point and with
// "w" truncating only once the file proved its own. "a+" gets append-only
// data access, so that the system itself puts every write at the end, also
// when several processes write at once; msvcrt's own "a+" seeks to the end
// first, which races.
FILE *writingFopen(const char *path, const char *mode)
{
    const bool appending = mode[0] == 'a';
    const bool update = strchr(mode, '+') != nullptr;
    const bool binary = strchr(mode, 'b') != nullptr;
    DWORD access = (appending ? FILE_APPEND_DATA : GENERIC_WRITE) | (update ? GENERIC_READ : 0);
    HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errnoOfOpen(GetLastError());
        return nullptr;
    }
    if (!isOwnRegularFile(file, true) || (!appending && !SetEndOfFile(file))) {
        CloseHandle(file);
        errno = EACCES;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), (appending ? _O_APPEND : 0) | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    char streamMode[4] = {mode[0]};
    size_t used = 1;
    if (update)
        streamMode[used++] = '+';
    streamMode[used] = binary ? 'b' : 't';
    FILE *stream = _fdopen(fd, streamMode);
    if (!stream) {
        _close(fd);
        return nullptr;
    }
    if (!appending || !update)
        return stream;
    try {
        std::lock_guard<std::mutex> guard(appendStreams().lock);
        appendStreams().open.push_back(AppendStream{stream, binary, false});
    } catch (...) {
        // Unregistered, it is written through msvcrt as any other stream.
    }
    return stream;
}

// Every file opened is a regular one; see readingFopen and writingFopen.
FILE *regularFopen(const char *path, const char *mode)
{
    if (!path || !mode || (mode[0] != 'w' && mode[0] != 'a'))
        return path && mode && mode[0] == 'r' ? readingFopen(path, mode) : fopen(path, mode);
    return writingFopen(path, mode);
}

// Finds `stream` among the append streams; false when it is not one.
bool appendStreamOf(FILE *stream, AppendStream &found, bool remove = false)
{
    try {
        std::lock_guard<std::mutex> guard(appendStreams().lock);
        auto &open = appendStreams().open;
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->stream != stream)
                continue;
            found = *it;
            if (remove)
                open.erase(it);
            return true;
        }
    } catch (...) {
    }
    return false;
}

int closeStream(FILE *stream)
{
    AppendStream ignored;
    appendStreamOf(stream, ignored, true);
    return fclose(stream);
}

int bufferStream(FILE *stream, char *buffer, int mode, size_t size)
{
    int status = setvbuf(stream, buffer, mode, size);
    if (status == 0) {
        try {
            std::lock_guard<std::mutex> guard(appendStreams().lock);
            for (AppendStream &entry : appendStreams().open)
                if (entry.stream == stream)
                    entry.unbuffered = mode == _IONBF;
        } catch (...) {
        }
    }
    return status;
}

bool writeWhole(HANDLE file, const char *data, size_t size)
{
    while (size > 0) {
        DWORD put = 0;
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!WriteFile(file, data, chunk, &put, nullptr) || put == 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

// On an unbuffered append stream: formatted, translated to CR LF in text
// mode, and written in one piece. Returns the characters formatted, before
// translation, as msvcrt does. Any other stream: msvcrt's vfprintf.
int formattedWrite(FILE *stream, const char *format, va_list args)
{
    AppendStream entry;
    if (!stream || !appendStreamOf(stream, entry) || !entry.unbuffered)
        return vfprintf(stream, format, args);
    va_list attempt;
    va_copy(attempt, args);
    int length = vsnprintf(nullptr, 0, format, attempt);
    va_end(attempt);
    if (length < 0)
        return -1;
    size_t size = static_cast<size_t>(length);
    std::unique_ptr<char[]> text(new (std::nothrow) char[2 * size + 1]);
    if (!text)
        return -1;
    vsnprintf(text.get() + size, size + 1, format, args);
    // Translated in place from the upper half into the whole buffer.
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        char c = text[size + i];
        if (c == '\n' && !entry.binary)
            text[used++] = '\r';
        text[used++] = c;
    }
    fflush(stream);
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (file == INVALID_HANDLE_VALUE || !writeWhole(file, text.get(), used))
        return -1;
    return length;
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
    .fopen = regularFopen,
    .fclose = closeStream,
    .fread = fread,
    .vfprintf = formattedWrite,
    .fseek = fseek,
    .ftell = ftell,
    .fflush = fflush,
    .setvbuf = bufferStream,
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
