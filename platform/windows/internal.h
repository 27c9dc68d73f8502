// What the Windows platform's units share among themselves: the byte-range
// locks and the opening without reading (file_locks.cpp), and the table's
// calls that platform.cpp takes from file_locks.cpp, ownership.cpp and
// streams.cpp.
#pragma once

#include "platform/platform.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace windows_platform {

// file_locks.cpp
bool tryLock(HANDLE file, uint64_t offset);
void unlock(HANDLE file, uint64_t offset);
bool lockBefore(HANDLE file, uint64_t offset, ULONGLONG deadline);
bool appendsRace();
HANDLE openWithoutReading(const char *path, DWORD access, DWORD disposition, ULONG options);
HANDLE openToWrite(const char *path, DWORD access, DWORD disposition, bool asItself);
HANDLE openToLock(const char *path);
PlatformFileLock *fileLockAcquire(const char *path, DWORD timeoutMilliseconds) noexcept;
long long fileLockSize(PlatformFileLock *lock) noexcept;
void fileLockRelease(PlatformFileLock *lock) noexcept;

// ownership.cpp
int fileOwnership(const char *path, PlatformFileOwnership *facts) noexcept;

// streams.cpp
long long streamSize(FILE *stream) noexcept;
FILE *regularFopen(const char *path, const char *mode) noexcept;
FILE *appendStream(const char *path) noexcept;
int closeStream(FILE *stream) noexcept;
int bufferStream(FILE *stream, char *buffer, int mode, size_t size) noexcept;
int formattedWrite(FILE *stream, const char *format, va_list args) noexcept;
int writeText(FILE *stream, const char *source) noexcept;
int removePath(const char *path) noexcept;
int renamePath(const char *from, const char *to) noexcept;

} // namespace windows_platform
