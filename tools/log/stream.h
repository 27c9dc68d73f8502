// A trace file and its backups read as one stream of lines, oldest backup
// first, and followed as it grows and rotates.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TraceStream {
public:
    // Receives every line without its line end, with the file it was read
    // from and its number there (from 1). A line longer than 64 KB, which is
    // not the library's, comes once, cut to its first 64 KB.
    using Sink = std::function<void(std::string_view line, const std::string &file, long long number)>;

    explicit TraceStream(std::string logPath);

    // Reads the backups that exist, from the highest number (the oldest) to
    // backup 1, then the log, which it keeps open to follow. The files are
    // all opened before any is read, so a rotation meanwhile neither hides a
    // file nor shows one twice. Only regular files are read. False when
    // neither the log nor any backup can be read.
    bool readAll(const Sink &sink);

    // After readAll: reads what was written since. The file followed is read
    // to its end wherever it went (where the system lets a reader keep it
    // open; elsewhere as long as a backup holds it); when the log is another file now (rotated,
    // or removed and made again), the files that took its place are read
    // whole, oldest first, each found by its identity (never one read
    // before), then the new log is followed. A log emptied in place is read
    // again from its start (one shorter, or whose last bytes read changed).
    // A last line without its line end is held until it is complete or its
    // file is done with.
    void poll(const Sink &sink);

    // The line held by poll, delivered as it is (the end of following).
    void flush(const Sink &sink);

    // Reading stops at the next line (nobody reads what comes of it).
    void stop() { stopped = true; }

    // How many times the file followed had rotated past the last backup
    // before it was looked at again: files may have gone unread.
    long long rotatedAway() const { return rotatedAway_; }

private:
    struct Closer {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    using File = std::unique_ptr<std::FILE, Closer>;

    void readFrom(std::FILE *file, const std::string &name, const Sink &sink);
    void readWhole(std::FILE *file, const std::string &name, const Sink &sink);
    bool finished(unsigned long long identity) const;
    // Whether `file` still holds what was read of the file followed: as long,
    // with the same last bytes (an identity alone may be given again to a
    // new file once the old one is removed).
    bool endsAsRead(std::FILE *file) const;
    // The file followed, opened again by its identity and its last bytes
    // read: the log (`number` 0) or a backup; null (`number` -1) when gone.
    File reopenFollowed(int &number) const;

    std::string path;
    File followed;                   // the log as last seen, kept open where the system allows
    unsigned long long identity = 0; // its identity
    long long offset = 0;            // bytes of it read
    std::string tail;                // its last bytes read
    long long lineNumber = 0;        // lines of the file being read delivered
    std::string partial;             // its last line, not yet ended
    std::string partialFile;
    bool overlong = false;                   // the line under way passed 64 KB and was delivered
    std::vector<unsigned long long> done;    // identities of the files read whole that still exist
    long long rotatedAway_ = 0;
    bool stopped = false;
};
