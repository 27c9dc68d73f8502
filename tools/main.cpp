// tuxan: shows and checks brelo.ini through TUXANW64 exactly as a calling
// module does (the library opened by path, its nine exports found by name),
// lints brelo.ini and log4crc.xml by the rules the library reads them with,
// and tells where the library's trace goes.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/process.h"
#include "tools/client.h"
#include "tools/findings.h"
#include "tools/lint_logconfig.h"
#include "tools/lint_profile.h"
#include "tools/location.h"
#include "tools/logcommand.h"
#include "tools/report.h"
#include "tools/tracefiles.h"

namespace fs = std::filesystem;

namespace {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1; // the configuration does not load, a lint error, or a warning under --strict
constexpr int kExitUsage = 2;   // bad option, missing file or directory
constexpr int kExitLibrary = 3; // the library cannot be loaded or is not TUXANW64
constexpr int kExitInternal = 4;

struct Options {
    std::string command;
    std::string ini;
    std::string root;
    std::string logConfig;
    std::string library;
    std::vector<std::string> files; // lint
    bool json = false;
    bool strict = false;
    bool live = false;
    LogOptions log;
};

bool g_json = false; // errors as JSON on standard output

int fail(int status, const std::string &message)
{
    if (g_json) {
        Json document;
        document["error"] = message;
        document["exitStatus"] = status;
        std::cout << document.dump(2) << '\n';
    } else {
        std::cerr << "tuxan: " << message << '\n';
    }
    return status;
}

// The library beside the program (the build tree, an install on Windows),
// else in the library folder of an install.
std::string defaultLibraryPath()
{
    const fs::path folder = fs::path(platform_executable_path()).parent_path();
    const fs::path beside = folder / TUXAN_LIBRARY_FILE;
    const fs::path installed = (folder / TUXAN_LIBRARY_FROM_TOOL / TUXAN_LIBRARY_FILE).lexically_normal();
    std::error_code ignored;
    return !fs::exists(beside, ignored) && fs::exists(installed, ignored) ? installed.string() : beside.string();
}

// What is wrong with `path` as a file to read, or nothing.
std::optional<std::string> fileProblem(const std::string &path)
{
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (!fs::exists(status))
        return "no such file: " + path;
    if (fs::is_directory(status))
        return path + " is a directory, not a file";
    if (!fs::is_regular_file(status))
        return path + " is not a regular file";
    return std::nullopt;
}

// The tool's version and the one the default library hands out. The library
// is loaded with the machine-wide location pointed at a folder that does not
// exist, so that it neither finds the installed trace configuration nor
// writes to the trace.
std::string versionText()
{
    std::string text = std::string("tuxan ") + TUXAN_TOOL_VERSION + "\n";
    const std::string path = defaultLibraryPath();
    std::error_code noTemporary;
    const fs::path nowhere = fs::temp_directory_path(noTemporary) / "tuxan-version-no-such-folder";
    std::string error;
    std::unique_ptr<TuxanLibrary> library;
    if (noTemporary)
        error = "no temporary folder: " + noTemporary.message();
    else if (platform_set_variable("ALLUSERSPROFILE", nowhere.string().c_str()) != 0)
        error = "cannot set ALLUSERSPROFILE";
    else if (const std::optional<std::string> problem = fileProblem(path))
        error = "no library: " + *problem;
    else
        library = TuxanLibrary::open(path, error);
    if (!library)
        return text + "TUXANW64: " + error;
    char digits[4];
    library->exports().Bri_LireVersion(digits);
    return text + "TUXANW64 " + std::string(digits, 2) + "." + std::string(digits + 2, 2) + " (" + path + ")";
}

std::optional<std::string> directoryProblem(const std::string &path)
{
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (!fs::exists(status))
        return "no such directory: " + path;
    if (!fs::is_directory(status))
        return path + " is not a directory";
    return std::nullopt;
}

// The status a set of findings gives.
int findingsStatus(const Findings &findings, bool strict)
{
    if (hasErrors(findings) || (strict && !findings.empty()))
        return kExitRefused;
    return kExitOk;
}

// Restores the current directory when the run ends, before its private
// location goes (a directory in use cannot be removed on Windows).
class DirectoryChange {
public:
    explicit DirectoryChange(const fs::path &to)
    {
        std::error_code failure;
        previous_ = fs::current_path(failure);
        if (!failure)
            fs::current_path(to, failure);
        changed_ = !failure;
    }
    ~DirectoryChange()
    {
        std::error_code ignored;
        if (changed_)
            fs::current_path(previous_, ignored);
    }
    DirectoryChange(const DirectoryChange &) = delete;
    DirectoryChange &operator=(const DirectoryChange &) = delete;

private:
    fs::path previous_;
    bool changed_ = false;
};

Findings lintFile(const std::string &path, const std::string &shown)
{
    std::string bytes;
    if (!readWholeFile(path, bytes))
        return {unreadableFile(shown, "cannot be read")};
    return looksLikeXml(bytes) ? lintLogConfig(path, shown) : lintProfile(bytes, shown);
}

// `tuxan lint FILE...`
int runLint(const Options &options)
{
    Findings findings;
    for (const std::string &file : options.files) {
        if (const std::optional<std::string> problem = fileProblem(file))
            return fail(kExitUsage, *problem);
        Findings found = lintFile(file, file);
        findings.insert(findings.end(), found.begin(), found.end());
    }
    if (options.json) {
        Json document;
        document["files"] = options.files;
        document["findings"] = findingsJson(findings);
        std::cout << document.dump(2) << '\n';
    } else {
        printFindings(std::cerr, findings);
    }
    return findingsStatus(findings, options.strict);
}

// Checks --ini and --log-config, and points ALLUSERSPROFILE at --root; an
// exit status when they are wrong.
std::optional<int> locationProblem(const Options &options)
{
    if (!options.ini.empty()) {
        if (const std::optional<std::string> problem = fileProblem(options.ini))
            return fail(kExitUsage, "--ini: " + *problem);
        if (!options.logConfig.empty()) {
            if (const std::optional<std::string> problem = fileProblem(options.logConfig))
                return fail(kExitUsage, "--log-config: " + *problem);
        }
    } else if (!options.root.empty()) {
        if (const std::optional<std::string> problem = directoryProblem(options.root))
            return fail(kExitUsage, "--root: " + *problem);
        if (platform_set_variable("ALLUSERSPROFILE", options.root.c_str()) != 0)
            return fail(kExitInternal, "cannot set ALLUSERSPROFILE");
    }
    return std::nullopt;
}

// `tuxan log`: reads the trace, loads no library.
int runLogCommand(const Options &options)
{
    if (const std::optional<int> status = locationProblem(options))
        return *status;
    return runLog(options.log, options.json, std::cout, std::cerr);
}

// show, check and trace: a run of the library.
int runLibrary(const Options &options)
{
    if (const std::optional<int> status = locationProblem(options))
        return *status;

    RunContext context;
    std::error_code ignored;
    context.libraryPath =
        fs::absolute(options.library.empty() ? defaultLibraryPath() : options.library, ignored).string();
    if (!fs::is_regular_file(context.libraryPath, ignored))
        return fail(kExitLibrary, "no library at " + context.libraryPath + " (build it, or give --lib PATH)");

    // What is installed, before the run moves to a private location.
    const std::string installedIni = configurationFilePath();
    const TraceSetup installedTrace = inspectTraceSetup();
    std::string lintedIni = options.ini.empty() ? installedIni : options.ini;
    std::string lintedLogConfig = !options.ini.empty() ? options.logConfig
                                  : installedTrace.configSize >= 0 ? installedTrace.configFile
                                                                   : std::string();

    // The lint of what the run reads. The trace files of an installed
    // log4crc.xml are judged where it is installed; those of --log-config
    // where this run puts it.
    Findings findings;
    const auto lint = [&](const std::string &ini, const std::string &logConfig) {
        std::error_code unknown;
        std::string bytes;
        if (!ini.empty() && readWholeFile(ini, bytes))
            findings = lintProfile(bytes, ini);
        if (!logConfig.empty()) {
            Findings logFindings = lintLogConfig(fs::absolute(logConfig, unknown).string(), logConfig);
            findings.insert(findings.end(), logFindings.begin(), logFindings.end());
        }
    };
    if (options.command == "check" && options.ini.empty())
        lint(lintedIni, lintedLogConfig);

    // The location: --ini's copy, a private copy of what is installed (so
    // that the run's own trace does not reach the installed trace files), or,
    // with --live, what is installed as it is.
    std::unique_ptr<TemporaryLocation> temporary;
    if (!options.ini.empty() || !options.live) {
        std::string error;
        std::optional<fs::path> ini, logConfig;
        if (!options.ini.empty()) {
            ini = fs::path(options.ini);
            if (!options.logConfig.empty())
                logConfig = fs::path(options.logConfig);
        } else {
            // Only the machine-wide file moves with ALLUSERSPROFILE; the per-user fallback stays where it is.
            if (installedIni.find("lumentarvio\\brelo\\brelo.ini") != std::string::npos && fileSize(installedIni) >= 0)
                ini = fs::path(installedIni);
            if (!lintedLogConfig.empty())
                logConfig = fs::path(lintedLogConfig);
        }
        temporary = TemporaryLocation::create(ini ? &*ini : nullptr, logConfig ? &*logConfig : nullptr, error);
        if (!temporary)
            return fail(kExitUsage, (options.ini.empty() ? "" : "--ini: ") + error);
        if (platform_set_variable("ALLUSERSPROFILE", temporary->root().string().c_str()) != 0)
            return fail(kExitInternal, "cannot set ALLUSERSPROFILE");
    }
    if (options.command == "check" && !options.ini.empty())
        lint(lintedIni, lintedLogConfig);
    // Trace files named relative to the current directory stay in the private location too.
    std::optional<DirectoryChange> directory;
    if (temporary)
        directory.emplace(temporary->root());

    context.temporaryLocation = !options.ini.empty();
    context.live = options.live && options.ini.empty();
    context.showTrace = !options.ini.empty() && !options.logConfig.empty() && options.command == "show";
    context.configurationFile = options.ini.empty() ? installedIni : configurationFilePath();

    // Mark the trace file before the library writes to it.
    const TraceSetup before = inspectTraceSetup();
    std::optional<TraceCapture> capture;
    if (before.tuxan && before.tuxan->writes)
        capture.emplace(before.tuxan->path, before.filesize > 0 && before.nbmaxfile > 0);

    std::string error;
    std::unique_ptr<TuxanLibrary> library = TuxanLibrary::open(context.libraryPath, error);
    if (!library)
        return fail(kExitLibrary, "cannot load " + context.libraryPath + ": " + error);

    ConfigurationSnapshot snapshot;
    if (options.command == "trace") {
        char version[4];
        library->exports().Bri_LireVersion(version);
    } else {
        snapshot = readConfiguration(library->exports());
    }
    context.traceWatched = capture.has_value();
    if (capture)
        context.traceLines = capture->newLines();
    context.trace = options.ini.empty() ? installedTrace : inspectTraceSetup();
    if (!context.traceLines.empty() && before.tuxan)
        context.ownTrace = before.tuxan->path;

    if (options.command == "show") {
        if (options.json)
            std::cout << showJson(context, snapshot).dump(2) << '\n';
        else
            printShow(std::cout, context, snapshot);
        return snapshot.code == 0 ? kExitOk : kExitRefused;
    }
    if (options.command == "trace") {
        if (options.json)
            std::cout << traceJson(context).dump(2) << '\n';
        else
            printTrace(std::cout, context);
        return kExitOk;
    }

    // check: the library's verdict, and the lint of both files.
    const std::optional<Finding> refusal = refusalFinding(findings, snapshot.code);
    if (options.json) {
        Json document = checkJson(context, snapshot, refusal);
        document["findings"] = findingsJson(findings);
        std::cout << document.dump(2) << '\n';
    } else {
        printCheck(std::cout, context, snapshot, refusal);
        printFindings(std::cerr, findings);
    }
    if (!configurationAccepted(snapshot))
        return kExitRefused;
    return findingsStatus(findings, options.strict);
}

// The commands, in the order of the help. A command adds its own options.
struct CommandEntry {
    const char *name;
    const char *summary;
    const char *footer; // its options in words, and an example
    int (*run)(const Options &);
};

constexpr const char *kLocationOptions =
    "  --ini FILE         use this brelo.ini, laid out in a private temporary location\n"
    "  --log-config FILE  with --ini: trace with this log4crc.xml\n"
    "  --root DIR         use DIR as the machine-wide location (ALLUSERSPROFILE)\n"
    "  --live             without --ini: let the library write into the installed trace files\n"
    "                     (by default its trace goes to a private copy, removed at exit)\n"
    "  --lib PATH         load this library (default: the one beside tuxan)\n"
    "  --json             one JSON document on standard output\n";

const CommandEntry kCommands[] = {
    {"show", "The configuration as the modules see it",
     "Prints the channels with their PADs, LADs, resource names and aliases, the protocol table,\n"
     "the executables directory, the channel count and retry settings, and the library's version.\n"
     "Names are shown as the Windows-1252 bytes the modules receive.\n\n"
     "Options (before or after the command):\n%s\n"
     "Example:\n  tuxan show --ini examples/brelo.ini --log-config examples/log4crc.xml",
     runLibrary},
    {"check", "Whether the configuration loads, and every mistake in it",
     "Loads the configuration through the library; on a refusal, prints the code, its meaning and\n"
     "the section, key, value and line at fault. Lints brelo.ini and log4crc.xml: findings go to\n"
     "standard error as FILE:LINE: warning: TEXT (error: for a refusal).\n"
     "Exit status: 0 accepted, 1 refused (or a warning with --strict), 2 bad usage.\n\n"
     "Options (before or after the command):\n%s"
     "  --strict           warnings make the exit status 1\n\n"
     "Example:\n  tuxan check --strict --ini examples/brelo.ini --log-config examples/log4crc.xml",
     runLibrary},
    {"trace", "Where the trace goes, whether it is on, its files",
     "Tells where log4crc.xml is looked for, whether tracing is on (one call is made and its trace\n"
     "watched), the rotation settings, and which trace files and backups exist.\n\n"
     "Options (before or after the command):\n%s\n"
     "Example:\n  tuxan trace --root /srv/brelo",
     runLibrary},
    {"lint", "Lints brelo.ini and log4crc.xml files not yet installed",
     "Reads each FILE (brelo.ini or log4crc.xml, told apart by their content) by the rules the\n"
     "library reads it with, without loading the library, and reports each mistake on standard\n"
     "error as FILE:LINE: warning: TEXT (error: for what the library refuses).\n"
     "Exit status: 0 no error, 1 an error (or a warning with --strict), 2 bad usage.\n\n"
     "Options:\n"
     "  --strict           warnings make the exit status 1\n"
     "  --json             every finding as an object of one JSON document on standard output\n\n"
     "Example:\n  tuxan lint --strict new/brelo.ini new/log4crc.xml",
     runLint},
};

std::string footerOf(const CommandEntry &command)
{
    std::string text = command.footer;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, kLocationOptions);
    return text;
}

