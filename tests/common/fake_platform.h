// A platform table for tests, installed for the life of the object (the one
// it replaces comes back at the end). Each knob leaves the system's answer in
// place until a test sets it:
//  - a private environment for getenv and GetEnvironmentVariableA, and the
//    diagnostics switches SD_DEBUG and SD_ERROR;
//  - standard error captured in a file and read back as text;
//  - allocations counted, and failing on demand;
//  - opens failing on demand, the last open mode recorded (fopenAppend
//    counts as mode "a");
//  - renames counted, renames and removes failing on demand;
//  - file locks counted, with a hook run as each is asked for;
//  - an in-memory input stream with a read error on demand;
//  - clock reads counted, fixed clock, tick count and identifiers, failing
//    localtime;
//  - the version query answering given records;
//  - a formatter answering as the old Windows one.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tuxantest {

class TestDirectory;

class FakePlatform {
public:
    // Standard error goes to `errorFile`, made afresh.
    explicit FakePlatform(const std::filesystem::path &errorFile);
    // Standard error goes to a file in a directory of the fake's own.
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    // The table installed, for a test that derives a table of its own from it.
    const PlatformCalls &calls() const { return calls_; }

    // What reached standard error since the start or the last clear.
    std::string standardErrorText() const;
    void clearStandardError();
    FILE *errorSink() const { return errorSink_; }

    // Names listed answer their value; the others are absent, or the
    // process's own with `inheritEnvironment`.
    std::map<std::string, std::string> environment;
    bool inheritEnvironment = false;
    // On: SD_DEBUG / SD_ERROR read as "1". Off: as `environment` says, never
    // the process's own.
    bool debugOn = false;
    bool errorOn = false;

    int allocations = 0;                                // malloc, calloc and realloc calls
    long allocationsUntilFailure = -1;                  // the allocation after this many more fails; -1: never
    size_t largestAllocation = static_cast<size_t>(-1); // larger requests fail

    std::function<bool(const char *path, const char *mode)> failOpen; // true: that open fails
    std::string lastOpenMode;

    // True: that rename or remove fails (EACCES), the file left where it is.
    std::function<bool(const char *from, const char *to)> failRename;
    std::function<bool(const char *path)> failRemove;
    int renames = 0; // rename calls

    int fileLocks = 0;        // fileLockAcquire calls
    DWORD lastLockWait = 0;   // the timeout the last one was given
    // Run at each fileLockAcquire before the lock is taken; false: it is not
    // had, and the next GetLastError answers `lockRefusal`.
    std::function<bool(const char *path)> onFileLock;
    DWORD lockRefusal = ERROR_LOCK_VIOLATION;

    // The stream that serves `input`.
    FILE *inputStream() const;
    std::string input;
    size_t inputPosition = 0;
    size_t largestRead = 0; // largest byte count asked of one fread
    int readErrorAt = -1;   // the read of this index (0 = first) fails...
    int readErrno = 0;      // ...with this errno
    int reads = 0;

    // When set, GetTickCount64 answers it.
    std::optional<uint64_t> ticks;

    int clockReads = 0; // GetSystemTimeAsFileTime calls
    // When set, the identifiers, time and GetSystemTimeAsFileTime answer
    // these, and localtime answers the UTC calendar of the time it is given
    // (so that a test's local time does not depend on the machine's zone).
    bool fixedClock = false;
    DWORD processId = 0;
    DWORD threadId = 0;
    time_t now = 0;           // seconds since 1970
    uint64_t systemTicks = 0; // FILETIME: 100 ns since 1601
    bool localtimeFails = false;

    // Unless `useRealVersion`, the version query answers these; none means
    // the query with that record size fails.
    bool useRealVersion = true;
    std::optional<OSVERSIONINFOEXA> extendedVersion;
    std::optional<OSVERSIONINFOA> plainVersion;

    bool oldFormatter = false; // vsnprintf answers -1 when the text does not fit
    int formatCalls = 0;

    static FakePlatform *current;

private:
    void open(const std::filesystem::path &errorFile);

    std::unique_ptr<TestDirectory> ownDirectory_;
    std::filesystem::path errorFile_;
    FILE *errorSink_ = nullptr;
    size_t errorConsumed_ = 0;
    bool readError_ = false;
    bool lockRefused_ = false; // the next GetLastError answers lockRefusal
    PlatformCalls calls_;
    const PlatformCalls *previous_ = nullptr;
    FakePlatform *outer_ = nullptr;
    friend struct FakeCalls;
};

} // namespace tuxantest
