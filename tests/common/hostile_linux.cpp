// The hostile acts of hostile.h on Linux.
#include "tests/common/hostile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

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

const char *noSuchLock(FileLock lock)
{
    return lock == FileLock::write ? "appends on Linux land whole at the end of the file without a lock: there is "
                                     "no write lock to hold"
                                   : nullptr;
}

// Either a child process of another user holding an flock, or a lock of this
// process's own.
struct HeldLock::Holder {
    pid_t child = -1;
    int release = -1; // closed: the child lets go and ends
    PlatformFileLock *own = nullptr;
};

namespace {

constexpr uid_t kNobody = 65534;

// A child that opens `file`, becomes nobody and holds an flock on it until
// `release` reaches its end; null when it could not.
HeldLock::Holder *childHolder(const std::filesystem::path &file)
{
    int ready[2], release[2];
    if (pipe(ready) != 0)
        return nullptr;
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return nullptr;
    }
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        // Opened first: the test's private directory is closed to others.
        int fd = open(file.c_str(), O_RDONLY);
        char held = 0;
        if (setgid(kNobody) == 0 && setuid(kNobody) == 0 && fd >= 0 && flock(fd, LOCK_EX) == 0)
            held = 1;
        (void)!write(ready[1], &held, 1);
        (void)!read(release[0], &held, 1); // until the holder is released
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char held = 0;
    const bool had = child > 0 && read(ready[0], &held, 1) == 1 && held == 1;
    close(ready[0]);
    auto *holder = new HeldLock::Holder{child, release[1], nullptr};
    if (had)
        return holder;
    close(holder->release);
    if (child > 0)
        waitpid(child, nullptr, 0);
    delete holder;
    return nullptr;
}

} // namespace

HeldLock::HeldLock(const std::filesystem::path &file, FileLock lock)
{
    if (lock != FileLock::rotation)
        return;
    if (geteuid() == 0) {
        holder_ = childHolder(file);
        return;
    }
    if (PlatformFileLock *own = platform().fileLockAcquire(file.c_str(), 1000))
        holder_ = new Holder{-1, -1, own};
}

void HeldLock::release()
{
    if (!holder_)
        return;
    platform().fileLockRelease(holder_->own);
    if (holder_->child > 0) {
        close(holder_->release);
        waitpid(holder_->child, nullptr, 0);
    }
    delete holder_;
    holder_ = nullptr;
}

HeldLock::~HeldLock() { release(); }

const char *noNamedObjects() { return "Linux has no named kernel objects that another process could squat"; }

struct SquattedNames::Objects {};

SquattedNames::SquattedNames(const std::filesystem::path &, Squatter) : why_(noNamedObjects()) {}

SquattedNames::~SquattedNames() = default;

} // namespace tuxantest::hostile
