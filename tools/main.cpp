// tuxan: shows and checks brelo.ini through TUXANW64 exactly as a calling
// module does (the library opened by path, its nine exports found by name),
// and tells where the library's trace goes.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/process.h"
#include "tools/client.h"
#include "tools/location.h"
#include "tools/report.h"
#include "tools/tracefiles.h"

namespace fs = std::filesystem;

namespace {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1; // the configuration does not load
constexpr int kExitUsage = 2;   // bad option, missing file or directory
constexpr int kExitLibrary = 3; // the library cannot be loaded or is not TUXANW64
constexpr int kExitInternal = 4;

enum class Command { show, check, trace };

struct Options {
    Command command = Command::show;
    std::string ini;
    std::string root;
    std::string logConfig;
    std::string library;
    bool json = false;
};

int fail(int status, const std::string &message)
{
    std::cerr << "tuxan: " << message << '\n';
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

bool isFile(const std::string &path)
{
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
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
    else if (!isFile(path))
        error = "no library at " + path;
    else
        library = TuxanLibrary::open(path, error);
    if (!library)
        return text + "TUXANW64: " + error;
    char digits[4];
    library->exports().Bri_LireVersion(digits);
    return text + "TUXANW64 " + std::string(digits, 2) + "." + std::string(digits + 2, 2) + " (" + path + ")";
}

int run(const Options &options)
{
    // The location first: the library fixes its paths when it is attached.
    std::unique_ptr<TemporaryLocation> temporary;
    if (!options.ini.empty()) {
        if (!isFile(options.ini))
            return fail(kExitUsage, "--ini: no such file: " + options.ini);
        const fs::path logConfig = options.logConfig;
        if (!options.logConfig.empty() && !isFile(options.logConfig)) {
            return fail(kExitUsage, "--log-config: no such file: " + options.logConfig);
        }
        std::string error;
        temporary = TemporaryLocation::create(options.ini, options.logConfig.empty() ? nullptr : &logConfig, error);
        if (!temporary)
            return fail(kExitUsage, "--ini: " + error);
        if (platform_set_variable("ALLUSERSPROFILE", temporary->root().string().c_str()) != 0) {
            return fail(kExitInternal, "cannot set ALLUSERSPROFILE");
        }
    } else if (!options.root.empty()) {
        std::error_code ignored;
        if (!fs::is_directory(options.root, ignored)) {
            return fail(kExitUsage, "--root: no such directory: " + options.root);
        }
        if (platform_set_variable("ALLUSERSPROFILE", options.root.c_str()) != 0) {
            return fail(kExitInternal, "cannot set ALLUSERSPROFILE");
        }
    }

    RunContext context;
    context.libraryPath = options.library.empty() ? defaultLibraryPath() : options.library;
    context.temporaryLocation = temporary != nullptr;
    context.showTrace = temporary != nullptr && !options.logConfig.empty() && options.command == Command::show;
    context.configurationFile = configurationFilePath();
    if (!isFile(context.libraryPath)) {
        return fail(kExitLibrary, "no library at " + context.libraryPath + " (build it, or give --lib PATH)");
    }

    // Mark the trace file before the library writes to it.
    const TraceSetup before = inspectTraceSetup();
    std::optional<TraceCapture> capture;
    if (before.tuxan && before.tuxan->writes) {
        capture.emplace(before.tuxan->path, before.filesize > 0 && before.nbmaxfile > 0);
    }

    std::string error;
    std::unique_ptr<TuxanLibrary> library = TuxanLibrary::open(context.libraryPath, error);
    if (!library)
        return fail(kExitLibrary, "cannot load " + context.libraryPath + ": " + error);

    ConfigurationSnapshot snapshot;
    if (options.command == Command::trace) {
        char version[4];
        library->exports().Bri_LireVersion(version);
    } else {
        snapshot = readConfiguration(library->exports());
    }
    context.traceWatched = capture.has_value();
    if (capture)
        context.traceLines = capture->newLines();
    context.trace = inspectTraceSetup();

    switch (options.command) {
    case Command::show:
        if (options.json) {
            std::cout << showJson(context, snapshot).dump(2) << '\n';
        } else {
            printShow(std::cout, context, snapshot);
        }
        return snapshot.code == 0 ? kExitOk : kExitRefused;
    case Command::check:
        if (options.json) {
            std::cout << checkJson(context, snapshot).dump(2) << '\n';
        } else {
            printCheck(std::cout, context, snapshot);
        }
        return configurationAccepted(snapshot) ? kExitOk : kExitRefused;
    case Command::trace:
        if (options.json) {
            std::cout << traceJson(context).dump(2) << '\n';
        } else {
            printTrace(std::cout, context);
        }
        return kExitOk;
    }
    return kExitInternal;
}

} // namespace

int main(int argc, char **argv)
{
    platform_console_output_utf8();
    Options options;
    CLI::App app{"Shows and checks the Brelo configuration file brelo.ini through the library TUXANW64,\n"
                 "exactly as the modules that call it see it, and tells where its trace goes.",
                 "tuxan"};
    app.set_version_flag("--version", versionText, "Print the versions of tuxan and of the library beside it");
    app.require_subcommand(1, 1);
    app.fallthrough();
    CLI::Option *ini =
        app.add_option("--ini", options.ini, "Use this brelo.ini, in a private temporary machine-wide location")
            ->type_name("FILE");
    CLI::Option *root = app.add_option("--root", options.root, "Use DIR as the machine-wide location (ALLUSERSPROFILE)")
                            ->type_name("DIR");
    app.add_option("--log-config", options.logConfig, "With --ini: trace with this log4crc.xml (show prints the trace)")
        ->type_name("FILE")
        ->needs(ini);
    ini->excludes(root);
    app.add_option("--lib", options.library, "Load this library (default: the one beside tuxan)")->type_name("PATH");
    app.add_flag("--json", options.json, "Print one JSON document instead of text");

    app.add_subcommand("show", "The configuration as the modules see it")->callback([&] {
        options.command = Command::show;
    });
    app.add_subcommand("check", "Whether the configuration loads, and if not, why")->callback([&] {
        options.command = Command::check;
    });
    app.add_subcommand("trace", "Where the trace goes, whether it is on, its files")->callback([&] {
        options.command = Command::trace;
    });
    app.footer("Without --ini or --root the library finds brelo.ini as it does for every module.\n"
               "Exit status: 0 success, 1 configuration refused, 2 bad usage or missing file,\n"
               "3 library missing or not TUXANW64.\n\n"
               "Examples:\n"
               "  tuxan check --ini examples/brelo.ini\n"
               "  tuxan show --ini examples/brelo.ini --log-config examples/log4crc.xml\n"
               "  tuxan show --json\n"
               "  tuxan trace");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int status = app.exit(e);
        return status == 0 ? kExitOk : kExitUsage;
    }
    try {
        return run(options);
    } catch (const std::exception &e) {
        return fail(kExitInternal, std::string("unexpected failure: ") + e.what());
    }
}
