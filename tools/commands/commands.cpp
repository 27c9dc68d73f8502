// The command table, and how a command reports a failure.
#include "tools/commands/command.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/host/console.h"
#include "tools/findings.h"

namespace {

// Holds addresses, not copies, so the commands defined in other units need not be initialized
// before this table. Its order is that of the help and of the names listed for an unknown command.
// A new command must be added here to be found by findCommand.
const Command *const kCommands[] = {&kShowCommand, &kCheckCommand, &kTraceCommand, &kLintCommand,
                                    &kDiffCommand, &kLogCommand,   &kHelpCommand};

// `tuxan help [COMMAND]`: what `tuxan [COMMAND] --help` prints.
int runHelp(const Options &options)
{
    // Only the parser's owner can set `app`; without it there is no help to format, which is a
    // fault of the tool and not of the user.
    if (options.app == nullptr)
        return fail(kExitInternal, tr("no command line to describe"));
    if (options.helpTopic.empty()) {
        // The parser's own help() would describe the command chosen: help itself.
        std::cout << options.app->get_formatter()->make_help(options.app, options.app->get_name(), CLI::AppFormatMode::Normal);
        return kExitOk;
    }
    // An empty filter makes CLI11 return every subcommand, where the call without an argument
    // gives only those parsed on this command line.
    for (const CLI::App *command : options.app->get_subcommands({})) {
        if (command->get_name() == options.helpTopic) {
            // The tool's name is passed as the prefix, so the usage line reads "tuxan check" and
            // not "check" alone.
            std::cout << command->help(options.app->get_name());
            return kExitOk;
        }
    }
    // The names are joined with ", ", the first without a separator, so the message follows the
    // table without a second list to maintain.
    std::string names;
    for (const Command *command : kCommands)
        names += (names.empty() ? "" : ", ") + std::string(command->name);
    return usageError(say("help: unknown command \"{1}\" (commands: {2})", {options.helpTopic, names}));
}

// The option tables are constant and exist before any Options does, so each entry holds a function
// that finds its field once the object is there. The pointers refer into that object, which must
// outlive the parsing.
OptionTarget toIni(Options &options) { return &options.ini; }
OptionTarget toRoot(Options &options) { return &options.root; }
OptionTarget toLogConfig(Options &options) { return &options.logConfig; }
OptionTarget toLibrary(Options &options) { return &options.library; }
// The type of the pointer must suit the option: a bool for one that takes no value, such as
// --json, and a string for one that does, such as --color.
OptionTarget toJson(Options &options) { return &options.json; }
OptionTarget toSarif(Options &options) { return &options.sarif; }
OptionTarget toStrict(Options &options) { return &options.strict; }
OptionTarget toColour(Options &options) { return &options.colour; }
OptionTarget toLive(Options &options) { return &options.live; }
OptionTarget toLanguage(Options &options) { return &options.language; }
OptionTarget toHelpTopic(Options &options) { return &options.helpTopic; }

// The tool's own options, in the order of the help.
const OptionSpec kSharedOptions[] = {
    {.name = "--ini",
     .value = "FILE",
     .summary = N_("Use this brelo.ini, in a private temporary machine-wide location"),
     .help = N_("use this brelo.ini, laid out in a private temporary location"),
     .manual = verbatim("Use this _brelo.ini_, laid out in a private temporary machine-wide location removed at exit."),
     .completion = Completion::file,
     .excludes = "--root",
     .commands = verbatim("show check trace"),
     .target = toIni},
    {.name = "--log-config",
     .value = "FILE",
     .summary = N_("With --ini: trace with this log4crc.xml (show prints the trace)"),
     .help = N_("with --ini: trace with this log4crc.xml, read as if installed"),
     .manual = verbatim("With *--ini*: trace with this _log4crc.xml_, read as the library reads it installed: the same\n"
                        "trace files (a relative name in the current folder), only the machine-wide location private;\n"
                        "*show* then prints the trace of the run and *check* names the failing check."),
     .completion = Completion::file,
     .needs = "--ini",
     .commands = verbatim("show check trace"),
     .target = toLogConfig},
    {.name = "--root",
     .value = "DIR",
     .summary = N_("Use DIR as the machine-wide location (ALLUSERSPROFILE)"),
     .help = N_("use DIR as the machine-wide location (ALLUSERSPROFILE)"),
     .manual = verbatim("Use _DIR_ as the machine-wide location (*ALLUSERSPROFILE*), as it is."),
     .completion = Completion::directory,
     .commands = verbatim("show check trace log"),
     .target = toRoot},
    {.name = "--live",
     .value = nullptr,
     .summary = N_("Without --ini: trace into the installed trace files (default: a private copy)"),
     .help = N_("without --ini: let the library write into the installed trace files\n"
             "(by default its trace goes to a private copy, removed at exit)"),
     .manual = verbatim("Without *--ini*: let the library write its trace into the installed trace files."),
     .excludes = "--ini",
     .commands = verbatim("show check trace"),
     .target = toLive},
    {.name = "--lib",
     .value = "PATH",
     .summary = N_("Load this library (default: the one beside tuxan)"),
     .help = N_("load this library (default: the one beside tuxan)"),
     .manual = verbatim("Load this build of the library (default: the one beside *tuxan*)."),
     .completion = Completion::file,
     .commands = verbatim("show check trace diff"),
     .target = toLibrary},
    {.name = "--json",
     .value = nullptr,
     .summary = N_("Print one JSON document instead of text"),
     .help = N_("one JSON document on standard output"),
     .manual = verbatim("One JSON document on standard output (for *log*, one object per call and line).\n"
               "Field names are in camelCase; a return code is a number with its hexadecimal text (*codeHex*)\n"
               "and its name (*codeName*) beside it."),
     .commands = verbatim("show check trace lint diff log"),
     .target = toJson},
    {.name = "--sarif",
     .value = nullptr,
     .summary = N_("Print the findings as one SARIF 2.1.0 log (for code scanning) instead of text"),
     .help = N_("the findings as one SARIF 2.1.0 log on standard output, for code scanning"),
     .manual = verbatim("The findings as one SARIF 2.1.0 log on standard output, for code-scanning services:\n"
               "the tool with its rules (one per kind of finding, with its help), each finding a result\n"
               "with its level, file, line and message."),
     .excludes = "--json",
     .commands = verbatim("check lint"),
     .target = toSarif},
    {.name = "--strict",
     .value = nullptr,
     .summary = N_("check, lint: warnings make the exit status 1"),
     .help = N_("warnings make the exit status 1"),
     .manual = verbatim("*check* and *lint*: warnings make the exit status 1."),
     .commands = verbatim("check lint"),
     .target = toStrict},
    {.name = "--color",
     .value = "WHEN",
     .summary = N_("Colour the findings and failed calls: auto (on a terminal, unless NO_COLOR is set or TERM=dumb), "
                   "always or never"),
     .help = N_("colour the findings and failed calls: auto (on a terminal, unless NO_COLOR is set or TERM=dumb), "
                "always or never"),
     .manual = verbatim("Colour the findings, and the failed calls of *log*: *auto* (the default: on a terminal, unless\n"
               "*NO_COLOR* is set or *TERM* is *dumb*), *always* or *never*."),
     .completion = Completion::choice,
     .choices = verbatim("auto always never"),
     .commands = verbatim("check lint log"),
     .target = toColour},
    {.name = "--lang",
     .value = "LANG",
     .summary = N_("Speak this language: en or fr (default: LANGUAGE, then the system's)"),
     .help = N_("speak this language: en or fr (default: LANGUAGE, then the system's)"),
     .manual = verbatim("The language of the tool's texts: *en* or *fr*. Without it, the first of *LANGUAGE*\n"
               "the tool speaks, then the system's (*LC_ALL*, *LC_MESSAGES*, *LANG* on Linux, the\n"
               "user's interface language on Windows); English where no catalogue answers. JSON keys,\n"
               "finding kinds and codes, and the library's own trace, read the same in every language."),
     .completion = Completion::choice,
     .choices = verbatim("en fr"),
     .commands = verbatim("show check trace lint log help"),
     .target = toLanguage},
    {.name = "--version",
     .value = nullptr,
     .summary = N_("Print the versions of tuxan and of the library beside it"),
     .help = nullptr,
     .manual = verbatim("The versions of the tool and of the library beside it."),
     .flags = kOptionVersion},
    {.name = "-h, --help",
     .value = nullptr,
     .summary = N_("Print this help message and exit"),
     .help = nullptr,
     .manual = verbatim("The help of the tool, or after a command, of that command."),
     .flags = kOptionHelp},
};

// A name without dashes is a positional. When it is left out `helpTopic` stays empty, and runHelp
// then prints the help of the whole tool.
const OptionSpec kHelpOptions[] = {
    {.name = "COMMAND",
     .value = nullptr,
     .summary = N_("The command whose help to print"),
     .help = nullptr,
     .manual = nullptr,
     .completion = Completion::command,
     .target = toHelpTopic},
};

// Shared by fail and usageError for the whole process. It starts false, so a failure met before
// reportErrorsAsJson is called is told as text on standard error.
bool g_jsonErrors = false;

} // namespace

