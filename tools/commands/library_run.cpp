// The loading of the library and the private location of a run.
#include "tools/commands/library_run.h"

#include <system_error>

#include "platform/platform.h"
#include "platform/host/environment.h"
#include "platform/host/files.h"
#include "platform/host/processes.h"
#include "support/locations.h"
#include "tools/files.h"
#include "tools/lint_logconfig.h"
#include "tools/lint_profile.h"
#include "tools/text.h"
#include "tools/tracefiles.h"

namespace fs = std::filesystem;

namespace {

// The library beside the program (the build tree, an install on Windows),
// else in the library folder of an install.
std::string defaultLibraryPath()
{
    const fs::path folder = toolPath(platform_utf8_from_ansi(platform_executable_path())).parent_path();
    const fs::path beside = folder / TUXAN_LIBRARY_FILE;
    const fs::path installed = (folder / TUXAN_LIBRARY_FROM_TOOL / TUXAN_LIBRARY_FILE).lexically_normal();
    std::error_code ignored;
    return toolPathText(!fs::exists(beside, ignored) && fs::exists(installed, ignored) ? installed : beside);
}

} // namespace

std::optional<std::string> fileProblem(const std::string &path)
{
    std::error_code ignored;
    const fs::file_status status = fs::status(toolPath(path), ignored);
    if (!fs::exists(status))
        return say("no such file: {1}", {path});
    if (fs::is_directory(status))
        return say("{1} is a directory, not a file", {path});
    if (!fs::is_regular_file(status))
        return say("{1} is not a regular file", {path});
    return std::nullopt;
}

std::optional<std::string> directoryProblem(const std::string &path)
{
    std::error_code ignored;
    const fs::file_status status = fs::status(toolPath(path), ignored);
    if (!fs::exists(status))
        return say("no such directory: {1}", {path});
    if (!fs::is_directory(status))
        return say("{1} is not a directory", {path});
    return std::nullopt;
}

std::optional<int> locationProblem(const Options &options)
{
    if (!options.ini.empty()) {
        if (const std::optional<std::string> problem = fileProblem(options.ini))
            return fail(kExitUsage, say("{1}: {2}", {"--ini", *problem}));
        if (!options.logConfig.empty()) {
            if (const std::optional<std::string> problem = fileProblem(options.logConfig))
                return fail(kExitUsage, say("{1}: {2}", {"--log-config", *problem}));
        }
    } else if (!options.root.empty()) {
        if (const std::optional<std::string> problem = directoryProblem(options.root))
            return fail(kExitUsage, say("{1}: {2}", {"--root", *problem}));
        // Absolute, so that it names the same directory once the run moves into its private location.
        std::error_code ignored;
        const std::string absolute = toolPathText(fs::absolute(toolPath(options.root), ignored));
        std::string root;
        if (const std::optional<std::string> problem = libraryPathProblem(absolute, root))
            return fail(kExitUsage, say("{1}: {2}", {"--root", *problem}));
        if (platform_set_variable("ALLUSERSPROFILE", root.c_str()) != 0)
            return fail(kExitInternal, tr("cannot set ALLUSERSPROFILE"));
    }
    return std::nullopt;
}

std::optional<ProfileReading> readProfilePath(const std::string &path, const std::string &shown)
{
    std::string bytes;
    switch (readToolFile(path, kProfileReadLimit, bytes)) {
    case FileRead::ok:
        return readProfile(bytes, shown);
    case FileRead::tooLarge:
        return ProfileReading{
            {unreadableFile(shown, windows1252(say("is larger than {1} MiB: not read (a brelo.ini of 254 resources "
                                                   "takes some 20 KB)",
                                                   {std::to_string(kProfileReadLimit >> 20)})))},
            {},
            {}};
    case FileRead::unreadable:
        break;
    }
    return std::nullopt;
}

std::optional<Findings> lintProfilePath(const std::string &path, const std::string &shown)
{
    std::optional<ProfileReading> reading = readProfilePath(path, shown);
    if (!reading)
        return std::nullopt;
    return std::move(reading->findings);
}

int findingsStatus(const Findings &findings, bool strict)
{
    if (hasErrors(findings) || (strict && !findings.empty()))
        return kExitRefused;
    return kExitOk;
}

