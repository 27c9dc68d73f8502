// The Windows platform's files: C streams over handles of its own (shared
// for deletion, proved regular and their own), append streams written in one
// piece (under the file's write lock where appends race, as under Wine, with
// the process's write-lock budget), and removal and renaming by writers who
// may not read the file.
#include "platform/windows/internal.h"
#include "platform/file_locks.h"
#include "platform/lock_budget.h"

#include <winternl.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace windows_platform {

long long streamSize(FILE *stream) noexcept
{
    return stream && _fseeki64(stream, 0, SEEK_END) == 0 ? _ftelli64(stream) : -1;
}

namespace {

// How long the writes of this process have waited for write locks lately
// (lock_budget.h), under its slim lock.
SRWLOCK g_writeBudgetLock = SRWLOCK_INIT;
LockBudget g_writeBudget;

// Append streams, so that a formatted write to one that is unbuffered can
// reach the file in one WriteFile (msvcrt's text mode cuts a line into
// several writes, which the lines of other processes can split).
struct AppendStream {
    FILE *stream;
    bool binary;
    bool unbuffered;
    bool lockWrites; // where appends race
};

// A fixed table under a slim lock, both constant-initialised: the library
// takes nothing from the C++ run time that would keep a thread-local slot or
// memory after an unload (its locks and its exceptions would). A stream
// opened while the table is full is written through msvcrt as any other.
constexpr size_t kAppendStreams = 64;
SRWLOCK g_appendStreamsLock = SRWLOCK_INIT;
AppendStream g_appendStreams[kAppendStreams];
size_t g_appendStreamCount = 0;

// Holds g_appendStreamsLock for its scope.
class AppendStreamsGuard {
public:
    AppendStreamsGuard() { AcquireSRWLockExclusive(&g_appendStreamsLock); }
    ~AppendStreamsGuard() { ReleaseSRWLockExclusive(&g_appendStreamsLock); }
    AppendStreamsGuard(const AppendStreamsGuard &) = delete;
    AppendStreamsGuard &operator=(const AppendStreamsGuard &) = delete;
};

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
// planted in its place leads the writes to another file. Asked of the handle
// for just those facts (the link count and kind, the attributes and reparse
// tag): GetFileInformationByHandle would query the volume too, several
// requests more at every trace line.
bool isOwnRegularFile(HANDLE file, bool writing)
{
    FILE_STANDARD_INFO standard;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) || standard.Directory)
        return false;
    if (!writing)
        return true;
    FILE_ATTRIBUTE_TAG_INFO tag;
    return standard.NumberOfLinks <= 1 &&
           GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
           !(tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
}

// What the path of a file just opened to write names now.
enum class Named { itsOnlyName, anotherFile, aSecondName };

// The file's index on its volume (the file system's own number for it,
// FileInternalInformation), asked of the file alone: FileIdInfo and
// GetFileInformationByHandle add the volume's serial number, which Wine asks
// of its mount manager, a dozen server requests at every trace line. Two
// handles opened by one path a moment apart are on one volume. False when
// it cannot be told.
bool fileIndex(HANDLE file, LONGLONG &index)
{
    struct IoStatus {
        union {
            LONG status;
            void *pointer;
        };
        ULONG_PTR information;
    };
    using Query = LONG(WINAPI *)(HANDLE, IoStatus *, void *, ULONG, int);
    // Looked up at each call: a function-local static would take the C++
    // run time's guard, which keeps a thread-local slot after an unload.
    const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    constexpr int kFileInternalInformation = 6;
    IoStatus status = {};
    LARGE_INTEGER answer = {};
    if (!query || query(file, &status, &answer, sizeof answer, kFileInternalInformation) < 0)
        return false;
    index = answer.QuadPart;
    return true;
}

