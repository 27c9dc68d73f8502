// tuxan: shows and checks brelo.ini through TUXANW64 exactly as a calling
// module does (the library opened by path, its nine exports found by name),
// lints brelo.ini and log4crc.xml by the rules the library reads them with,
// tells where the library's trace goes and reads that trace as calls. Each
// command is a unit of tools/commands/; this is the command line.
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/host/console.h"
#include "tools/commands/command.h"
#include "tools/commands/library_run.h"

namespace {

// The first word where a command belongs, when it names none.
std::optional<std::string> unknownCommand(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (const OptionSpec *option = findSharedOption(word); option != nullptr && option->takesValue()) {
            ++i; // its value
            continue;
        }
        if (word.empty() || word[0] == '-')
            continue;
        if (findCommand(word) != nullptr)
            return std::nullopt;
        return std::string(word);
    }
    return std::nullopt;
}

std::string commandNames()
{
    std::string names;
    for (const Command *command : commands())
        names += (names.empty() ? "" : ", ") + std::string(command->name);
    return names;
}

} // namespace

int main(int systemArgc, char **systemArgv)
{
    platform_console_output_utf8();
    // The arguments as the system holds them, in UTF-8 as the tool works and prints.
    std::vector<std::string> arguments = platform_arguments(systemArgc, systemArgv);
    arguments.insert(arguments.begin(), systemArgc > 0 ? systemArgv[0] : "tuxan");
    std::vector<char *> argumentPointers;
    for (std::string &argument : arguments)
        argumentPointers.push_back(argument.data());
    const int argc = static_cast<int>(argumentPointers.size());
    char **argv = argumentPointers.data();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--json") == 0)
            reportErrorsAsJson(true);

    Options options;
    CLI::App app{"Shows, checks and lints the Brelo configuration brelo.ini through the library TUXANW64,\n"
                 "exactly as the modules that call it see it, and tells where its trace goes.",
                 "tuxan"};
    app.require_subcommand(1, 1);
    app.fallthrough();
    // Paths such as /work/brelo.ini are files, never options, on every build.
    app.allow_windows_style_options(false);
    addOptions(app, sharedOptions(), options, versionText);

    const Command *chosen = nullptr;
    for (const Command *command : commands()) {
        CLI::App *sub = app.add_subcommand(command->name, command->summary);
        sub->allow_windows_style_options(false);
        sub->footer(commandFooter(*command));
        sub->callback([&chosen, &options, command] {
            chosen = command;
            options.command = command->name;
        });
        addOptions(*sub, command->options, options);
    }
    app.footer("Without --ini or --root the library finds brelo.ini as it does for every module; the tool's\n"
               "own trace goes to a private copy of the trace files unless --live is given.\n"
               "Exit status: 0 success, 1 configuration refused (or a warning with --strict),\n"
               "2 bad usage or missing file, 3 library missing or not TUXANW64.\n"
               "Each command has its help: tuxan check --help, or tuxan help check\n\n"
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
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "-v") == 0)
                return usageError(std::string("unknown option ") + argv[i] + " (the versions: tuxan --version)");
        }
        if (const std::optional<std::string> word = unknownCommand(argc, argv))
            return usageError("unknown command \"" + *word + "\" (commands: " + commandNames() + ")");
        return usageError(e.what());
    }
    // A path given empty would stand for the current directory, or for nothing.
    for (const OptionSpec &row : sharedOptions()) {
        if (row.completion != Completion::file && row.completion != Completion::directory)
            continue;
        const CLI::Option *option = app.get_option(row.name);
        if (option->count() > 0 && option->as<std::string>().empty())
            return usageError(std::string(row.name) + ": empty value (give a path)");
    }
    if (chosen == nullptr)
        return fail(kExitInternal, "no command");
    if (options.live && (chosen->needs & kNeedsLibrary) == 0)
        return usageError(std::string("--live: ") + chosen->name + " runs no library");
    options.app = &app;
    try {
        if ((chosen->needs & (kNeedsConfiguration | kNeedsTrace)) != 0) {
            if (const std::optional<int> status = locationProblem(options))
                return *status;
        }
        return chosen->run(options);
    } catch (const std::exception &e) {
        return fail(kExitInternal, std::string("unexpected failure: ") + e.what());
    }
}