// The library is loaded with the machine-wide location pointed at an empty
// private folder of this run, so that it neither finds the installed trace
// configuration nor writes to the trace, and reads nothing that another user
// could have put in its way.
std::string versionText()
{
    std::string text = std::string("tuxan ") + TUXAN_TOOL_VERSION + "\n";
    const std::string path = defaultLibraryPath();
    std::string error;
    std::unique_ptr<TemporaryLocation> empty = TemporaryLocation::create(nullptr, nullptr, error);
    std::unique_ptr<TuxanLibrary> library;
    if (!empty)
        error = say("no private folder: {1}", {error});
    else if (platform_set_variable("ALLUSERSPROFILE", empty->libraryRoot().c_str()) != 0)
        error = tr("cannot set ALLUSERSPROFILE");
    else if (const std::optional<std::string> problem = fileProblem(path))
        error = say("no library: {1}", {*problem});
    else
        library = TuxanLibrary::open(path, error);
    if (!library)
        return text + "TUXANW64: " + error;
    char digits[4];
    library->exports().Bri_LireVersion(digits);
    return text + "TUXANW64 " + std::string(digits, 2) + "." + std::string(digits + 2, 2) + " (" + path + ")";
}

DirectoryChange::DirectoryChange(const fs::path &to)
{
    std::error_code failure;
    previous_ = fs::current_path(failure);
    if (!failure)
        fs::current_path(to, failure);
    changed_ = !failure;
}

DirectoryChange::~DirectoryChange()
{
    std::error_code ignored;
    if (changed_)
        fs::current_path(previous_, ignored);
}

namespace {

// The library's own reports of the run (sd_error: a rotation that cannot be
// made, a file it refuses), which it writes to standard error when SD_ERROR
// is set: set for the run when it is not; RunWatch takes them apart from
// what the run wrote to standard error. They reach the terminal only when the
// user asked for diagnostics (SD_ERROR or SD_DEBUG); the commands show them
// instead.
class LibraryReports {
public:
    LibraryReports()
        : asked_(platform().getenv("SD_ERROR") || platform().getenv("SD_DEBUG")),
          setHere_(!platform().getenv("SD_ERROR") && platform_set_variable("SD_ERROR", "1") == 0)
    {
    }
    ~LibraryReports() { restore(); }
    LibraryReports(const LibraryReports &) = delete;
    LibraryReports &operator=(const LibraryReports &) = delete;

    bool asked() const { return asked_; }

    // SD_ERROR as the user left it.
    void restore()
    {
        if (setHere_)
            platform_set_variable("SD_ERROR", nullptr);
        setHere_ = false;
    }

private:
    bool asked_;
    bool setHere_;
};

} // namespace

