// What a hostile local user, or another process on an unlucky machine, does
// to the library's files and names: each build does it its own way
// (hostile_linux.cpp, hostile_windows.cpp), so that the tests that use it hold
// nothing of either system. Where a build has no counterpart of a case, the
// call that tells it gives the reason, for GTEST_SKIP().
#pragma once

#include <filesystem>
#include <string>

#include "platform/host/processes.h"

namespace tuxantest::hostile {

// Null where this build can put a FIFO and a link to a device that never ends
// in place of a file; else why it cannot.
const char *noSpecialFiles();
// A FIFO at `path`; false when it cannot be made.
bool makeFifo(const std::filesystem::path &path);
// A symbolic link at `path` to a device whose reads never end (/dev/zero);
// false when it cannot be made.
bool linkToEndlessDevice(const std::filesystem::path &path);

// Null where this process can act as other accounts (Linux run as root;
// under Wine a Unix side run as root): give a file to another user, and run a
// host as a second account; else why not.
const char *noOtherUsers();
// `path` handed to another user (nobody), as if that user had put it there;
// with `secondAccount`, to the account asSecondAccount runs as instead.
bool giveToOtherUser(const std::filesystem::path &path, bool secondAccount = false);
// `path` made writable by everyone (the others' write bit; under Windows an
// entry of its access list that lets Everyone write).
bool letEveryoneWrite(const std::filesystem::path &path);
// Null where a host can run as a second account that is not root (Linux run
// as root); else why not.
const char *noSecondAccount();
// `made` run as that second account (daemon, uid 1); the tree it uses must be
// open to it.
ProcessRequest asSecondAccount(ProcessRequest made);

// Null where this build's programs can make a symbolic link; else why not.
const char *noSymbolicLinks();

// `made` run under a limit of `seconds`, past which it is killed (exit status
// 124), so that a hang fails the run, not the suite; only where
// noSpecialFiles() is null (the hangs it guards against need those files).
ProcessRequest underTimeLimit(ProcessRequest made, int seconds);

// The locks between processes on a trace file: the rotation's, and the one
// under which each line is written (file_locks.h).
enum class FileLock { rotation, write };

// Null where `lock` exists on this build; else why not.
const char *noSuchLock(FileLock lock);

// Null where a line whose write lock cannot be had goes to standard error
// (Wine, whose appends race); else what becomes of it.
const char *noWriteLockFallback();

// Holds `lock` of `file` (which must exist) for its life or until release(),
// as another process would: on Linux run as root, a child process of
// another user (nobody) that opened the file for reading only; otherwise
// this process, which is another process to the hosts it starts. Held for
// good, or in a rhythm: `holdMilliseconds` held, then `gapMilliseconds` let
// go, over and over (a squatter that lets go now and then).
class HeldLock {
public:
    HeldLock(const std::filesystem::path &file, FileLock lock, int holdMilliseconds = -1, int gapMilliseconds = 0);
    ~HeldLock();
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool held() const { return holder_ != nullptr; }
    void release();

    struct Holder; // each build's own

private:
    Holder *holder_ = nullptr;
};

// Objects made under the names an older build took its lock by (a named
// mutex of a hash of the file's path, in the global and the session
// namespaces), each in the way that build could not get past: an event under
// the name, a mutex that denies everyone, or a mutex held by its maker.
enum class Squatter { event, deniedMutex, heldMutex };

// Null where this build has named objects; else why not.
const char *noNamedObjects();

// Plants `squatter` under both names for `file` for its life. planted() is
// true once both are in place and an older build's lock would be held off by
// them (its own creation of the mutex fails or has to wait).
class SquattedNames {
public:
    SquattedNames(const std::filesystem::path &file, Squatter squatter);
    ~SquattedNames();
    SquattedNames(const SquattedNames &) = delete;
    SquattedNames &operator=(const SquattedNames &) = delete;
    bool planted() const { return planted_; }
    const std::string &why() const { return why_; } // what failed, when not planted

private:
    struct Objects;
    Objects *objects_ = nullptr;
    bool planted_ = false;
    std::string why_;
};

} // namespace tuxantest::hostile
