// The rotation of the trace files of `stream` appenders into numbered "bak"
// backups.
//
// Several processes write one file: a rotation runs under a lock on the file
// between them, taken only when the file has passed the size and with the
// file measured again under it, so that one crossing of the size gives one
// rotation whatever the number of processes.
//
// A rotation never loses a line and never loses history. A lock not had in
// time means no rotation: the line is appended past the size, and until a
// back-off has passed the lock is only tried, never waited for, so that a
// lock held for ever costs one short wait per back-off and never a wait per
// line, while a lock that was only busy for a moment is had at the next
// line. The backups move up into the lowest free number, so that a gap (a
// process ended inside a rotation) is
// closed and nothing below it is deleted; only when every number is taken
// does the oldest backup that can be removed go. A backup that cannot be
// moved stays where it is, the others move past it, and it is reported once;
// a rotation that cannot finish is tried again after the back-off, not at
// every line.
#include "logging/rotation.h"

#include <string.h>

#include "logging/inc/config.h"
#include "platform/platform.h"
#include "support/diag.h"
#include "support/backups.h"

namespace {

constexpr size_t kPathSize = 260;
// How long a process waits for the lock: far longer than a rotation takes,
// short enough for a caller behind a holder that never lets go.
constexpr DWORD kRotationLockWait = 200;
// How long the lock is only tried after a wait for it failed, and how long
// a file whose rotation could not be made is left to grow.
constexpr uint64_t kRotationBackOff = 10000;

// What rotation keeps of one trace file between events: until when the lock
// is not waited for, until when no rotation is tried, and the faults already
// reported (bit n: backup n; kLogFault: the log file itself; kNoRoomFault: no
// backup could be removed; kLockFault: the lock cannot be taken at all).
struct FileRecord {
    char path[kPathSize];
    uint64_t waitAgainAt; // GetTickCount64; 0: at once
    uint64_t retryAt;
    unsigned reported;
};
constexpr unsigned kLogFault = 1u << 0;
constexpr unsigned kNoRoomFault = 1u << (kMaxBackups + 1);
constexpr unsigned kLockFault = 1u << (kMaxBackups + 2);

// The callers serialise every event (the trace lock), so the table needs no
// lock of its own. When it is full the next file takes the oldest place.
constexpr int kFileRecords = 16;
FileRecord fileRecords[kFileRecords];
int nextFileRecord = 0;

// The record of `path`, made when missing; null for a path too long to keep.
FileRecord *recordOf(const char *path)
{
    size_t length = strlen(path);
    if (length >= kPathSize)
        return nullptr;
    for (FileRecord &record : fileRecords)
        if (strcmp(record.path, path) == 0)
            return &record;
    FileRecord &record = fileRecords[nextFileRecord];
    nextFileRecord = (nextFileRecord + 1) % kFileRecords;
    memcpy(record.path, path, length + 1);
    record.waitAgainAt = 0;
    record.retryAt = 0;
    record.reported = 0;
    return &record;
}

// Whether the moment `at` (GetTickCount64; 0: none) is still to come.
bool before(uint64_t at) { return at != 0 && platform().GetTickCount64() < at; }

// Whether `path` is left to grow for now.
bool backingOff(const char *path)
{
    FileRecord *record = recordOf(path);
    return record && before(record->retryAt);
}

// True the first time `fault` is seen for `path`.
bool firstReport(const char *path, unsigned fault)
{
    FileRecord *record = recordOf(path);
    if (!record || (record->reported & fault))
        return false;
    record->reported |= fault;
    return true;
}

// The size in bytes of the file at `path`, measured through a stream that
// appends to it (a writer may not have the right to read it); 0 when it
// cannot be opened.
long long appendedSize(const char *path)
{
    FILE *file = platform().fopenAppend(path);
    if (!file)
        return 0;
    long long size = platform().streamSize(file);
    platform().fclose(file);
    return size < 0 ? 0 : size;
}

// Whether a file of `size` bytes is due for a rotation.
bool dueAtSize(long long size) { return filesize > 0 && nbmaxfile > 0 && size > filesize; }

// Whether something, of any kind, is at `name`: a name taken is never
// renamed onto, whether or not it can be read.
bool taken(const char *name) { return platform().access(name, 0) == 0; }

// The backup names of `path`, 1 to `backups`; an entry is empty when its
// name cannot be formed, and the steps skip it.
struct BackupNames {
    char name[kMaxBackups + 1][kPathSize];
    bool formed(int number) const { return name[number][0] != '\0'; }
};

// Removes the oldest backup that can be removed, for a chain with every
// number taken; its number, or 0 when none could go.
int makeRoom(const char *path, const BackupNames &names, int backups)
{
    for (int number = backups; number >= 1; --number) {
        if (!names.formed(number))
            continue;
        if (platform().remove(names.name[number]) == 0 || !taken(names.name[number]))
            return number;
        if (firstReport(path, 1u << number))
            sd_error("rotation of '%s': '%s' cannot be removed, it stays", path, names.name[number]);
    }
    if (firstReport(path, kNoRoomFault))
        sd_error("rotation of '%s': no backup can be removed, the file grows on", path);
    return 0;
}

// Moves the backups below the lowest free number up into it, past any that
// cannot move, then makes the log file the newest backup. False when the
// log file could not be renamed (it then grows on).
bool rotate(const char *path, int backups)
{
    BackupNames names;
    int lowestFree = 0;
    for (int number = 1; number <= backups; ++number) {
        if (!backupName(path, number, names.name[number], kPathSize))
            names.name[number][0] = '\0';
        else if (lowestFree == 0 && !taken(names.name[number]))
            lowestFree = number;
    }
    if (lowestFree == 0 && (lowestFree = makeRoom(path, names, backups)) == 0)
        return false;
    int target = lowestFree;
    for (int number = lowestFree - 1; number >= 1; --number) {
        if (!names.formed(number))
            continue;
        if (platform().rename(names.name[number], names.name[target]) == 0 || !taken(names.name[number])) {
            target = number;
            continue;
        }
        if (firstReport(path, 1u << number))
            sd_error("rotation of '%s': '%s' cannot be renamed, it stays", path, names.name[number]);
    }
    if (platform().rename(path, names.name[target]) == 0)
        return true;
    if (firstReport(path, kLogFault))
        sd_error("rotation of '%s': it cannot be renamed to '%s', it grows on", path, names.name[target]);
    return false;
}

// Holds the rotation lock of a file for its scope; held() is false when it
// could not be had, and why() then says why (the platform's last-error).
class RotationLock {
public:
    RotationLock(const char *path, DWORD wait) : lock_(platform().fileLockAcquire(path, wait))
    {
        if (!lock_)
            why_ = platform().GetLastError();
    }
    ~RotationLock() { platform().fileLockRelease(lock_); }
    RotationLock(const RotationLock &) = delete;
    RotationLock &operator=(const RotationLock &) = delete;
    bool held() const { return lock_ != nullptr; }
    DWORD why() const { return why_; }
    // The locked file's size, measured on the lock's own descriptor (a
    // writer may not have the right to read the file); 0 when it cannot be
    // told.
    long long size() const
    {
        long long size = platform().fileLockSize(lock_);
        return size < 0 ? 0 : size;
    }

private:
    PlatformFileLock *lock_;
    DWORD why_ = 0;
};

// The words for a lock refused for `why`, a last-error other than "busy".
const char *refusal(DWORD why)
{
    switch (why) {
    case ERROR_ACCESS_DENIED:
        return "no right to open the file for writing";
    case ERROR_NOT_SUPPORTED:
        return "its file system keeps no locks";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "out of memory";
    default:
        return "the system refused it";
    }
}

} // namespace

