// Where the library finds brelo.ini and log4crc.xml, and the private
// machine-wide location that --ini lays out.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/domnode.h"


// A private temporary directory laid out as an ALLUSERSPROFILE:
//   <root>/lumentarvio/brelo/brelo.ini                      (when a brelo.ini is given)
//   <root>/Application Data/lumentarvio/brelo/log4crc.xml   (when a trace configuration is given)
// The copy of log4crc.xml is the file as it is (what a module would read,
// installed there), or, for a private copy of the installed one, has every
// appender name (a trace file's path) replaced by a file in the copy's own
// directory, so that a run of the tool never writes into a trace file that
// modules write. Removed, with whatever the library wrote in it, when destroyed.
class TemporaryLocation {
public:
    enum class TraceFiles { asWritten, private_ };
    // Null, with the reason in `error`, when the tree cannot be made. `ini`
    // and `logConfig` are the tool's paths (UTF-8), either may be null.
    static std::unique_ptr<TemporaryLocation> create(const std::string *ini, const std::string *logConfig,
                                                     std::string &error,
                                                     TraceFiles traceFiles = TraceFiles::asWritten);
    ~TemporaryLocation();
    TemporaryLocation(const TemporaryLocation &) = delete;
    TemporaryLocation &operator=(const TemporaryLocation &) = delete;

    const std::filesystem::path &root() const { return rootPath; }
    // The root as the library takes it (ALLUSERSPROFILE).
    const std::string &libraryRoot() const { return libraryRootText; }

private:
    TemporaryLocation(std::filesystem::path root, std::string libraryRoot)
        : rootPath(std::move(root)), libraryRootText(std::move(libraryRoot))
    {
    }
    std::filesystem::path rootPath;
    std::string libraryRootText;
};

// The tool's own paths (its arguments, its temporary files) are UTF-8 on both
// systems, while the narrow forms of std::filesystem are not: these make a
// filesystem path of one and give one back.
std::filesystem::path toolPath(const std::string &utf8);
std::string toolPathText(const std::filesystem::path &path);

// What `path` (a tool's path) becomes for the library, which takes its paths
// in the ANSI code page on Windows; the reason it cannot, when a character
// has no exact form there.
std::optional<std::string> libraryPathProblem(const std::string &path, std::string &libraryPath);

// The most bytes the tool reads of a brelo.ini: far above any real one, whose
// 254 resources take some 20 KB; the library itself reads a file of any size.
constexpr size_t kProfileReadLimit = 16u << 20;
// The most bytes of a log4crc.xml: the library's own bound.
constexpr size_t kLogConfigReadLimit = sd_dom_document_limit;

// The copy of the log4crc.xml at `path` for a private location, into `copy`:
// read by the library's own XML reader as the logging start-up reads it, and
// written back from the tree it read, with each trace file that the loader's
// walk finds named (a category's appender, an appender's name) replaced by a
// file of the same base name in `directory` (the library's own path syntax,
// backslashes). The library reads the copy into the same tree but for those
// names, so that a run of the tool never writes into a trace file that
// modules write. A file the reader refuses is copied as it is, to be refused
// alike; one whose root the walk refuses is written back unchanged. False
// when the file cannot be opened.
bool privateTraceConfiguration(const std::string &path, const std::string &directory, std::string &copy);

// The path of brelo.ini that the library works out at attach from the
// environment in force (locateConfigFile): the machine-wide file when it
// opens, else the per-user fallback; empty when no path can be held whole.
std::string configurationFilePath();

// The trace configuration directory, expanded as the logging start-up does
// (a reference it cannot expand stays as written, and the start-up then fails).
std::string expandedTraceDirectory();
