// One definition per option: its name, its value, its texts and its
// completion. The command line's parser, the help footers, the manual page
// and the bash completion are all made from these rows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

struct Options;

// What the shell offers after the option (or in place of the positional).
enum class Completion {
    none,      // a value the shell cannot guess (a number, an id, a time)
    file,      // a path to a file
    directory, // a path to a directory
    choice,    // one of `choices`
    exportName, // one of the library's nine export names
    command,   // one of the tool's commands
};

// Where the value goes.
using OptionTarget = std::variant<bool *, std::string *, std::vector<std::string> *>;

enum OptionFlags : unsigned {
    kOptionRepeatable = 1u << 0, // may be given more than once; each time takes one value
    kOptionRequired = 1u << 1,   // a positional that must be given
    kOptionVersion = 1u << 2,    // --version: the parser's version flag
    kOptionHelp = 1u << 3,       // --help: the parser's own, listed for the manual and completion
};

struct OptionSpec {
    const char *name;    // "--tree", "-n", or a positional's name ("FILE")
    const char *value;   // the value's name ("FILE"); null for a flag
    const char *summary; // its line in --help
    // Its words in the help footer of each command it serves (shared options
    // only); null when the summary says it.
    const char *help;
    // Its paragraph of the manual page: plain text where *bold* and _italic_
    // mark names, one line a sentence or less.
    const char *manual;
    Completion completion = Completion::none;
    const char *choices = nullptr; // with Completion::choice: the values, space-separated
    unsigned flags = 0;            // OptionFlags
    // Options this one cannot go with, and options it needs (space-separated names).
    const char *excludes = nullptr;
    const char *needs = nullptr;
    // The shared options only: the commands it serves (space-separated).
    const char *commands = nullptr;
    // Where its value goes in the command line read; null for --help and --version.
    OptionTarget (*target)(Options &options) = nullptr;

    bool positional() const { return name[0] != '-'; }
    bool takesValue() const { return value != nullptr && !positional(); }
};

// The words of a space-separated `list` (or the pieces between `separator`s), empty ones left out.
std::vector<std::string> listWords(std::string_view list, char separator = ' ');
// Whether the space-separated `list` holds `word`.
bool listHolds(std::string_view list, std::string_view word);

// Adds the rows to `app`, their values going into `options`; then ties each
// row's excludes and needs to the options of `app` and of its parent.
// `version` is what --version prints.
void addOptions(CLI::App &app, std::span<const OptionSpec> rows, Options &options,
                std::string (*version)() = nullptr);

// The rows of the tool's own options, given before or after the command.
std::span<const OptionSpec> sharedOptions();
// The shared option named `name` (with its dashes), or null.
const OptionSpec *findSharedOption(std::string_view name);
