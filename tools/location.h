// Where the library finds brelo.ini and log4crc.xml, and the private
// machine-wide location that --ini lays out.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

// The unexpanded trace configuration directory the library hands to its logging start-up.
inline constexpr const char *kTraceDirectory = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo";

// A private temporary directory laid out as an ALLUSERSPROFILE:
//   <root>/lumentarvio/brelo/brelo.ini
//   <root>/Application Data/lumentarvio/brelo/log4crc.xml   (when a trace configuration is given)
// Removed, with whatever the library wrote in it, when destroyed.
class TemporaryLocation {
public:
    // Null, with the reason in `error`, when the tree cannot be made.
    static std::unique_ptr<TemporaryLocation> create(const std::filesystem::path &ini,
                                                     const std::filesystem::path *logConfig, std::string &error);
    ~TemporaryLocation();
    TemporaryLocation(const TemporaryLocation &) = delete;
    TemporaryLocation &operator=(const TemporaryLocation &) = delete;

    const std::filesystem::path &root() const { return rootPath; }

private:
    explicit TemporaryLocation(std::filesystem::path root) : rootPath(std::move(root)) {}
    std::filesystem::path rootPath;
};

// The path of brelo.ini that the library works out at attach from the
// environment in force: the machine-wide file when it opens, else the per-user
// fallback.
std::string configurationFilePath();

// The trace configuration directory, expanded as the logging start-up does.
std::string expandedTraceDirectory();

// Size of the file at `path` (backslashes allowed), or -1 when it cannot be opened.
long fileSize(const std::string &path);
