// The commands of tuxan: one table entry per command (its name, its help,
// what it needs, its own options) and one unit per command that runs it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/commands/option.h"
#include "tools/messages.h"

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1; // the configuration does not load, a lint error, or a warning under --strict
constexpr int kExitUsage = 2;   // bad option, missing file or directory
constexpr int kExitLibrary = 3; // the library cannot be loaded or is not TUXANW64
constexpr int kExitInternal = 4;

// The options of `log`.
struct LogOptions {
    std::string file; // empty: the file log4crc.xml names for TUXAN
    bool tree = false;
    bool errors = false;
    bool follow = false;
    bool summary = false;
    std::string svg;
    std::vector<std::string> processIds; // hexadecimal as the trace writes them, or decimal as --json does
    std::vector<std::string> threadIds;
    std::vector<std::string> calls;
    std::string since;
    std::string until;
    std::string slow; // milliseconds, as given
    std::string last; // -n: the last N calls, as given
    std::string grep;     // -g: a regular expression over messages
    std::string priority; // -p: a priority name of the trace
    bool colour = false;  // failed calls coloured (decided from --color, the terminal and NO_COLOR)
    bool lines = false;   // --lines: the trace's lines in UTF-8, not calls
};

// The command line, read.
struct Options {
    std::string command;
    std::string ini;
    std::string root;
    std::string logConfig;
    std::string library;
    std::vector<std::string> files; // lint, diff
    bool lintDiff = false;          // lint --diff
    bool lintFix = false;           // lint --fix
    bool here = false;              // lint --here
    bool json = false;
    bool sarif = false;
    bool strict = false;
    bool live = false;
    std::string colour = "auto"; // --color: auto, always or never
    std::string language;        // --lang: empty for the user's own
    LogOptions log;
    std::string helpTopic;       // help: the command whose help to print
    const CLI::App *app = nullptr; // the command line's parser, for help
};

// What a command needs before it runs. The location options (--ini, --root,
// --log-config) are checked, and --root put in force, for a command that
// needs a configuration or a trace; --live is refused to one that loads no
// library.
enum CommandNeeds : unsigned {
    kNeedsLibrary = 1u << 0,       // it loads TUXANW64
    kNeedsConfiguration = 1u << 1, // it reads brelo.ini where the library finds it
    kNeedsTrace = 1u << 2,         // it reads log4crc.xml or a trace file where the library finds them
};

struct Command {
    const char *name;
    const char *summary;
    // Its help footer: what it does, before the options it shares with others.
    const char *description;
    // Its examples, one command line a line.
    const char *examples;
    // Its paragraph of the manual page (marked as OptionSpec::manual is).
    const char *manual;
    unsigned needs; // CommandNeeds
    // Its own options and positionals.
    std::span<const OptionSpec> options;
    // Runs it; returns the tool's exit status.
    int (*run)(const Options &options);
};

extern const Command kShowCommand;
extern const Command kCheckCommand;
extern const Command kTraceCommand;
extern const Command kLintCommand;
extern const Command kDiffCommand;
extern const Command kLogCommand;
extern const Command kHelpCommand;

// Every command, in the order of the help.
std::span<const Command *const> commands();
// The command named `name`, or null.
const Command *findCommand(std::string_view name);
// The footer of `command`'s help: its description, the shared options it
// takes, its examples.
std::string commandFooter(const Command &command);
// Whether the shared option `option` serves `command`.
bool servesCommand(const OptionSpec &option, const Command &command);

// Reports a failure (as JSON on standard output when errors go there, else on
// standard error) and returns `status`.
int fail(int status, const std::string &message);
// Reports bad usage, the message ending with "see 'tuxan --help'" on a
// terminal (JSON keeps the message alone); returns kExitUsage.
int usageError(const std::string &message);
// Whether to colour what goes to standard error, or to standard output:
// --color=always, or auto (the default) on a terminal, without NO_COLOR set
// and unless TERM is "dumb".
bool colourOnStandardError(const Options &options);
bool colourOnStandardOutput(const Options &options);
// The same onto the streams given: `{"error": ..., "exitStatus": ...}` on
// `out` under `json`, else "tuxan: " and the message on `err`.
int failOnto(std::ostream &out, std::ostream &err, bool json, int status, const std::string &message);
// With --json, errors are one JSON document on standard output.
void reportErrorsAsJson(bool json);