// Whether `path` still names the file open as `file`, as its only name: a
// second name planted for another file of the user's and removed again
// between the open and the first write must not lead the writes there (the
// link count read on the handle would be one by then). The path opened again
// for its attributes alone, never through a reparse point, and the two
// handles' file indexes compared. Another file there is a rotation's rename
// as often as anything: the caller opens the path again.
Named namedNow(const char *path, HANDLE file)
{
    // Where appends race (Wine), through a handle that writes: one that reads
    // attributes is opened for reading there, which a writer who may not
    // read the file cannot.
    HANDLE named = appendsRace() ? openToLock(path)
                                 : CreateFileA(path, FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                               nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return Named::anotherFile;
    LONGLONG a = 0, b = 0;
    FILE_STANDARD_INFO standard;
    Named answer = Named::anotherFile;
    if (fileIndex(named, a) && fileIndex(file, b) && a == b)
        answer = GetFileInformationByHandleEx(named, FileStandardInfo, &standard, sizeof standard) &&
                         standard.NumberOfLinks == 1
                     ? Named::itsOnlyName
                     : Named::aSecondName;
    CloseHandle(named);
    return answer;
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
    HANDLE file = INVALID_HANDLE_VALUE;
    // A file renamed away between the open and the look at its name (another
    // process's rotation) gives way to the one now there, a few times.
    for (int tries = 0;; ++tries) {
        file = mode[0] == 'a' && !(access & GENERIC_READ)
                   ? openToWrite(path, access, disposition, true)
                   : CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL | (writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                                 nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            setOpenErrno();
            return nullptr;
        }
        const Named named = !isOwnRegularFile(file, writing) ? Named::aSecondName
                            : writing                        ? namedNow(path, file)
                                                             : Named::itsOnlyName;
        if (named == Named::itsOnlyName && (mode[0] != 'w' || SetEndOfFile(file)))
            break;
        CloseHandle(file);
        if (named != Named::anotherFile || tries == 3) {
            errno = EACCES;
            return nullptr;
        }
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
    AppendStreamsGuard guard;
    if (g_appendStreamCount < kAppendStreams)
        g_appendStreams[g_appendStreamCount++] = AppendStream{stream, (flags & _O_BINARY) != 0, false, appendsRace()};
    return stream;
}

} // namespace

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
        // Where appends race the handle may write anywhere too: a byte-range
        // lock needs read or write access, and a writer may be one who cannot
        // read the file. Its writes then go to the end under the write lock.
        return sharedStream(path, readAccess | FILE_APPEND_DATA | (appendsRace() ? FILE_WRITE_DATA : 0), OPEN_ALWAYS,
                            _O_APPEND | translation, streamMode);
    }
}

// Append-only data access and no reading: the stream never reads.
FILE *appendStream(const char *path) noexcept { return regularFopen(path, "a"); }

namespace {

// Finds `stream` among the append streams; false when it is not one.
bool appendStreamOf(FILE *stream, AppendStream &found, bool remove = false)
{
    AppendStreamsGuard guard;
    for (size_t i = 0; i < g_appendStreamCount; ++i) {
        if (g_appendStreams[i].stream != stream)
            continue;
        found = g_appendStreams[i];
        if (remove)
            g_appendStreams[i] = g_appendStreams[--g_appendStreamCount];
        return true;
    }
    return false;
}

} // namespace

int closeStream(FILE *stream) noexcept
{
    AppendStream closed;
    appendStreamOf(stream, closed, true);
    return fclose(stream);
}

int bufferStream(FILE *stream, char *buffer, int mode, size_t size) noexcept
{
    int status = setvbuf(stream, buffer, mode, size);
    if (status == 0) {
        AppendStreamsGuard guard;
        for (size_t i = 0; i < g_appendStreamCount; ++i)
            if (g_appendStreams[i].stream == stream)
                g_appendStreams[i].unbuffered = mode == _IONBF;
    }
    return status;
}

