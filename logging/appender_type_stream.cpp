// The "stream" appender of the trace files: every event measures the file,
// rotates it into numbered "bak" backups once it has grown past `filesize`,
// appends one line unbuffered and closes the file again. It also keeps the
// call depth of its file for the dated layout.
//
// Several processes write one file: a rotation runs under a lock between
// them, taken only when the file has passed the size and with the file
// measured again under it, so that one crossing of the size gives one
// rotation whatever the number of processes.
#include "logging/inc/appender.h"

#include <string.h>

#include "logging/inc/config.h"
#include "logging/inc/indent.h"
#include "platform/platform.h"
#include "support/rules.h"
#include "support/helpers.h"

namespace {

constexpr size_t kPathSize = 260;
// How long a process waits for another's rotation before it rotates without
// the lock: far longer than a rotation takes, short enough not to hang a
// caller behind a process stuck while holding it.
constexpr DWORD kRotationLockWait = 3000;

// The first depth-table entry named exactly `name`; null when none. An empty
// name is a name like any other: it has the first unused entry, whose name
// is empty too.
log4c_indent_entry *depthEntry(const char *name)
{
    if (!indent_table || !name)
        return nullptr;
    for (int index = 0; index < indent_table_count; ++index) {
        log4c_indent_entry &entry = indent_table[index];
        if (strncmp(entry.name, name, sizeof entry.name) == 0 && strlen(name) < sizeof entry.name)
            return &entry;
    }
    return nullptr;
}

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
bool rotationDue(long size)
{
    return filesize > 0 && size > filesize && nbmaxfile > 0;
}

// Rotates `path`, which measured past `filesize`, under the lock of its
// processes: under it another process may have rotated it since, so it is
// measured again there.
void rotateDue(const char *path)
{
    RotationLock lock(path);
    if (!lock.held() || rotationDue(fileSize(path)))
        rotate(path, nbmaxfile > kMaxBackups ? kMaxBackups : nbmaxfile);
}

// The size of the file `stream` appends to; 0 when it cannot be told.
long appendedSize(FILE *stream)
{
    long size = platform().fseek(stream, 0, SEEK_END) == 0 ? platform().ftell(stream) : 0;
    return size < 0 ? 0 : size;
}

// An unbuffered stream appending to `path`, or null.
FILE *openUnbuffered(const char *path)
{
    FILE *stream = platform().fopenAppend(path);
    if (stream)
        platform().setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// The file opened for appending, rotated first when it has grown past
// `filesize`. It is measured through the stream that appends to it, which
// proves it a regular file of its own anyway, so that a line opens its file
// once; only a rotation closes it and opens it again.
FILE *openRotated(const char *path)
{
    FILE *stream = openUnbuffered(path);
    if (!stream || !rotationDue(appendedSize(stream)))
        return stream;
    platform().fclose(stream);
    rotateDue(path);
    return openUnbuffered(path);
}

int streamOpen(log4c_appender *appender)
{
    if (!appender)
        return -1;
    FILE *stream = nullptr;
    if (log4c_indent_entry *entry = depthEntry(appender->name))
        indent_depth = entry->depth;

    // A name that does not fit, or whose reference would leave a path under
    // the current directory, is no file to open: its lines go to standard error.
    char path[kPathSize];
    if (expandConfiguredPath(appender->name, path, sizeof path) == PathExpansion::kExpanded)
        stream = openRotated(path);
    if (!stream) {
        stream = platform().standardError();
        platform().setvbuf(stream, nullptr, _IONBF, 0);
    }
    appender->udata = stream;
    return 0;
}

int streamAppend(log4c_appender *appender, const log4c_event *event)
{
    if (!appender || !event)
        return -1;
    if (log4c_indent_entry *entry = depthEntry(appender->name)) {
        if (indent_mark == LOG4C_MARK_ENTRY)
            ++entry->depth;
        else if (indent_mark == LOG4C_MARK_EXIT)
            --entry->depth;
    }
    auto *stream = static_cast<FILE *>(appender->udata);
    if (!stream || !event->rendered)
        return -1;
    return platform_fprintf(stream, "%s", event->rendered);
}

int streamClose(log4c_appender *appender)
{
    if (!appender)
        return -1;
    auto *stream = static_cast<FILE *>(appender->udata);
    if (!stream)
        return 0;
    // The stream is not used again whatever the close says.
    appender->udata = nullptr;
    platform().fflush(stream);
    if (stream == platform().standardError() || stream == platform().standardOutput())
        return 0;
    return platform().fclose(stream) == 0 ? 0 : -1;
}

} // namespace

const log4c_appender_type log4c_appender_type_stream = {"stream", streamOpen, streamAppend, streamClose};
