// What the library wrote during a run, seen from outside it: each file an
// appender names, by size and identity before and after; what it wrote on
// standard error, captured; and every file that appeared in the run's
// current folder.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct PlatformCapture;

// How the library's reports on standard error begin (sd_error).
constexpr char kReportMark[] = "[ERROR] ";

struct FileState {
    bool present = false;
    bool folder = false;            // a folder of that name: no file can be opened there
    long long size = -1;            // -1 when absent or a folder
    unsigned long long identity = 0; // which file it is (0 when unknown)
};

// The state of the file at `path` (the library's syntax), now.
FileState fileStateOf(const std::string &path);

struct WrittenFile {
    std::string appender; // empty for a file that appeared in the current folder
    std::string path;     // the library's syntax
    FileState before, after;
    // The bytes this run added: its growth, or the whole file when it is new
    // or another file than before (rotated).
    long long added() const;
    // The line ends among them.
    long long addedLineEnds() const;
};

struct RunObservation {
    bool watched = false;
    std::vector<WrittenFile> files; // the appenders' files, then those new in the current folder
    std::string currentFolder;      // the library's syntax
    bool errorCaptured = false;
    std::string standardError;      // what the run wrote there, the library's reports left out
    // The library's own reports (sd_error, lines beginning with kReportMark),
    // each without its mark: what it says of its files, not its trace.
    std::vector<std::string> reports;
    // The lines written on standard error that are trace lines.
    size_t errorTraceLines() const;
};

class RunWatch {
public:
    // Notes the state of each (appender, path), the names in the current
    // folder, and captures standard error from now on. Without
    // `reportsShown`, the library's reports are kept from the terminal when
    // the capture ends.
    explicit RunWatch(const std::vector<std::pair<std::string, std::string>> &appenderFiles, bool reportsShown = true);
    ~RunWatch();
    RunWatch(const RunWatch &) = delete;
    RunWatch &operator=(const RunWatch &) = delete;

    // Ends the capture (what was captured is written on standard error
    // again, so that it still shows) and tells what changed.
    RunObservation finish();

private:
    void endCapture();

    RunObservation observation_;
    bool reportsShown_;
    std::set<std::string> namesBefore_;
    std::string scratch_;
    PlatformCapture *capture_ = nullptr;
};