bool given(const CLI::Option *option) { return option->count() > 0; }

// The first word where a command belongs, when it names none.
std::optional<std::string> unknownCommand(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--ini" || word == "--root" || word == "--log-config" || word == "--lib") {
            ++i; // its value
            continue;
        }
        if (word.empty() || word[0] == '-')
            continue;
        if (word == "log")
            return std::nullopt;
        for (const CommandEntry &command : kCommands)
            if (word == command.name)
                return std::nullopt;
        return std::string(word);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    platform_console_output_utf8();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--json") == 0)
            g_json = true;

    Options options;
    CLI::App app{"Shows, checks and lints the Brelo configuration brelo.ini through the library TUXANW64,\n"
                 "exactly as the modules that call it see it, and tells where its trace goes.",
                 "tuxan"};
    app.set_version_flag("--version", versionText, "Print the versions of tuxan and of the library beside it");
    app.require_subcommand(1, 1);
    app.fallthrough();
    // Paths such as /work/brelo.ini are files, never options, on every build.
    app.allow_windows_style_options(false);
    CLI::Option *ini =
        app.add_option("--ini", options.ini, "Use this brelo.ini, in a private temporary machine-wide location")
            ->type_name("FILE");
    CLI::Option *root = app.add_option("--root", options.root, "Use DIR as the machine-wide location (ALLUSERSPROFILE)")
                            ->type_name("DIR");
    CLI::Option *logConfig =
        app.add_option("--log-config", options.logConfig, "With --ini: trace with this log4crc.xml (show prints the trace)")
            ->type_name("FILE")
            ->needs(ini);
    ini->excludes(root);
    CLI::Option *library =
        app.add_option("--lib", options.library, "Load this library (default: the one beside tuxan)")->type_name("PATH");
    app.add_flag("--json", options.json, "Print one JSON document instead of text");
    app.add_flag("--strict", options.strict, "check, lint: warnings make the exit status 1");
    CLI::Option *live = app.add_flag("--live", options.live,
                                     "Without --ini: trace into the installed trace files (default: a private copy)");
    live->excludes(ini);

    for (const CommandEntry &command : kCommands) {
        CLI::App *sub = app.add_subcommand(command.name, command.summary);
        sub->footer(footerOf(command));
        sub->callback([&options, &command] { options.command = command.name; });
        if (std::strcmp(command.name, "lint") == 0)
            sub->add_option("FILE", options.files, "brelo.ini or log4crc.xml files")->required();
    }
    addLogCommand(app, options.log, [&options] { options.command = "log"; });
    app.footer("Without --ini or --root the library finds brelo.ini as it does for every module; the tool's\n"
               "own trace goes to a private copy of the trace files unless --live is given.\n"
               "Exit status: 0 success, 1 configuration refused (or a warning with --strict),\n"
               "2 bad usage or missing file, 3 library missing or not TUXANW64.\n"
               "Each command has its help: tuxan check --help\n\n"
               "Examples:\n"
               "  tuxan check --ini examples/brelo.ini\n"
               "  tuxan lint examples/brelo.ini examples/log4crc.xml\n"
               "  tuxan show --ini examples/brelo.ini --log-config examples/log4crc.xml\n"
               "  tuxan show --json\n"
               "  tuxan trace");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        if (const std::optional<std::string> word = unknownCommand(argc, argv))
            return fail(kExitUsage, "unknown command \"" + *word + "\" (commands: show, check, trace, lint, log)");
        return fail(kExitUsage, e.what());
    }
    for (const auto &[option, name] : {std::pair{ini, "--ini"}, std::pair{root, "--root"}, std::pair{logConfig, "--log-config"},
                                       std::pair{library, "--lib"}}) {
        const std::string &value = option->as<std::string>();
        if (given(option) && value.empty())
            return fail(kExitUsage, std::string(name) + ": empty value (give a path)");
    }
    if (options.live && options.command == "lint")
        return fail(kExitUsage, "--live: lint runs no library");
    try {
        if (options.command == "log")
            return runLogCommand(options);
        for (const CommandEntry &command : kCommands)
            if (options.command == command.name)
                return command.run(options);
        return fail(kExitInternal, "no command");
    } catch (const std::exception &e) {
        return fail(kExitInternal, std::string("unexpected failure: ") + e.what());
    }
}
