// The command table, and how a command reports a failure.
#include "tools/commands/command.h"

#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/process.h"
#include "tools/findings.h"

namespace {

const Command *const kCommands[] = {&kShowCommand, &kCheckCommand, &kTraceCommand,
                                    &kLintCommand, &kLogCommand,   &kHelpCommand};

void addHelpOptions(CLI::App &command, Options &options)
{
    command.add_option("COMMAND", options.helpTopic, "The command whose help to print");
}

// `tuxan help [COMMAND]`: what `tuxan [COMMAND] --help` prints.
int runHelp(const Options &options)
{
    if (options.app == nullptr)
        return fail(kExitInternal, "no command line to describe");
    if (options.helpTopic.empty()) {
        // The parser's own help() would describe the command chosen: help itself.
        std::cout << options.app->get_formatter()->make_help(options.app, options.app->get_name(), CLI::AppFormatMode::Normal);
        return kExitOk;
    }
    for (const CLI::App *command : options.app->get_subcommands({})) {
        if (command->get_name() == options.helpTopic) {
            std::cout << command->help(options.app->get_name());
            return kExitOk;
        }
    }
    std::string names;
    for (const Command *command : kCommands)
        names += (names.empty() ? "" : ", ") + std::string(command->name);
    return usageError("help: unknown command \"" + options.helpTopic + "\" (commands: " + names + ")");
}

constexpr const char *kLocationOptions =
    "  --ini FILE         use this brelo.ini, laid out in a private temporary location\n"
    "  --log-config FILE  with --ini: trace with this log4crc.xml\n"
    "  --root DIR         use DIR as the machine-wide location (ALLUSERSPROFILE)\n"
    "  --live             without --ini: let the library write into the installed trace files\n"
    "                     (by default its trace goes to a private copy, removed at exit)\n"
    "  --lib PATH         load this library (default: the one beside tuxan)\n"
    "  --json             one JSON document on standard output\n";

bool g_jsonErrors = false;

} // namespace

const Command kHelpCommand = {
    "help", "This help, or the help of COMMAND",
    "Prints what tuxan --help prints, or with COMMAND what tuxan COMMAND --help prints.\n\n"
    "Example:\n  tuxan help check",
    0, addHelpOptions, runHelp};

std::span<const Command *const> commands() { return kCommands; }

const Command *findCommand(std::string_view name)
{
    for (const Command *command : kCommands)
        if (name == command->name)
            return command;
    return nullptr;
}

std::string commandFooter(const Command &command)
{
    std::string text = command.footer;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, kLocationOptions);
    return text;
}

void reportErrorsAsJson(bool json) { g_jsonErrors = json; }

namespace {

bool colourOn(FILE *stream, const Options &options)
{
    if (options.colour != "auto")
        return options.colour == "always";
    const char *noColour = platform().getenv("NO_COLOR");
    const char *terminal = platform().getenv("TERM");
    return (noColour == nullptr || noColour[0] == '\0') && (terminal == nullptr || std::string_view(terminal) != "dumb") &&
           platform_is_terminal(stream);
}

} // namespace

bool colourOnStandardError(const Options &options) { return colourOn(stderr, options); }

bool colourOnStandardOutput(const Options &options) { return colourOn(stdout, options); }

int usageError(const std::string &message)
{
    return fail(kExitUsage, g_jsonErrors ? message : message + "; see 'tuxan --help'");
}

int fail(int status, const std::string &message) { return failOnto(std::cout, std::cerr, g_jsonErrors, status, message); }

int failOnto(std::ostream &out, std::ostream &err, bool json, int status, const std::string &message)
{
    if (json) {
        nlohmann::ordered_json document;
        document["error"] = message;
        document["exitStatus"] = status;
        out << jsonText(document) << '\n';
    } else {
        err << "tuxan: " << message << '\n';
    }
    return status;
}
