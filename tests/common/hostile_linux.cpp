// The hostile acts of hostile.h on Linux.
#include "tests/common/hostile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

#include "platform/file_locks.h"
#include "platform/platform.h"

namespace tuxantest::hostile {

const char *noSpecialFiles() { return nullptr; }

bool makeFifo(const std::filesystem::path &path) { return mkfifo(path.c_str(), 0600) == 0; }

bool linkToEndlessDevice(const std::filesystem::path &path)
{
    std::error_code error;
    std::filesystem::create_symlink("/dev/zero", path, error);
    return !error;
}

namespace {
constexpr uid_t kSecondAccount = 1; // daemon: present on every Debian system
}

const char *noOtherUsers() { return geteuid() == 0 ? nullptr : "only root can give a file to another user"; }

bool giveToOtherUser(const std::filesystem::path &path, bool secondAccount)
{
    const uid_t owner = secondAccount ? kSecondAccount : 65534;
    return lchown(path.c_str(), owner, owner) == 0;
}

bool letEveryoneWrite(const std::filesystem::path &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && chmod(path.c_str(), (st.st_mode & 07777) | S_IWOTH) == 0;
}

const char *noSecondAccount() { return geteuid() == 0 ? nullptr : "only root can run a host as another account"; }

ProcessRequest asSecondAccount(ProcessRequest made)
{
    const std::string id = std::to_string(kSecondAccount);
    made.arguments.insert(made.arguments.begin(),
                          {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", made.program});
    made.program = "/usr/bin/setpriv";
    return made;
}

const char *noSymbolicLinks() { return nullptr; }

ProcessRequest underTimeLimit(ProcessRequest made, int seconds)
{
    made.arguments.insert(made.arguments.begin(), {std::to_string(seconds), made.program});
    made.program = "/usr/bin/timeout";
    return made;
}

const char *noSuchLock(FileLock) { return nullptr; }

const char *noWriteLockFallback()
{
    return "appends on Linux land whole at the end of the file without the lock: a line whose write lock cannot be "
           "had is written all the same";
}

// A child process holding the lock, of another user when this process is
// root.
struct HeldLock::Holder {
    pid_t child = -1;
    int release = -1; // closed: the child lets go and ends
};

namespace {

constexpr uid_t kNobody = 65534;

// The record lock of `lock` on its byte, of `type`.
bool recordLock(int fd, FileLock lock, short type)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(lock == FileLock::rotation ? kRotationLockOffset : kWriteLockOffset);
    range.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// Takes `lock` on `fd`, a descriptor open for reading only: the rotation's
// flock and a read lock on its byte, or a read lock on the write byte (a
// reader's record lock holds off the writers' as well as a writer's).
bool take(int fd, FileLock lock)
{
    if (lock == FileLock::rotation && flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    if (recordLock(fd, lock, F_RDLCK))
        return true;
    flock(fd, LOCK_UN);
    return false;
}

void letGo(int fd, FileLock lock)
{
    recordLock(fd, lock, F_UNLCK);
    if (lock == FileLock::rotation)
        flock(fd, LOCK_UN);
}

// Whether `release` was closed by the parent within `milliseconds`.
bool released(int release, int milliseconds)
{
    struct pollfd waiting = {release, POLLIN, 0};
    return poll(&waiting, 1, milliseconds) != 0;
}

// The child's life: the lock held, then let go and taken again in the
// rhythm, until the parent lets it go.
[[noreturn]] void holdInChild(const std::filesystem::path &file, FileLock lock, int hold, int gap, int ready,
                              int release)
{
    // Opened first: the test's private directory is closed to others.
    int fd = open(file.c_str(), O_RDONLY);
    char held = 0;
    if ((geteuid() != 0 || (setgid(kNobody) == 0 && setuid(kNobody) == 0)) && fd >= 0 && take(fd, lock))
        held = 1;
    (void)!write(ready, &held, 1);
    if (held && hold >= 0) {
        while (!released(release, hold)) {
            letGo(fd, lock);
            if (released(release, gap))
                break;
            while (!take(fd, lock))
                if (released(release, 0))
                    _exit(0);
        }
    }
    (void)!read(release, &held, 1); // until the holder is released
    _exit(0);
}

} // namespace

HeldLock::HeldLock(const std::filesystem::path &file, FileLock lock, int holdMilliseconds, int gapMilliseconds)
{
    int ready[2], letGoPipe[2];
    if (pipe(ready) != 0)
        return;
    if (pipe(letGoPipe) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(letGoPipe[1]);
        holdInChild(file, lock, holdMilliseconds, gapMilliseconds, ready[1], letGoPipe[0]);
    }
    close(ready[1]);
    close(letGoPipe[0]);
    char held = 0;
    const bool had = child > 0 && read(ready[0], &held, 1) == 1 && held == 1;
    close(ready[0]);
    holder_ = new Holder{child, letGoPipe[1]};
    if (!had)
        release();
}

void HeldLock::release()
{
    if (!holder_)
        return;
    close(holder_->release);
    if (holder_->child > 0)
        waitpid(holder_->child, nullptr, 0);
    delete holder_;
    holder_ = nullptr;
}

HeldLock::~HeldLock() { release(); }

const char *noNamedObjects() { return "Linux has no named kernel objects that another process could squat"; }

struct SquattedNames::Objects {};

SquattedNames::SquattedNames(const std::filesystem::path &, Squatter) : why_(noNamedObjects()) {}

SquattedNames::~SquattedNames() = default;

} // namespace tuxantest::hostile