namespace {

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

// `format` with `args` into `text` (allocated here), translated to CR LF
// unless `binary`; the characters formatted, before translation, or -1.
// The text of one write, freed with its scope.
class WriteText {
public:
    WriteText() = default;
    ~WriteText() { free(text_); }
    WriteText(const WriteText &) = delete;
    WriteText &operator=(const WriteText &) = delete;
    bool allocate(size_t size) { return (text_ = static_cast<char *>(malloc(size))) != nullptr; }
    char *get() const { return text_; }
    char &operator[](size_t at) { return text_[at]; }

private:
    char *text_ = nullptr;
};

// The `size` bytes at the upper half of `text` (2 × size + 1 bytes),
// translated to CR LF unless `binary`, into the whole buffer; `used`
// receives the bytes that make up the write.
void translateInPlace(WriteText &text, size_t size, size_t &used, bool binary)
{
    used = 0;
    for (size_t i = 0; i < size; ++i) {
        char c = text[size + i];
        if (c == '\n' && !binary)
            text[used++] = '\r';
        text[used++] = c;
    }
}

int formatWhole(WriteText &text, size_t &used, bool binary, const char *format, va_list args)
{
    va_list attempt;
    va_copy(attempt, args);
    int length = vsnprintf(nullptr, 0, format, attempt);
    va_end(attempt);
    if (length < 0)
        return -1;
    size_t size = static_cast<size_t>(length);
    if (!text.allocate(2 * size + 1))
        return -1;
    vsnprintf(text.get() + size, size + 1, format, args);
    translateInPlace(text, size, used, binary);
    return length;
}

// `source` copied and translated as formatWhole would have formatted it.
int copyWhole(WriteText &text, size_t &used, bool binary, const char *source)
{
    size_t size = strlen(source);
    if (size > 0x7FFFFFFF || !text.allocate(2 * size + 1))
        return -1;
    memcpy(text.get() + size, source, size + 1);
    translateInPlace(text, size, used, binary);
    return static_cast<int>(size);
}

// Whether the descriptor under `stream` is in binary mode (asking changes
// nothing: the mode is set back at once).
bool binaryMode(FILE *stream)
{
    int fd = _fileno(stream);
    int previous = _setmode(fd, _O_BINARY);
    if (previous == -1)
        return false;
    _setmode(fd, previous);
    return (previous & _O_BINARY) != 0;
}

// The bytes, already translated, onto the descriptor of `stream` in one
// write, after what the stream holds: in binary mode for that write, so that
// msvcrt neither translates nor cuts them, but still seeks to the end first
// for a descriptor opened to append.
bool writeOnDescriptor(FILE *stream, const char *data, size_t size)
{
    fflush(stream);
    int fd = _fileno(stream);
    int previous = _setmode(fd, _O_BINARY);
    bool written = true;
    while (written && size > 0) {
        unsigned chunk = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
        int put = _write(fd, data, chunk);
        written = put > 0;
        if (written) {
            data += put;
            size -= static_cast<size_t>(put);
        }
    }
    if (previous != -1)
        _setmode(fd, previous);
    return written;
}

// The bytes onto the handle of `stream`, an append stream, in one piece,
// after what the stream holds.
bool writeOnHandle(FILE *stream, const char *data, size_t size)
{
    fflush(stream);
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return file != INVALID_HANDLE_VALUE && writeWhole(file, data, size);
}

// Whether this write has its file's write lock: waited for as long as the
// write budget allows, and once it is spent only tried.
bool takeWriteLock(HANDLE file)
{
    if (tryLock(file, kWriteLockOffset))
        return true;
    LARGE_INTEGER before, after;
    if (!GetFileSizeEx(file, &before))
        before.QuadPart = -1;
    AcquireSRWLockExclusive(&g_writeBudgetLock);
    const ULONGLONG start = GetTickCount64();
    const bool had = lockBefore(file, kWriteLockOffset, start + g_writeBudget.allowance(start));
    const ULONGLONG end = GetTickCount64();
    const bool grew = before.QuadPart >= 0 && GetFileSizeEx(file, &after) && after.QuadPart > before.QuadPart;
    g_writeBudget.spend(end, end - start, grew ? static_cast<uint64_t>(after.QuadPart - before.QuadPart) : 0);
    ReleaseSRWLockExclusive(&g_writeBudgetLock);
    return had;
}

// The bytes at the end of `file`, whose handle may write anywhere: under the
// write lock, which every writer of the file holds to write.
bool writeAtEnd(HANDLE file, const char *data, size_t size)
{
    LARGE_INTEGER none = {};
    return SetFilePointerEx(file, none, nullptr, FILE_END) && writeWhole(file, data, size);
}

// The text of one write onto `stream`, an unbuffered append stream
// (`entry`) or the standard error stream, in one piece: under the write
// lock where appends race (when it cannot be had, whole on standard error
// rather than torn in the file); on standard error through the descriptor,
// since msvcrt would write a line in several. `length` is returned.
int writeOnePiece(FILE *stream, const AppendStream &entry, bool toError, const WriteText &text, size_t used,
                  int length)
{
    if (toError)
        return writeOnDescriptor(stream, text.get(), used) ? length : -1;
    if (!entry.lockWrites)
        return writeOnHandle(stream, text.get(), used) ? length : -1;
    fflush(stream);
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    if (!takeWriteLock(file))
        return writeOnDescriptor(stderr, text.get(), used) ? length : -1;
    bool written = writeAtEnd(file, text.get(), used);
    unlock(file, kWriteLockOffset);
    return written ? length : -1;
}

} // namespace