bool rotationDue(const char *path, FILE *stream)
{
    if (filesize <= 0 || nbmaxfile <= 0)
        return false;
    long long size = platform().streamSize(stream);
    return dueAtSize(size) && !backingOff(path);
}

void rotateDue(const char *path)
{
    FileRecord *record = recordOf(path);
    const bool wait = !record || !before(record->waitAgainAt);
    RotationLock lock(path, wait ? kRotationLockWait : 0);
    if (!lock.held()) {
        if (lock.why() == ERROR_FILE_NOT_FOUND)
            return; // rotated by another meanwhile, nothing there yet
        if (lock.why() != ERROR_LOCK_VIOLATION) {
            // Not a holder that will let go: said once, tried after the back-off.
            if (firstReport(path, kLockFault))
                sd_error("rotation of '%s': its lock cannot be taken (%s, error %lu), it grows on and the rotation "
                         "is tried again later",
                         path, refusal(lock.why()), static_cast<unsigned long>(lock.why()));
            if (record)
                record->retryAt = platform().GetTickCount64() + kRotationBackOff;
            return;
        }
        // Had by another for longer than a rotation takes; but a file that
        // is no longer due was rotated by another meanwhile, whose lock was
        // only busy.
        if (wait && record && dueAtSize(appendedSize(path)))
            record->waitAgainAt = platform().GetTickCount64() + kRotationBackOff;
        return;
    }
    if (dueAtSize(lock.size()) && !rotate(path, nbmaxfile > kMaxBackups ? kMaxBackups : nbmaxfile) && record)
        record->retryAt = platform().GetTickCount64() + kRotationBackOff;
}

void rotation_forget()
{
    for (FileRecord &record : fileRecords)
        record = FileRecord{};
    nextFileRecord = 0;
}
