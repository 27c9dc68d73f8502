// The platform: every Win32 and C-runtime call the system makes goes through
// this one table; platform/linux/ and platform/windows/ each fill it.
//
// Both systems give the same answers:
//  - private-profile reading with the Windows rules (section and key case,
//    trimming, quotes, duplicates, truncation, integer conversion);
//  - every file opened is a regular file, opened without blocking; a file
//    opened for writing or appending is never reached through a link (a
//    symbolic link, a reparse point, a second hard link);
//  - files opened for reading and the append streams of fopenAppend may be
//    renamed or deleted by another process while they are open (so that one
//    process's open file never stops another's rotation);
//  - C streams written with vfprintf or writeText reach an append stream's
//    file in one write per call, at its end, also between processes;
//  - fileLockAcquire locks the file itself between processes;
//  - a call that runs out of memory fails as on Windows: the C runtime's
//    with errno ENOMEM, the Win32 ones with ERROR_NOT_ENOUGH_MEMORY as their
//    last-error; no exception leaves any call of the table.
//
// On Windows the profile, environment, clock, identifier, version, directory,
// lock and memory calls are the system's own; the files are the platform's:
// fopen and fopenAppend open a handle of their own that shares deletion and
// proves the file regular and its own, an append stream's write is formatted
// and translated here and made in one WriteFile, under a byte-range lock of
// the file where appends race (Wine), and the rotation lock is a byte-range
// lock far past the data (platform/windows/file_locks.h).
//
// On Linux the table holds our own implementations that answer as Windows
// does:
//  - private-profile reading over a kept copy of the file
//    (platform/linux/profile.cpp, by the rules of platform/profile/);
//  - paths: a backslash is a directory separator in every path opened,
//    created, renamed or removed;
//  - text-mode streams (a mode without "b"): "\n" is stored as "\r\n", and
//    reading turns "\r\n" into "\n" and stops at Ctrl-Z, as msvcrt does;
//    "a+" appends every write at the end;
//  - rename never replaces an existing file, remove never removes a directory;
//  - the rotation lock is an flock;
//  - recursive critical sections, the environment (names compared without
//    regard to case in both look-ups), FILETIME clock, the process id and the
//    kernel thread id, GetVersionExA reporting 6.2 NT workstation.
//
// Tests swap the table (platform_install) to make the next call fail.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include "platform/win32.h"

// A lock between processes taken by fileLockAcquire; each build defines it.
struct PlatformFileLock;

// Who owns a file, as fileOwnership tells it.
enum PlatformFileOwner {
    kOwnerAdministrators = 0, // root; on Windows Administrators, SYSTEM or TrustedInstaller
    kOwnerThisUser = 1,       // the user this process runs as
    kOwnerOther = 2,          // anyone else (under Wine: any Unix user but the server's)
};

// Who owns a file and who else may write it.
struct PlatformFileOwnership {
    PlatformFileOwner owner;
    // Everyone may write it: the others' write bit; on Windows an access list
    // that grants writing to Everyone, Users or Authenticated Users (or none
    // at all). A group's write bit, a group the administrator chose, is not.
    bool writableByAll;
    char ownerName[96];   // "uid 65534", "S-1-5-7": how the system names the owner
    bool hasMode;         // Linux: permissions holds the mode's permission bits
    unsigned permissions; // Windows: 0 (its access list is not a mode)
    bool throughLink;     // Linux: the path is a symbolic link (its owner counted too)
};

struct PlatformCalls {
    // Private-profile reading (brelo.ini).
    UINT (*GetPrivateProfileIntA)(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path);
    DWORD(*GetPrivateProfileStringA)
    (LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize, LPCSTR path);

    // Process environment, clock, identifiers, version, directories.
    DWORD (*GetEnvironmentVariableA)(LPCSTR name, LPSTR buffer, DWORD bufferSize);
    void (*GetSystemTimeAsFileTime)(FILETIME *now);
    // Milliseconds since some fixed moment, never going back (for waits and
    // back-offs, which a change of the wall clock must not stretch).
    uint64_t (*GetTickCount64)(void);
    BOOL (*FileTimeToSystemTime)(const FILETIME *fileTime, SYSTEMTIME *systemTime);
    DWORD (*GetCurrentProcessId)(void);
    DWORD (*GetCurrentThreadId)(void);
    BOOL (*GetVersionExA)(OSVERSIONINFOA *info);
    BOOL (*CreateDirectoryA)(LPCSTR path, void *securityAttributes);
    // The calling thread's last-error code, as the failed call of the Win32
    // calls above left it (ERROR_NOT_ENOUGH_MEMORY when memory ran out).
    DWORD (*GetLastError)(void);

    // Recursive lock.
    void (*InitializeCriticalSection)(CRITICAL_SECTION *lock);
    void (*EnterCriticalSection)(CRITICAL_SECTION *lock);
    void (*LeaveCriticalSection)(CRITICAL_SECTION *lock);

    // C runtime: memory.
    void *(*malloc)(size_t size);
    void *(*calloc)(size_t count, size_t size);
    void *(*realloc)(void *block, size_t size);
    void (*free)(void *block);

    // C runtime: environment and time.
    char *(*getenv)(const char *name);
    time_t (*time)(time_t *now);
    // Local calendar time of `when` into `out` (honours TZ); null on failure.
    struct tm *(*localtime)(const time_t *when, struct tm *out);

