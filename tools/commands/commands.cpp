// The command table, and how a command reports a failure.
#include "tools/commands/command.h"

#include <algorithm>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/host/console.h"
#include "tools/findings.h"

namespace {

const Command *const kCommands[] = {&kShowCommand, &kCheckCommand, &kTraceCommand, &kLintCommand,
                                    &kDiffCommand, &kLogCommand,   &kHelpCommand};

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

OptionTarget toIni(Options &options) { return &options.ini; }
OptionTarget toRoot(Options &options) { return &options.root; }
OptionTarget toLogConfig(Options &options) { return &options.logConfig; }
OptionTarget toLibrary(Options &options) { return &options.library; }
OptionTarget toJson(Options &options) { return &options.json; }
OptionTarget toStrict(Options &options) { return &options.strict; }
OptionTarget toColour(Options &options) { return &options.colour; }
OptionTarget toLive(Options &options) { return &options.live; }
OptionTarget toHelpTopic(Options &options) { return &options.helpTopic; }

// The tool's own options, in the order of the help.
const OptionSpec kSharedOptions[] = {
    {.name = "--ini",
     .value = "FILE",
     .summary = "Use this brelo.ini, in a private temporary machine-wide location",
     .help = "use this brelo.ini, laid out in a private temporary location",
     .manual = "Use this _brelo.ini_, laid out in a private temporary machine-wide location removed at exit.",
     .completion = Completion::file,
     .excludes = "--root",
     .commands = "show check trace",
     .target = toIni},
    {.name = "--log-config",
     .value = "FILE",
     .summary = "With --ini: trace with this log4crc.xml (show prints the trace)",
     .help = "with --ini: trace with this log4crc.xml, read as if installed",
     .manual = "With *--ini*: trace with this _log4crc.xml_, read as the library reads it installed: the same\n"
               "trace files (a relative name in the current folder), only the machine-wide location private;\n"
               "*show* then prints the trace of the run and *check* names the failing check.",
     .completion = Completion::file,
     .needs = "--ini",
     .commands = "show check trace",
     .target = toLogConfig},
    {.name = "--root",
     .value = "DIR",
     .summary = "Use DIR as the machine-wide location (ALLUSERSPROFILE)",
     .help = "use DIR as the machine-wide location (ALLUSERSPROFILE)",
     .manual = "Use _DIR_ as the machine-wide location (*ALLUSERSPROFILE*), as it is.",
     .completion = Completion::directory,
     .commands = "show check trace log",
     .target = toRoot},
    {.name = "--live",
     .value = nullptr,
     .summary = "Without --ini: trace into the installed trace files (default: a private copy)",
     .help = "without --ini: let the library write into the installed trace files\n"
             "(by default its trace goes to a private copy, removed at exit)",
     .manual = "Without *--ini*: let the library write its trace into the installed trace files.",
     .excludes = "--ini",
     .commands = "show check trace",
     .target = toLive},
    {.name = "--lib",
     .value = "PATH",
     .summary = "Load this library (default: the one beside tuxan)",
     .help = "load this library (default: the one beside tuxan)",
     .manual = "Load this build of the library (default: the one beside *tuxan*).",
     .completion = Completion::file,
     .commands = "show check trace diff",
     .target = toLibrary},
    {.name = "--json",
     .value = nullptr,
     .summary = "Print one JSON document instead of text",
     .help = "one JSON document on standard output",
     .manual = "One JSON document on standard output (for *log*, one object per call and line).\n"
               "Field names are in camelCase; a return code is a number with its hexadecimal text (*codeHex*)\n"
               "and its name (*codeName*) beside it.",
     .commands = "show check trace lint diff log",
     .target = toJson},
    {.name = "--strict",
     .value = nullptr,
     .summary = "check, lint: warnings make the exit status 1",
     .help = "warnings make the exit status 1",
     .manual = "*check* and *lint*: warnings make the exit status 1.",
     .commands = "check lint",
     .target = toStrict},
    {.name = "--color",
     .value = "WHEN",
     .summary = "Colour the findings: auto (on a terminal, unless NO_COLOR is set), always or never",
     .help = "colour the findings: auto (on a terminal, unless NO_COLOR is set), always or never",
     .manual = "Colour the findings: *auto* (the default: on a terminal, unless *NO_COLOR* is set), *always* or *never*.",
     .completion = Completion::choice,
     .choices = "auto always never",
     .commands = "check lint",
     .target = toColour},
    {.name = "--version",
     .value = nullptr,
     .summary = "Print the versions of tuxan and of the library beside it",
     .help = nullptr,
     .manual = "The versions of the tool and of the library beside it.",
     .flags = kOptionVersion},
    {.name = "-h, --help",
     .value = nullptr,
     .summary = "Print this help message and exit",
     .help = nullptr,
     .manual = "The help of the tool, or after a command, of that command.",
     .flags = kOptionHelp},
};

const OptionSpec kHelpOptions[] = {
    {.name = "COMMAND",
     .value = nullptr,
     .summary = "The command whose help to print",
     .help = nullptr,
     .manual = nullptr,
     .completion = Completion::command,
     .target = toHelpTopic},
};

bool g_jsonErrors = false;

} // namespace

const Command kHelpCommand = {
    .name = "help",
    .summary = "This help, or the help of COMMAND",
    .description = "Prints what tuxan --help prints, or with COMMAND what tuxan COMMAND --help prints.",
    .examples = "tuxan help check",
    .manual = "What *tuxan --help* prints, or with _COMMAND_ what *tuxan* _COMMAND_ *--help* prints.",
    .needs = 0,
    .options = kHelpOptions,
    .run = runHelp};

std::span<const Command *const> commands() { return kCommands; }

const Command *findCommand(std::string_view name)
{
    for (const Command *command : kCommands)
        if (name == command->name)
            return command;
    return nullptr;
}

std::span<const OptionSpec> sharedOptions() { return kSharedOptions; }

const OptionSpec *findSharedOption(std::string_view name)
{
    for (const OptionSpec &option : kSharedOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

std::string commandFooter(const Command &command)
{
    std::string text = command.description;
    std::string shared;
    for (const OptionSpec &option : kSharedOptions) {
        if (!servesCommand(option, command))
            continue;
        std::string head = "  " + std::string(option.name);
        if (option.value != nullptr)
            head += std::string(" ") + option.value;
        head.resize(std::max<size_t>(head.size() + 2, 21), ' ');
        bool first = true;
        for (const std::string &line : listWords(option.help != nullptr ? option.help : option.summary, '\n')) {
            shared += (first ? head : std::string(head.size(), ' ')) + line + '\n';
            first = false;
        }
    }
    if (!shared.empty())
        text += "\n\nOptions (before or after the command):\n" + shared;
    else
        text += "\n";
    const std::vector<std::string> examples = listWords(command.examples, '\n');
    text += examples.size() == 1 ? "\nExample:" : "\nExamples:";
    for (const std::string &example : examples)
        text += "\n  " + example;
    return text;
}

void reportErrorsAsJson(bool json) { g_jsonErrors = json; }

bool colourOnStandardError(const Options &options)
{
    if (options.colour != "auto")
        return options.colour == "always";
    const char *noColour = platform().getenv("NO_COLOR");
    return (noColour == nullptr || noColour[0] == '\0') && platform_is_terminal(stderr);
}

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