std::optional<int> startLibraryRun(const Options &options, const RunSteps &steps, LibraryRun &run)
{
    RunContext &context = run.context;
    std::error_code ignored;
    const char *machineWide = platform().getenv("ALLUSERSPROFILE");
    context.machineWideUnset = options.ini.empty() && (machineWide == nullptr || machineWide[0] == '\0');
    context.libraryPath =
        toolPathText(fs::absolute(toolPath(options.library.empty() ? defaultLibraryPath() : options.library), ignored));
    if (!fs::is_regular_file(toolPath(context.libraryPath), ignored))
        return fail(kExitLibrary, say("no library at {1} (build it, or give --lib PATH)", {context.libraryPath}));

    // What is installed, before the run moves to a private location.
    const std::string installedIni = configurationFilePath();
    const TraceSetup installedTrace = inspectTraceSetup();
    // The tool reads the files the library names by their paths in UTF-8, as its own.
    std::string lintedIni = options.ini.empty() ? platform_utf8_from_ansi(installedIni) : options.ini;
    std::string lintedLogConfig = !options.ini.empty()             ? options.logConfig
                                  : installedTrace.configSize >= 0 ? platform_utf8_from_ansi(installedTrace.configFile)
                                                                   : std::string();

    // The lint of what the run reads. The trace files of an installed
    // log4crc.xml are judged where it is installed; those of --log-config
    // where this run puts it.
    // Files the user named are shown as given; those the library found as
    // this system spells their paths.
    const auto shown = [&](const std::string &path) {
        return options.ini.empty() ? platform_native_path(path) : path;
    };
    const auto lint = [&](const std::string &ini, const std::string &logConfig) {
        std::error_code unknown;
        if (!ini.empty()) {
            if (std::optional<ProfileReading> reading = readProfilePath(ini, shown(ini))) {
                run.findings = std::move(reading->findings);
                run.records = std::move(reading->records);
            }
            if (std::optional<Finding> untrusted = untrustedFile(ini, shown(ini)))
                run.findings.insert(run.findings.begin(), std::move(*untrusted));
        }
        if (!logConfig.empty() && steps.lint == RunSteps::Lint::both) {
            Findings logFindings =
                lintLogConfig(toolPathText(fs::absolute(toolPath(logConfig), unknown)), shown(logConfig));
            if (std::optional<Finding> untrusted = untrustedFile(logConfig, shown(logConfig)))
                logFindings.insert(logFindings.begin(), std::move(*untrusted));
            run.findings.insert(run.findings.end(), logFindings.begin(), logFindings.end());
        }
    };
    if (steps.lint != RunSteps::Lint::none && options.ini.empty())
        lint(lintedIni, lintedLogConfig);

    // The location: --ini's copy, a private copy of what is installed (so
    // that the run's own trace does not reach the installed trace files), or,
    // with --live, what is installed as it is.
    if (!options.ini.empty() || !options.live) {
        std::string error;
        std::optional<std::string> ini, logConfig;
        if (!options.ini.empty()) {
            ini = options.ini;
            if (!options.logConfig.empty())
                logConfig = options.logConfig;
        } else {
            // Only the machine-wide file moves with ALLUSERSPROFILE; the per-user fallback stays where it is.
            if (installedIni.find(std::string(kBreloFolder.text) + "\\" + kConfigFileName) != std::string::npos && fileSize(installedIni) >= 0)
                ini = lintedIni;
            // One the library would not read stays out of the copy too, so that the run is as the library's.
            if (!lintedLogConfig.empty() && !installedTrace.untrusted)
                logConfig = lintedLogConfig;
        }
        // --log-config is read as it would be installed; the private copy of
        // what is installed keeps the run out of the modules' trace files.
        run.temporary = TemporaryLocation::create(ini ? &*ini : nullptr, logConfig ? &*logConfig : nullptr, error,
                                                  options.ini.empty() ? TemporaryLocation::TraceFiles::private_
                                                                      : TemporaryLocation::TraceFiles::asWritten);
        if (!run.temporary)
            return fail(kExitUsage, options.ini.empty() ? error : say("{1}: {2}", {"--ini", error}));
        if (platform_set_variable("ALLUSERSPROFILE", run.temporary->libraryRoot().c_str()) != 0)
            return fail(kExitInternal, tr("cannot set ALLUSERSPROFILE"));
    }
    if (steps.lint != RunSteps::Lint::none && !options.ini.empty())
        lint(lintedIni, lintedLogConfig);
    // The private copy's trace files named relative to the current directory
    // stay in the private location too; --ini's are where a module run here
    // would write them.
    if (run.temporary && options.ini.empty())
        run.directory.emplace(run.temporary->root());

    context.temporaryLocation = !options.ini.empty();
    context.live = options.live && options.ini.empty();
    context.showTrace = steps.showTrace && !options.ini.empty() && !options.logConfig.empty();
    context.configurationFile = options.ini.empty() ? installedIni : configurationFilePath();

    // Mark the trace file before the library writes to it.
    const TraceSetup before = inspectTraceSetup();
    std::optional<TraceCapture> capture;
    if (before.tuxan && before.tuxan->writes)
        capture.emplace(before.tuxan->path, before.filesize > 0 && before.nbmaxfile > 0);

    // Every place the library may write: the files its appenders name, standard error, the current folder.
    std::vector<std::pair<std::string, std::string>> appenderFiles;
    for (const TraceFile &file : before.files) {
        if (file.writes)
            appenderFiles.emplace_back(file.appender, file.path);
    }
    LibraryReports reports;
    std::optional<RunWatch> watch(std::in_place, appenderFiles, reports.asked());

    std::string error;
    run.library = TuxanLibrary::open(context.libraryPath, error);
    if (!run.library) {
        watch.reset();
        return fail(kExitLibrary, say("cannot load {1}: {2}", {context.libraryPath, error}));
    }

    if (steps.readConfiguration) {
        run.snapshot = readConfiguration(run.library->exports());
    } else {
        char version[4];
        run.library->exports().Bri_LireVersion(version);
    }
    context.observed = watch->finish();
    reports.restore();
    context.traceWatched = capture.has_value();
    if (capture)
        context.traceLines = capture->newLines();
    context.trace = options.ini.empty() ? installedTrace : inspectTraceSetup();
    // An installed log4crc.xml left out of the copy as the library leaves it unread: the run used it as that.
    context.used = options.ini.empty() && installedTrace.untrusted ? installedTrace : before;
    if (!context.traceLines.empty() && before.tuxan)
        context.ownTrace = before.tuxan->path;
    return std::nullopt;
}