// On an unbuffered append stream and on standard error: formatted,
// translated to CR LF in text mode, and written in one piece
// (writeOnePiece). Returns the characters formatted, before translation, as
// msvcrt does. Any other stream: msvcrt's vfprintf.
int formattedWrite(FILE *stream, const char *format, va_list args) noexcept
{
    AppendStream entry = {};
    const bool appending = stream && appendStreamOf(stream, entry) && entry.unbuffered;
    const bool toError = stream == stderr;
    if (!appending && !toError)
        return vfprintf(stream, format, args);
    WriteText text;
    size_t used = 0;
    int length = formatWhole(text, used, appending ? entry.binary : binaryMode(stream), format, args);
    return length < 0 ? -1 : writeOnePiece(stream, entry, toError, text, used, length);
}

// formattedWrite of "%s" with `text`, without the formatter's pass.
int writeText(FILE *stream, const char *source) noexcept
{
    if (!stream || !source)
        return -1;
    AppendStream entry = {};
    const bool appending = appendStreamOf(stream, entry) && entry.unbuffered;
    const bool toError = stream == stderr;
    if (!appending && !toError)
        return fputs(source, stream) < 0 ? -1 : static_cast<int>(strlen(source));
    WriteText text;
    size_t used = 0;
    int length = copyWhole(text, used, appending ? entry.binary : binaryMode(stream), source);
    return length < 0 ? -1 : writeOnePiece(stream, entry, toError, text, used, length);
}

namespace {

// A file that the Wine server would open for reading to rename or delete
// it, which a writer who may not read it cannot: renamed or deleted through a
// handle of its own that writes, never reads. Errno EACCES when that fails
// too.
int withoutReading(const char *path, const char *to)
{
    HANDLE file = openWithoutReading(path, DELETE | FILE_WRITE_DATA, OPEN_EXISTING, FILE_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return -1;
    }
    BOOL done = FALSE;
    if (!to) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        done = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    } else {
        wchar_t target[2 * MAX_PATH], full[2 * MAX_PATH];
        const DWORD length = MultiByteToWideChar(CP_ACP, 0, to, -1, target, sizeof target / sizeof target[0]) > 0
                                 ? GetFullPathNameW(target, sizeof full / sizeof full[0], full, nullptr)
                                 : 0;
        const size_t size = sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t);
        auto *rename = length > 0 && length < sizeof full / sizeof full[0]
                           ? static_cast<FILE_RENAME_INFO *>(calloc(1, size))
                           : nullptr;
        if (rename) {
            rename->ReplaceIfExists = FALSE; // as rename: never onto a file there
            rename->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
            memcpy(rename->FileName, full, rename->FileNameLength);
            done = SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(size));
            free(rename);
        }
    }
    CloseHandle(file);
    if (done)
        return 0;
    errno = EACCES;
    return -1;
}

} // namespace

int removePath(const char *path) noexcept
{
    if (remove(path) == 0)
        return 0;
    return errno == EACCES && appendsRace() ? withoutReading(path, nullptr) : -1;
}

int renamePath(const char *from, const char *to) noexcept
{
    if (rename(from, to) == 0)
        return 0;
    return errno == EACCES && appendsRace() ? withoutReading(from, to) : -1;
}

} // namespace windows_platform
