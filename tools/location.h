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

// The copy of the log4crc.xml at `path` for a private location, into `copy`:
// read by the library's own XML reader as the logging start-up reads it, and
// written back from the tree it read, with each trace file that a category or
// an appender below the root names replaced by a file of the same base name
// in `directory` (the library's own path syntax, backslashes). The library
// reads the copy into the same tree but for those names, so that a run of the
// tool never writes into a trace file that modules write. A file the reader
// refuses is copied as it is, to be refused alike. False when the file
// cannot be opened.
bool privateTraceConfiguration(const std::string &path, const std::string &directory, std::string &copy);

// The path of brelo.ini that the library works out at attach from the
// environment in force (locateConfigFile): the machine-wide file when it
// opens, else the per-user fallback; empty when no path can be held whole.
std::string configurationFilePath();

// The trace configuration directory, expanded as the logging start-up does
// (a reference it cannot expand stays as written, and the start-up then fails).
std::string expandedTraceDirectory();
