// The rotation of the trace files of `stream` appenders into numbered "bak"
// backups.
//
// Several processes write one file: a rotation runs under a lock between
// them, taken only when the file has passed the size and with the file
// measured again under it, so that one crossing of the size gives one
// rotation whatever the number of processes.
#include "logging/rotation.h"

#include "logging/inc/config.h"
#include "platform/platform.h"
#include "support/rules.h"

namespace {

constexpr size_t kPathSize = 260;
// How long a process waits for another's rotation before it rotates without
// the lock: far longer than a rotation takes, short enough not to hang a
// caller behind a process stuck while holding it.
constexpr DWORD kRotationLockWait = 3000;

// The file's size in bytes; 0 when it cannot be opened.
long fileSize(const char *path)
{
    FILE *file = platform().fopen(path, "r");
    if (!file)
        return 0;
    long size = platform().fseek(file, 0, SEEK_END) == 0 ? platform().ftell(file) : 0;
    platform().fclose(file);
    return size < 0 ? 0 : size;
}

// Shifts the backups up by one where the sequence allows, then makes the log
// file backup 1. Failures of remove and rename are not reported: the file
// then keeps growing and the next event tries again.
void rotate(const char *path, int backups)
{
    char higher[kPathSize];
    char lower[kPathSize];
    for (int number = backups; number >= 2; --number) {
        if (!backupName(path, number, higher, sizeof higher) || !backupName(path, number - 1, lower, sizeof lower))
            continue;
        bool higherExists = opensForReading(higher);
        bool lowerExists = opensForReading(lower);
        if (higherExists && !lowerExists)
            break; // a gap: the older backups stay
        if (higherExists)
            platform().remove(higher);
        if (lowerExists)
            platform().rename(lower, higher);
    }
    char first[kPathSize];
    if (!backupName(path, 1, first, sizeof first))
        return;
    if (opensForReading(first))
        platform().remove(first);
    platform().rename(path, first);
}

// Holds the rotation lock of a file for its scope; held() is false when it
// could not be had.
class RotationLock {
public:
    explicit RotationLock(const char *path) : lock_(platform().fileLockAcquire(path, kRotationLockWait)) {}
    ~RotationLock() { platform().fileLockRelease(lock_); }
    RotationLock(const RotationLock &) = delete;
    RotationLock &operator=(const RotationLock &) = delete;
    bool held() const { return lock_ != nullptr; }

private:
    PlatformFileLock *lock_;
};

// Whether a file of `size` bytes is due for a rotation.
bool dueAtSize(long size)
{
    return filesize > 0 && size > filesize && nbmaxfile > 0;
}

// The size of the file `stream` appends to; 0 when it cannot be told.
long appendedSize(FILE *stream)
{
    long size = platform().fseek(stream, 0, SEEK_END) == 0 ? platform().ftell(stream) : 0;
    return size < 0 ? 0 : size;
}

} // namespace

bool rotationDue(FILE *stream) { return dueAtSize(appendedSize(stream)); }

void rotateDue(const char *path)
{
    RotationLock lock(path);
    if (!lock.held() || dueAtSize(fileSize(path)))
        rotate(path, nbmaxfile > kMaxBackups ? kMaxBackups : nbmaxfile);
}
