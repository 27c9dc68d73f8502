// The steps the commands share: the checks of the paths given, the library
// found and loaded, and the run of show, check and trace in a private
// location (a copy of what is installed, or --ini's files) so that the run's
// own trace never reaches the installed trace files.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tools/client.h"
#include "tools/commands/command.h"
#include "tools/commands/report.h"
#include "tools/findings.h"
#include "tools/lint_profile.h"
#include "tools/files.h"
#include "tools/location.h"

// What is wrong with `path` as a file to read, or nothing.
std::optional<std::string> fileProblem(const std::string &path);
// What is wrong with `path` as a directory, or nothing.
std::optional<std::string> directoryProblem(const std::string &path);

// Checks --ini and --log-config, and points ALLUSERSPROFILE at --root; the
// exit status (the failure reported) when they are wrong.
std::optional<int> locationProblem(const Options &options);

// The lint of the brelo.ini at `path` (a tool's path), read no further than
// kProfileReadLimit (past it, the one finding that says so); nothing when it
// cannot be read.
std::optional<Findings> lintProfilePath(const std::string &path, const std::string &shown);
// The same, with the records the lint's walk made (for show's tree).
std::optional<ProfileReading> readProfilePath(const std::string &path, const std::string &shown);

// The status a set of findings gives.
int findingsStatus(const Findings &findings, bool strict);

// The tool's version and the one the default library hands out, for --version.
std::string versionText();

// Sets the current directory for the lifetime of the object, and restores it
// before the private location goes (a directory in use cannot be removed on
// Windows).
class DirectoryChange {
public:
    explicit DirectoryChange(const std::filesystem::path &to);
    ~DirectoryChange();
    DirectoryChange(const DirectoryChange &) = delete;
    DirectoryChange &operator=(const DirectoryChange &) = delete;

private:
    std::filesystem::path previous_;
    bool changed_ = false;
};

// What a command asks of the library run.
struct RunSteps {
    enum class Lint { none, profile, both };
    // The lint of what the run reads: brelo.ini (show's warnings), or brelo.ini and log4crc.xml (check).
    Lint lint = Lint::none;
    bool readConfiguration = false; // every export (show, check); else only the version (trace)
    bool showTrace = false;         // show: keep the trace lines of --ini with --log-config for printing
};

// One run of the library. The private location, the current directory and
// the loaded library stay until the command has printed what it found.
struct LibraryRun {
    RunContext context;
    ConfigurationSnapshot snapshot;
    Findings findings; // with RunSteps::lint
    std::vector<RecordOrigin> records; // the lint's reading of brelo.ini: where each record comes from

    std::unique_ptr<TemporaryLocation> temporary;
    std::optional<DirectoryChange> directory;
    std::unique_ptr<TuxanLibrary> library;
};

// Lays out the location, loads the library and calls it as `steps` says,
// watching the trace file of the category TUXAN. The exit status (the failure
// reported) when a step fails.
std::optional<int> startLibraryRun(const Options &options, const RunSteps &steps, LibraryRun &run);