    // C runtime: files. Paths may use backslashes; modes as fopen's. Only a
    // regular file opens (anything else fails as unopenable, without waiting
    // on it); a file opened to write or append fails when it is a symbolic
    // link or reparse point, or has more than one hard link.
    FILE *(*fopen)(const char *path, const char *mode);
    int (*fclose)(FILE *stream);
    size_t (*fread)(void *buffer, size_t size, size_t count, FILE *stream);
    int (*vfprintf)(FILE *stream, const char *format, va_list args);
    // `text` written to `stream` unchanged, as fputs would, but in one piece
    // as vfprintf writes (an append stream reaches its file in one write,
    // straight from the text, without a pass of the formatter). The
    // characters written, before any text-mode translation; negative on
    // failure.
    int (*writeText)(FILE *stream, const char *text);
    int (*fseek)(FILE *stream, long offset, int origin);
    long (*ftell)(FILE *stream);
    // The size in bytes of the file `stream` is on, in 64 bits (a trace file
    // may pass 2 GiB), leaving the stream at its end; -1 when it cannot be
    // told.
    long long (*streamSize)(FILE *stream);
    int (*fflush)(FILE *stream);
    int (*setvbuf)(FILE *stream, char *buffer, int mode, size_t size);
    int (*remove)(const char *path);
    int (*rename)(const char *from, const char *to);
    // 0 when the path exists and allows `mode` (0 exists, 2 write, 4 read), else -1.
    int (*access)(const char *path, int mode);
    FILE *(*standardError)(void);
    FILE *(*standardOutput)(void);

    // A trace file's stream, for appending only: as fopen(path, "a") (created
    // when missing, text mode, shared for reading and writing), but each
    // vfprintf of the unbuffered stream lands whole at the end of the file,
    // also when several processes write at once, and other processes may
    // rename or delete the file while it is open, the stream then writing to
    // the file under its new name. Each such write is made under the file's
    // write lock (file_locks.h), which the Windows build under Wine takes to
    // append at all: a build that appends natively takes it too, so that
    // both builds can share one file, but waits for it only within the
    // process's lock budget (lock_budget.h) and, past it, writes all the
    // same (its appends do not race); under Wine a line whose lock cannot
    // be had goes whole to standard error instead. The stream never needs
    // the right to read the file. Null on failure, with errno set.
    FILE *(*fopenAppend)(const char *path);

    // A lock between processes on the file `path` names, for steps that must
    // not run in two processes at once (a rotation). It is a lock on the file
    // itself (an flock and a record lock on Linux, a byte-range lock far past
    // any data on Windows, on the same bytes: file_locks.h), taken through a
    // descriptor opened for writing only, so that a writer who may not read
    // the file can hold it: only a process that can open the file can hold
    // it, and no object made under some name can stand in for it or switch it
    // off. Once had, the path is checked to name the locked file still: a
    // file renamed away while this process waited (another's rotation) gives
    // way to the file now under that name. Waits at most
    // `timeoutMilliseconds`. Null when it was not had, the last-error then
    // saying why: ERROR_LOCK_VIOLATION, held by another all that time (or, on
    // Linux, a fork began meanwhile: a fork never waits for it);
    // ERROR_FILE_NOT_FOUND, no file there; anything else, the lock cannot be
    // taken on that file (ERROR_ACCESS_DENIED: no right to open it for
    // writing; ERROR_NOT_SUPPORTED: its file system keeps no locks). Not
    // recursive: the holder must not ask again before fileLockRelease. A
    // process that ends releases what it holds.
    PlatformFileLock *(*fileLockAcquire)(const char *path, DWORD timeoutMilliseconds);
    // The size in bytes of the locked file, measured on the lock's own
    // descriptor (which needs no right to read it); -1 when it cannot be told.
    long long (*fileLockSize)(PlatformFileLock *lock);
    // Releases and frees `lock` (null: nothing).
    void (*fileLockRelease)(PlatformFileLock *lock);

    // Who owns the file at `path` and whether everyone may write it, into
    // `facts`: 0 when told, -1 when the file is not there or its owner or
    // access list cannot be read. On Linux a symbolic link counts with the
    // file it leads to: owned by another user if either is. On Windows
    // through the file's security descriptor (owner and DACL), checked
    // against the well-known SIDs and this process's token user.
    int (*fileOwnership)(const char *path, PlatformFileOwnership *facts);

    // C runtime: bounded formatting (C99 semantics on both builds).
    int (*vsnprintf)(char *buffer, size_t size, const char *format, va_list args);

    // C runtime: stream error state (a short read is an end or a failure).
    int (*ferror)(FILE *stream);
    void (*clearerr)(FILE *stream);
};

// The table in force. Never null.
extern const PlatformCalls *g_platform;

inline const PlatformCalls &platform() { return *g_platform; }

// The system's own table.
const PlatformCalls &platform_system();

// Installs `calls` (null: the system's table) and returns the table it replaces.
const PlatformCalls *platform_install(const PlatformCalls *calls);

// A profile-reading session around one full load of `path` on the calling
// thread: not a call of the system but the loader's word that it reads one
// file many times over. Between Begin and End the Linux reader answers that
// thread's reads of that file from one snapshot, taken or confirmed at Begin,
// without looking at the file again; outside a session every read checks the
// file afresh. On Windows the system reads the file itself and both do
// nothing.
void platform_profile_session_begin(LPCSTR path) noexcept;
void platform_profile_session_end(void) noexcept;

// printf-style conveniences over the table.
int platform_fprintf(FILE *stream, const char *format, ...) TUXAN_PRINTF(2, 3);
int platform_snprintf(char *buffer, size_t size, const char *format, ...) TUXAN_PRINTF(3, 4);
