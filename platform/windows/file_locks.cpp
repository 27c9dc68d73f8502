// The Windows platform's locks between processes: the rotation lock and the
// write lock, byte-range locks on the file itself far past its data, and the
// opening of a file to write without the right to read it (which Wine needs
// for writers who may not read the file).
#include "platform/windows/internal.h"
#include "platform/file_locks.h"

#include <winternl.h>

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

// A byte-range lock on the file itself, through a handle of its own: only a
// process that can open the file can hold it, and no object made under a
// name can stand in for it. A process that ends releases its locks.
struct PlatformFileLock {
    HANDLE file;
};

namespace windows_platform {

namespace {

OVERLAPPED lockPlace(uint64_t offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

} // namespace

bool tryLock(HANDLE file, uint64_t offset)
{
    OVERLAPPED at = lockPlace(offset);
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlock(HANDLE file, uint64_t offset)
{
    OVERLAPPED at = lockPlace(offset);
    UnlockFileEx(file, 0, 1, 0, &at);
}

// Polls for the lock at `offset` of `file` until `deadline` (GetTickCount64):
// first by giving up the processor, then every millisecond. Short pauses,
// since a waiter that slept long would miss the moments the lock is free
// between the lines of busy writers and starve behind them. When it is not
// had, the last-error is ERROR_LOCK_VIOLATION for a lock held all that time,
// else the error that refused it.
bool lockBefore(HANDLE file, uint64_t offset, ULONGLONG deadline)
{
    for (int tries = 0;; ++tries) {
        if (tryLock(file, offset))
            return true;
        DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return false;
        if (GetTickCount64() >= deadline) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return false;
        }
        Sleep(tries < 16 ? 0 : 1);
    }
}

// Windows puts every write of an append-only handle at the end of the file
// at once. Wine measures the file and writes at that offset, so that two
// processes appending together overwrite each other's lines: there each
// write of an append stream is made under the file's write lock, and a line
// whose lock cannot be had goes to standard error whole, never unlocked into
// the file.
bool appendsRace()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

namespace {

using NtCreateFileCall = NTSTATUS(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                           ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using DosPathToNtCall = BOOLEAN(NTAPI *)(PCWSTR, PUNICODE_STRING, PWSTR *, PVOID);
using FreeUnicodeStringCall = VOID(NTAPI *)(PUNICODE_STRING);
using StatusToErrorCall = ULONG(NTAPI *)(NTSTATUS);

// The function `name` of the system's own library (ntdll), or null.
template <typename Call> Call systemCall(const char *name)
{
    FARPROC found = GetProcAddress(GetModuleHandleA("ntdll.dll"), name);
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
}

} // namespace

// The file at `path` opened with no more access than `access` (and the
// right to wait on it), through the system's own call: CreateFileA adds the
// right to read attributes, for which the Wine server opens the file for
// reading too, and a writer who may not read the file could then not open
// it at all. `disposition` is OPEN_EXISTING or OPEN_ALWAYS; `options`
// FILE_OPEN_REPARSE_POINT or 0.
HANDLE openWithoutReading(const char *path, DWORD access, DWORD disposition, ULONG options)
{
    auto create = systemCall<NtCreateFileCall>("NtCreateFile");
    auto toNtPath = systemCall<DosPathToNtCall>("RtlDosPathNameToNtPathName_U");
    auto freeString = systemCall<FreeUnicodeStringCall>("RtlFreeUnicodeString");
    auto toError = systemCall<StatusToErrorCall>("RtlNtStatusToDosError");
    wchar_t wide[2 * MAX_PATH];
    UNICODE_STRING name;
    if (!create || !toNtPath || !freeString || !toError) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, sizeof wide / sizeof wide[0]) <= 0 ||
        !toNtPath(wide, &name, nullptr, nullptr)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE file = INVALID_HANDLE_VALUE;
    NTSTATUS status = create(&file, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             disposition == OPEN_ALWAYS ? FILE_OPEN_IF : FILE_OPEN,
                             FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | options, nullptr, 0);
    freeString(&name);
    if (status < 0) {
        SetLastError(toError(status));
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// The file at `path` opened for writing with `access`, shared with every
// other opener: where appends race (Wine) without the right to read
// attributes (openWithoutReading), elsewhere by CreateFileA. `asItself`:
// never through a reparse point.
HANDLE openToWrite(const char *path, DWORD access, DWORD disposition, bool asItself)
{
    if (appendsRace())
        return openWithoutReading(path, access, disposition, asItself ? FILE_OPEN_REPARSE_POINT : 0);
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// The file at `path` opened as itself for its locks: writing only, since a
// byte-range lock needs read or write access, and a writer may be one who
// cannot read the file.
HANDLE openToLock(const char *path) { return openToWrite(path, FILE_WRITE_DATA, OPEN_EXISTING, true); }

namespace {

// Whether `path` still names the file open as `file`.
bool namesFile(const char *path, HANDLE file)
{
    HANDLE named = openToLock(path);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = GetFileInformationByHandle(named, &a) && GetFileInformationByHandle(file, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
}

// Null with `error` as the last-error, whatever the closing calls left.
PlatformFileLock *refused(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

} // namespace

PlatformFileLock *fileLockAcquire(const char *path, DWORD timeoutMilliseconds) noexcept
{
    if (!path)
        return refused(ERROR_FILE_NOT_FOUND);
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        HANDLE file = openToLock(path);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            return refused(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
        }
        if (!lockBefore(file, kRotationLockOffset, deadline)) {
            DWORD error = GetLastError();
            CloseHandle(file);
            return refused(error);
        }
        if (namesFile(path, file)) {
            if (auto *lock = static_cast<PlatformFileLock *>(malloc(sizeof(PlatformFileLock)))) {
                lock->file = file;
                return lock;
            }
            CloseHandle(file); // the lock goes with the handle
            return refused(ERROR_NOT_ENOUGH_MEMORY);
        }
        // Renamed away while this process waited: the file now there.
        CloseHandle(file);
        if (GetTickCount64() >= deadline)
            return refused(ERROR_LOCK_VIOLATION);
    }
}

long long fileLockSize(PlatformFileLock *lock) noexcept
{
    LARGE_INTEGER size;
    return lock && GetFileSizeEx(lock->file, &size) ? size.QuadPart : -1;
}

void fileLockRelease(PlatformFileLock *lock) noexcept
{
    if (!lock)
        return;
    unlock(lock->file, kRotationLockOffset);
    CloseHandle(lock->file);
    free(lock);
}

} // namespace windows_platform
