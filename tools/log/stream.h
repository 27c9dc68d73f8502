// A trace file and its backups read as one stream of lines, oldest backup
// first, and followed as it grows and rotates.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TraceStream {
public:
    // Receives every line without its line end, with the file it was read
    // from and its number there (from 1).
    using Sink = std::function<void(std::string_view line, const std::string &file, long long number)>;

    explicit TraceStream(std::string logPath);

    // Reads the backups that exist, from the highest number (the oldest) to
    // backup 1, then the log. The files are all opened before any is read, so
    // a rotation meanwhile neither hides a file nor shows one twice. False
    // when neither the log nor any backup can be read.
    bool readAll(const Sink &sink);

    // After readAll: reads what was written since. When the log was rotated
    // meanwhile, the rest of the old file is read from the backup it became,
    // then the newer backups and the new log. A last line without its line end
    // is held until it is complete or its file is rotated.
    void poll(const Sink &sink);

    // The line held by poll, delivered as it is (the end of following).
    void flush(const Sink &sink);

private:
    void readFrom(std::FILE *file, const std::string &name, long long offset, bool whole, const Sink &sink);

    std::string path;
    unsigned long long identity = 0; // of the log file followed
    long long offset = 0;            // bytes of it read
    long long lineNumber = 0;        // lines of it delivered
    std::string partial;             // its last line, not yet ended
    std::string partialFile;
};
