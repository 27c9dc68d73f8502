// When a parsed copy of a profile file may answer instead of the file itself.
//
// The copy is reused only when the file still has the identity and the stat
// signature it had when it was read, and when it was not "racily clean" then:
// a rewrite that lands in the same timestamp tick as the read, with the same
// size, leaves the signature unchanged, so a copy read within one tick of the
// file's last change proves nothing and must be read again next time.
#pragma once

#include <stdint.h>

struct FileTime {
    int64_t seconds;
    int64_t nanoseconds;
};

struct FileStamp {
    uint64_t device;
    uint64_t inode;
    int64_t size;
    FileTime modified;
    FileTime changed;
};

// Fine-grained timestamps come from the kernel's coarse clock, which lags the
// clock we read by up to a few ticks: keep a generous margin.
constexpr int64_t kFineStampSlackNs = 100000000;
// Timestamps without nanoseconds may come from a file system that keeps two
// seconds (FAT) or one.
constexpr int64_t kCoarseStampSlackNs = 2000000000;

constexpr int64_t file_time_ns(FileTime t) { return t.seconds * 1000000000 + t.nanoseconds; }

constexpr bool file_stamp_equal(const FileStamp &a, const FileStamp &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.seconds == b.modified.seconds &&
           a.modified.nanoseconds == b.modified.nanoseconds && a.changed.seconds == b.changed.seconds &&
           a.changed.nanoseconds == b.changed.nanoseconds;
}

// True when `read` (the stamp of the file as it was read, starting at the
// clock time `readStart`) may still stand for a file whose stamp is now `now`.
constexpr bool profile_snapshot_reusable(const FileStamp &read, FileTime readStart, const FileStamp &now)
{
    if (!file_stamp_equal(read, now))
        return false;
    bool coarse = read.modified.nanoseconds == 0 && read.changed.nanoseconds == 0;
    int64_t slack = coarse ? kCoarseStampSlackNs : kFineStampSlackNs;
    int64_t latest = file_time_ns(read.modified) > file_time_ns(read.changed) ? file_time_ns(read.modified)
                                                                              : file_time_ns(read.changed);
    return latest < file_time_ns(readStart) - slack;
}
