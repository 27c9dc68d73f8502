// The Windows platform: the real Win32 API and the C runtime, passed through.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sddl.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

UINT WINAPI profileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path) noexcept
{
    return GetPrivateProfileIntA(section, key, defaultValue, path);
}

DWORD WINAPI profileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize,
                           LPCSTR path) noexcept
{
    return GetPrivateProfileStringA(section, key, defaultText, buffer, bufferSize, path);
}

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

DWORD lastError() noexcept { return GetLastError(); }

void initLock(CRITICAL_SECTION *lock) noexcept { InitializeCriticalSection(lock); }
void enterLock(CRITICAL_SECTION *lock) noexcept { EnterCriticalSection(lock); }
void leaveLock(CRITICAL_SECTION *lock) noexcept { LeaveCriticalSection(lock); }

struct tm *localTime(const time_t *when, struct tm *out) noexcept
{
    return localtime_s(out, when) == 0 ? out : nullptr;
}

} // namespace

// A named mutex: a process that dies holding it leaves it abandoned, and the
// next waiter has it.
struct PlatformFileLock {
    HANDLE mutex;
};

namespace {

// The mutex's name: a hash of the full path without case, so that every
// spelling of one file (relative, "/" or "\\", any case) names one mutex; two
// files with one hash only wait for each other.
void lockName(const char *path, const char *space, char *name, size_t nameSize)
{
    char full[MAX_PATH * 2];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    const char *source = full;
    if (length == 0 || length >= sizeof full) {
        source = path;
        length = static_cast<DWORD>(strlen(path));
    }
    char folded[MAX_PATH * 2];
    int foldedLength = length < sizeof folded
                           ? LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, source, static_cast<int>(length), folded,
                                          static_cast<int>(sizeof folded))
                           : 0;
    if (foldedLength <= 0) {
        foldedLength = static_cast<int>(length < sizeof folded ? length : sizeof folded);
        memcpy(folded, source, static_cast<size_t>(foldedLength));
    }
    uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (int i = 0; i < foldedLength; ++i) {
        char c = folded[i] == '/' ? '\\' : folded[i];
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    snprintf(name, nameSize, "%s\\TUXANW64.filelock.%016llX", space, static_cast<unsigned long long>(hash));
}

// Everyone may wait for and release the mutex, whoever made it (a service
// or a desktop session); only the system and administrators may change it.
constexpr char kLockSecurity[] = "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;WD)";

HANDLE lockMutex(const char *path)
{
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    ConvertStringSecurityDescriptorToSecurityDescriptorA(kLockSecurity, SDDL_REVISION_1,
                                                         &attributes.lpSecurityDescriptor, nullptr);
    HANDLE mutex = nullptr;
    // Global: shared by services and every session; creating it there takes a
    // privilege that a desktop process may lack, which then uses its session's.
    for (const char *space : {"Global", "Local"}) {
        char name[64];
        lockName(path, space, name, sizeof name);
        mutex = CreateMutexExA(attributes.lpSecurityDescriptor ? &attributes : nullptr, name, 0,
                               SYNCHRONIZE | MUTEX_MODIFY_STATE);
        if (mutex)
            break;
    }
    LocalFree(attributes.lpSecurityDescriptor);
    return mutex;
}

// True when `mutex` was had within the time; a mutex its holder left by
// ending is had too.
bool takeMutex(HANDLE mutex, DWORD timeoutMilliseconds)
{
    DWORD waited = WaitForSingleObject(mutex, timeoutMilliseconds);
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

PlatformFileLock *fileLockAcquire(const char *path, DWORD timeoutMilliseconds) noexcept
{
    if (!path)
        return nullptr;
    HANDLE mutex = lockMutex(path);
    if (!mutex)
        return nullptr;
    if (takeMutex(mutex, timeoutMilliseconds)) {
        if (auto *lock = new (std::nothrow) PlatformFileLock{mutex})
            return lock;
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
    return nullptr;
}

void fileLockRelease(PlatformFileLock *lock) noexcept
{
    if (!lock)
        return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    delete lock;
}

// Windows puts every write of an append-only handle at the end of the file
// at once. Wine measures the file and writes at that offset, so that two
// processes appending together overwrite each other's lines: there each
// write of an append stream is made under the file's lock.
bool appendsRace()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// How long a write waits for the file's lock before it writes all the same.
constexpr DWORD kWriteLockWait = 3000;

// Append streams, so that a formatted write to one that is unbuffered can
// reach the file in one WriteFile (msvcrt's text mode cuts a line into
// several writes, which the lines of other processes can split).
struct AppendStream {
    FILE *stream;
    bool binary;
    bool unbuffered;
    HANDLE writeLock; // the file's lock where appends race, else null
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

// errno for a failed CreateFileA, as msvcrt's fopen would set it.
void setOpenErrno()
{
    DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND     ? ENOENT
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

// A C stream over our own handle of a regular file, shared for reading,
// writing and deleting (msvcrt's streams never share deletion, so a file one
// process holds open could not be renamed by another). A file opened to
// write is opened as itself, never through a reparse point, and "w"
// truncates it only once it proved its own. `flags` are _open_osfhandle's,
// `mode` _fdopen's. An append stream is registered for formattedWrite.
FILE *sharedStream(const char *path, DWORD access, DWORD disposition, int flags, const char *mode)
{
    const bool writing = mode[0] != 'r';
    HANDLE file =
        CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | (writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setOpenErrno();
        return nullptr;
    }
    if (!isOwnRegularFile(file, writing) || (mode[0] == 'w' && !SetEndOfFile(file))) {
        CloseHandle(file);
        errno = EACCES;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE *stream = _fdopen(fd, mode);
    if (!stream) {
        _close(fd);
        return nullptr;
    }
    if (mode[0] != 'a')
        return stream;
    HANDLE writeLock = appendsRace() ? lockMutex(path) : nullptr;
    try {
        std::lock_guard<std::mutex> guard(appendStreams().lock);
        appendStreams().open.push_back(AppendStream{stream, (flags & _O_BINARY) != 0, false, writeLock});
    } catch (...) {
        // Unregistered, it is written through msvcrt as any other stream.
        if (writeLock)
            CloseHandle(writeLock);
    }
    return stream;
}

// Every mode as msvcrt opens it (creation, text mode unless "b"), but only
// ever a regular file, shared for deletion too (see sharedStream). Appending
// modes get append-only data access, so that the system itself puts every
// write at the end (msvcrt's own "a+" seeks to the end first, which races).
FILE *regularFopen(const char *path, const char *mode) noexcept
{
    if (!path || !mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    const bool binary = strchr(mode, 'b') != nullptr;
    const bool update = strchr(mode, '+') != nullptr;
    const int translation = binary ? _O_BINARY : _O_TEXT;
    char streamMode[4] = {mode[0]};
    size_t used = 1;
    if (update)
        streamMode[used++] = '+';
    streamMode[used] = binary ? 'b' : 't';
    const DWORD readAccess = mode[0] == 'r' || update ? GENERIC_READ : 0;
    switch (mode[0]) {
    case 'r':
        return sharedStream(path, readAccess | (update ? GENERIC_WRITE : 0), OPEN_EXISTING,
                            (update ? 0 : _O_RDONLY) | translation, streamMode);
    case 'w':
        return sharedStream(path, readAccess | GENERIC_WRITE, OPEN_ALWAYS, translation, streamMode);
    default:
        return sharedStream(path, readAccess | FILE_APPEND_DATA, OPEN_ALWAYS, _O_APPEND | translation, streamMode);
    }
}

// Append-only data access and no reading: the stream never reads.
FILE *appendStream(const char *path) noexcept { return regularFopen(path, "a"); }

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

int closeStream(FILE *stream) noexcept
{
    AppendStream closed;
    if (appendStreamOf(stream, closed, true) && closed.writeLock)
        CloseHandle(closed.writeLock);
    return fclose(stream);
}

int bufferStream(FILE *stream, char *buffer, int mode, size_t size) noexcept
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
int formattedWrite(FILE *stream, const char *format, va_list args) noexcept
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
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    bool locked = entry.writeLock && takeMutex(entry.writeLock, kWriteLockWait);
    bool written = writeWhole(file, text.get(), used);
    if (locked)
        ReleaseMutex(entry.writeLock);
    return written ? length : -1;
}

int accessPath(const char *path, int mode) noexcept { return _access(path, mode); }
// Windows reads the file itself at every call: nothing to hold.
void profileSessionBegin(LPCSTR) noexcept {}
void profileSessionEnd() noexcept {}

FILE *standardError() noexcept { return stderr; }
FILE *standardOutput() noexcept { return stdout; }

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
    .fseek = fseek,
    .ftell = ftell,
    .fflush = fflush,
    .setvbuf = bufferStream,
    .remove = remove,
    .rename = rename,
    .access = accessPath,
    .standardError = standardError,
    .standardOutput = standardOutput,
    .fopenAppend = appendStream,
    .fileLockAcquire = fileLockAcquire,
    .fileLockRelease = fileLockRelease,
    .vsnprintf = vsnprintf,
    .ferror = ferror,
    .clearerr = clearerr,
    .profileSessionBegin = profileSessionBegin,
    .profileSessionEnd = profileSessionEnd,
};
