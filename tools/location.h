// Where the library finds brelo.ini and log4crc.xml, and the private
// machine-wide location that --ini lays out.
#pragma once

#include <filesystem>
#include <memory>
#include <string>


// A private temporary directory laid out as an ALLUSERSPROFILE:
//   <root>/lumentarvio/brelo/brelo.ini                      (when a brelo.ini is given)
//   <root>/Application Data/lumentarvio/brelo/log4crc.xml   (when a trace configuration is given)
// In the copy of log4crc.xml every appender name (a trace file's path) is
// replaced by a file in the copy's own directory, so that a run of the tool
// never writes into a trace file that modules write. Removed, with whatever
// the library wrote in it, when destroyed.
class TemporaryLocation {
public:
    // Null, with the reason in `error`, when the tree cannot be made.
    static std::unique_ptr<TemporaryLocation> create(const std::filesystem::path *ini,
                                                     const std::filesystem::path *logConfig, std::string &error);
    ~TemporaryLocation();
    TemporaryLocation(const TemporaryLocation &) = delete;
    TemporaryLocation &operator=(const TemporaryLocation &) = delete;

    const std::filesystem::path &root() const { return rootPath; }

private:
    explicit TemporaryLocation(std::filesystem::path root) : rootPath(std::move(root)) {}
    std::filesystem::path rootPath;
};

// `xml`, the content of a log4crc.xml, with each appender name that a category or an appender element gives
// replaced, wherever it stands as a quoted attribute value, by a file of the
// same base name in `directory` (the library's own path syntax, backslashes).
std::string withPrivateTraceFiles(const std::string &xml, const std::string &directory);

// The path of brelo.ini that the library works out at attach from the
// environment in force (locateConfigFile): the machine-wide file when it
// opens, else the per-user fallback; empty when no path can be held whole.
std::string configurationFilePath();

// The trace configuration directory, expanded as the logging start-up does
// (a reference it cannot expand stays as written, and the start-up then fails).
std::string expandedTraceDirectory();

// The bytes of the file at `path` (backslashes allowed) from `offset` on,
// appended to `content`; false when it cannot be opened. Nothing is read
// when the offset cannot be reached.
bool readFileFrom(const std::string &path, long offset, std::string &content);

// The bytes of the file at `path` (backslashes allowed); false when it cannot be opened.
bool readWholeFile(const std::string &path, std::string &content);

// Size of the file at `path` (backslashes allowed), or -1 when it cannot be opened.
long fileSize(const std::string &path);