// With `needs` at 0 the command loads no library and reads no configuration or trace. `options` is
// a span over kHelpOptions, which must therefore be static.
const Command kHelpCommand = {
    .name = "help",
    .summary = N_("This help, or the help of COMMAND"),
    .description = N_("Prints what tuxan --help prints, or with COMMAND what tuxan COMMAND --help prints."),
    .examples = verbatim("tuxan help check"),
    .manual = verbatim("What *tuxan --help* prints, or with _COMMAND_ what *tuxan* _COMMAND_ *--help* prints."),
    .needs = 0,
    .options = kHelpOptions,
    .run = runHelp};

// The span and the pointers in it refer to static tables and stay valid for the whole run.
std::span<const Command *const> commands() { return kCommands; }

// The whole name must match, case included: "check" is found, "Check" and "che" are not.
const Command *findCommand(std::string_view name)
{
    for (const Command *command : kCommands)
        if (name == command->name)
            return command;
    return nullptr;
}

std::span<const OptionSpec> sharedOptions() { return kSharedOptions; }

// The name is compared exactly as the table writes it, so the help option answers to "-h, --help"
// and not to "--help" alone.
const OptionSpec *findSharedOption(std::string_view name)
{
    for (const OptionSpec &option : kSharedOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Builds the footer in three parts: the description, the shared options that servesCommand allows,
// and the examples. The parts differ by command, but the blank lines between them come out the
// same.
std::string commandFooter(const Command &command)
{
    // The tables hold the untranslated texts, and tr() is applied here, when the help is asked
    // for, so that the language in force then is the one used.
    std::string text = tr(command.description);
    std::string shared;
    for (const OptionSpec &option : kSharedOptions) {
        if (!servesCommand(option, command))
            continue;
        std::string head = "  " + std::string(option.name);
        if (option.value != nullptr)
            head += std::string(" ") + option.value;
        // Pads the option to a common column of 21, with at least two spaces before its text. "
        // --ini FILE" has 12 characters and is filled up to 21; "  --log-config FILE" has 19 and
        // just reaches it. A longer one would push its own text to the right rather than be cut.
        head.resize(std::max<size_t>(head.size() + 2, 21), ' ');
        bool first = true;
        // The summary stands in where an option has no help text. The whole text is translated
        // before it is split, since the catalogue knows it as one message. Further lines, as
        // --live has, are indented by the width of the head.
        for (const std::string &line : listWords(tr(option.help != nullptr ? option.help : option.summary), '\n')) {
            shared += (first ? head : std::string(head.size(), ' ')) + line + '\n';
            first = false;
        }
    }
    // The description has no newline at its end while the list of options does. The other branch
    // adds the missing one, so the newline put before the examples leaves exactly one blank line
    // in both cases.
    if (!shared.empty())
        text += std::string("\n\n") + tr("Options (before or after the command):") + "\n" + shared;
    else
        text += "\n";
    const std::vector<std::string> examples = listWords(command.examples, '\n');
    // The heading agrees with the number of examples: one line, as for `help`, gives "Example:".
    text += std::string("\n") + (examples.size() == 1 ? tr("Example:") : tr("Examples:"));
    // Each example brings the newline before it, so the footer ends without one.
    for (const std::string &example : examples)
        text += "\n  " + example;
    return text;
}

void reportErrorsAsJson(bool json) { g_jsonErrors = json; }

namespace {

// Takes the stream as an argument because the two are judged apart: with standard output sent to a
// file, standard error may still be coloured.
bool colourOn(FILE *stream, const Options &options)
{
    // An explicit choice settles it before the environment or the stream is looked at, so "always"
    // colours even into a pipe. A word other than "auto" and "always" means no colour.
    if (options.colour != "auto")
        return options.colour == "always";
    const char *noColour = platform().getenv("NO_COLOR");
    const char *terminal = platform().getenv("TERM");
    // NO_COLOR counts only when it is not empty. A missing TERM does not forbid colour, and it
    // must be tested before the comparison, since a string_view cannot be made from a null
    // pointer.
    return (noColour == nullptr || noColour[0] == '\0') && (terminal == nullptr || std::string_view(terminal) != "dumb") &&
           platform_is_terminal(stream);
}

} // namespace

bool colourOnStandardError(const Options &options) { return colourOn(stderr, options); }

bool colourOnStandardOutput(const Options &options) { return colourOn(stdout, options); }

int usageError(const std::string &message)
{
    // The hint is left out of JSON so that `error` holds the bare message. The choice rests on
    // g_jsonErrors alone, the same flag by which fail picks the form.
    return fail(kExitUsage, g_jsonErrors ? message : message + tr("; see 'tuxan --help'"));
}

int fail(int status, const std::string &message) { return failOnto(std::cout, std::cerr, g_jsonErrors, status, message); }

// The streams are arguments, so the same report can be written elsewhere than to the standard
// ones; fail passes those and the flag in force.
int failOnto(std::ostream &out, std::ostream &err, bool json, int status, const std::string &message)
{
    if (json) {
        // The ordered kind of document keeps the keys as they are inserted, `error` before
        // `exitStatus`; the plain one would sort them.
        nlohmann::ordered_json document;
        document["error"] = message;
        document["exitStatus"] = status;
        out << jsonText(document) << '\n';
    } else {
        err << "tuxan: " << message << '\n';
    }
    // The status comes back unchanged so that a caller can report and leave in one statement, as
    // runHelp does with `return fail(...)`.
    return status;
}
