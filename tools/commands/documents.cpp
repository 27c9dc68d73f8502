// tuxan(1) and the bash completion, written from the command table and the
// option rows: what --help says, the page and the shell say too.
#include "tools/commands/documents.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "tools/commands/command.h"
#include "tools/log/filter.h"

namespace {

// ---- The manual page ----

bool wordLetter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Marked text as roff: *bold*, _italic_ (an underscore inside a word stays
// one), dashes and backslashes escaped, no line starting as a request.
// Without `marked`, '*' and '_' are letters like the others (a command line).
std::string roff(std::string_view text, bool marked = true)
{
    // A single pass over the text, where each mark is judged by the letters beside it and by
    // whether bold or italic is open.
    std::string out;
    // Closing either mark goes back to roman, not to the font before it, so bold and italic must
    // not be nested.
    bool bold = false;
    bool italic = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The start of a line is judged on the output, not the input: after an opening "\fB" a dot
        // no longer begins the roff line and needs no guard.
        const bool lineStart = out.empty() || out.back() == '\n';
        // These two neighbours tell a mark from a plain underscore. In "_brelo.ini_" the first has
        // no letter before it and opens, the last has none after it and closes; in "LC_ALL" a
        // letter stands before it, so it is printed.
        const bool before = i > 0 && wordLetter(text[i - 1]);
        const bool after = i + 1 < text.size() && wordLetter(text[i + 1]);
        if (!marked && (c == '*' || c == '_')) {
            out += c;
        } else if (c == '*') {
            out += bold ? "\\fR" : "\\fB";
            bold = !bold;
        } else if (c == '_' && !italic && !before) {
            out += "\\fI";
            italic = true;
        } else if (c == '_' && italic && !after) {
            out += "\\fR";
            italic = false;
        } else if (c == '-') {
            // An escaped dash prints as a real minus, so an option copied from the page still
            // works; a bare one may be set as a hyphen.
            out += "\\-";
        } else if (c == '\\') {
            // A bare backslash would begin a roff escape and swallow the letters after it, as in a
            // Windows path.
            out += "\\e";
        } else {
            // roff reads a line starting with a dot or an apostrophe as a request. The zero-width
            // "\&" in front keeps it text: ".ini" becomes "\&.ini".
            if (lineStart && (c == '.' || c == '\''))
                out += "\\&";
            out += c;
        }
    }
    return out;
}

// An option's name as the page shows it: "--ini FILE", "--color=WHEN", "-h, --help".
std::string optionHeading(const OptionSpec &option)
{
    std::string heading;
    // The split is at the comma alone, so in "-h, --help" the second name comes with a leading
    // space, dropped here before it is set in bold.
    for (const std::string &name : listWords(option.name, ',')) {
        const std::string_view trimmed = std::string_view(name).substr(name[0] == ' ' ? 1 : 0);
        heading += (heading.empty() ? "" : ", ") + roff("*" + std::string(trimmed) + "*");
    }
    // A value chosen from fixed words is shown joined by '=', others after a space. The bold '='
    // is added outside roff(), which would escape its backslashes.
    if (option.value != nullptr)
        heading += (option.completion == Completion::choice ? "\\fB=\\fR" : " ") + roff("_" + std::string(option.value) + "_");
    return heading;
}

// A command's positionals as the synopsis and the command list show them: "FILE...", "[FILE]".
std::string positionalsText(const Command &command)
{
    // The result is still marked text, not roff, and begins with a space when not empty. Callers
    // append it to a line and pass the whole through roff() once.
    std::string text;
    for (const OptionSpec &option : command.options) {
        if (!option.positional())
            continue;
        // A required, repeatable FILE, as diff has, gives "_FILE_..."; an optional single one
        // gives "[_FILE_]".
        std::string word = "_" + std::string(option.name) + "_" + ((option.flags & kOptionRepeatable) != 0 ? "..." : "");
        if ((option.flags & kOptionRequired) == 0)
            word = "[" + word + "]";
        text += " " + word;
    }
    return text;
}

// Decides both "[options]" in the synopsis and the command's own OPTIONS section, so that the two
// agree.
bool hasNamedOptions(const Command &command)
{
    for (const OptionSpec &option : command.options)
        if (!option.positional())
            return true;
    return false;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    // The cast matters because toupper is undefined for a negative char.
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void describeOptions(std::string &page, std::span<const OptionSpec> options)
{
    // Positionals and options without a manual text are left out. After ".TP" roff takes the next
    // line as the tag and the following ones as its paragraph, so the heading must stay on one
    // line.
    for (const OptionSpec &option : options) {
        if (option.positional() || option.manual == nullptr)
            continue;
        page += ".TP\n" + optionHeading(option) + "\n" + roff(option.manual) + "\n";
    }
}

// The tool's version as the page's header gives it: major.minor.
std::string shortVersion()
{
    const std::string version = TUXAN_TOOL_VERSION;
    // "1.4.2" has its dots at 1 and 3, and the first 3 characters give "1.4". With fewer than two
    // dots second is npos and substr returns the whole version.
    const size_t first = version.find('.');
    const size_t second = first == std::string::npos ? first : version.find('.', first + 1);
    return version.substr(0, second);
}

// roffLines() renders each line by itself, so a mark in these texts must close on the line where
// it opens. The last line needs no newline because one is added.
constexpr const char *kDescription =
    "*tuxan* loads the library TUXANW64 exactly as a Brelo module does (by path, its nine\n"
    "exports found by name) and shows what every module sees of _brelo.ini_, says in\n"
    "plain words what is wrong with it and on which line, lints _brelo.ini_ and\n"
    "_log4crc.xml_ by the rules the library reads them with, tells where the library's\n"
    "trace goes, and reads that trace as calls.\n"
    ".PP\n"
    "Without *--ini* or *--root* the library finds its files as it does for every module,\n"
    "from *ALLUSERSPROFILE*. The tool's own trace goes to a private copy of the installed\n"
    "trace files, removed at exit, unless *--live* is given.";

// Each entry is a ".TP" request, then the tag on a line of its own, then its text; the same layout
// serves kEnvironment.
constexpr const char *kExitStatus = ".TP\n*0*\nSuccess.\n"
                                    ".TP\n*1*\nThe configuration is refused, a lint error, or a warning with *--strict*.\n"
                                    ".TP\n*2*\nBad usage, or a missing file or directory.\n"
                                    ".TP\n*3*\nThe library is missing or is not TUXANW64.";

constexpr const char *kEnvironment =
    ".TP\n*ALLUSERSPROFILE*\n"
    "The machine-wide location: the library reads _%ALLUSERSPROFILE%\\lumentarvio\\brelo\\brelo.ini_\n"
    "and its trace configuration _%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\\log4crc.xml_.\n"
    ".TP\n*LANGUAGE*, *LC_ALL*, *LC_MESSAGES*, *LANG*\n"
    "The language of the tool's texts when *--lang* is not given: the first of *LANGUAGE*\n"
    "(a list such as *fr:en*) the tool speaks, else the first of the others that is set (on\n"
    "Windows the user's interface language in their place); English where no catalogue answers.\n"
    ".TP\n*NO_COLOR*\nWhen set and not empty, no colour even on a terminal.";

// Text with requests of its own (".PP", ".TP"): each other line rendered.
std::string roffLines(std::string_view text)
{
    std::string out;
    // A dot followed by a capital is passed through as a request. Any other line is rendered, so
    // text such as ".ini files" is guarded, and a lower-case request such as ".nf" would be
    // printed as text.
    for (const std::string &line : listWords(text, '\n'))
        out += (line[0] == '.' && line.size() > 1 && std::isupper(static_cast<unsigned char>(line[1])) ? line : roff(line)) + "\n";
    return out;
}

// ---- The bash completion ----

// Its names, space-separated ("-g --grep"), or as a case pattern ("-g | --grep").
std::string optionNames(const OptionSpec &option, const char *separator = " ")
{
    std::string names;
    // "-g, --grep" with the separator " | " gives "-g | --grep", ready to stand as a pattern in a
    // bash case.
    for (const std::string &name : listWords(option.name, ','))
        names += (names.empty() ? "" : separator) + std::string(name[0] == ' ' ? name.substr(1) : name);
    return names;
}

// The options `command` takes (the tool's own before any command when null).
std::string optionsOf(const Command *command)
{
    std::string words;
    const auto add = [&](const OptionSpec &option) { words += (words.empty() ? "" : " ") + optionNames(option); };
    // With no command every shared option is offered; with one, only those that serve it.
    for (const OptionSpec &option : sharedOptions())
        if (command == nullptr || servesCommand(option, *command))
            add(option);
    if (command != nullptr) {
        for (const OptionSpec &option : command->options)
            if (!option.positional())
                add(option);
        // The help options are added by their flag, whatever servesCommand says of them.
        for (const OptionSpec &option : sharedOptions())
            if ((option.flags & kOptionHelp) != 0)
                add(option);
    }
    return words;
}

std::string commandNames()
{
    std::string names;
    for (const Command *command : commands())
        names += (names.empty() ? "" : " ") + std::string(command->name);
    return names;
}

// The compgen call for a value or positional completed as `completion`.
std::string completionCall(const OptionSpec &option, std::string_view prefix, std::string_view word)
{
    // The prefix is given back to each candidate with -P: when bash keeps "--color=a" as one word,
    // the reply must begin with "--color=" too. The "--" stops a word starting with a dash from
    // being read as an option of compgen.
    const std::string tail = std::string(prefix.empty() ? "" : " -P \"" + std::string(prefix) + "\"") + " -- \"" +
                             std::string(word) + "\"";
    switch (option.completion) {
    case Completion::file:
        return "compgen -f" + tail;
    case Completion::directory:
        return "compgen -d" + tail;
    case Completion::choice:
        // compgen -W splits its list at spaces, so the choices must be separated by them.
        return "compgen -W \"" + std::string(option.choices) + "\"" + tail;
    // The exports' names are written into the script when it is made; the shell does not ask the
    // tool for them.
    case Completion::exportName: {
        std::string names;
        for (const std::string &name : exportNames())
            names += (names.empty() ? "" : " ") + name;
        return "compgen -W \"" + names + "\"" + tail;
    }
    case Completion::command:
        return "compgen -W \"" + commandNames() + "\"" + tail;
    case Completion::none:
        // No way to complete: the empty text makes bashCompletion() write an empty reply for an
        // option's value, and an empty "$()" for a positional.
        break;
    }
    return "";
}

// Every option that takes a value, each once.
std::vector<const OptionSpec *> valueOptions()
{
    std::vector<const OptionSpec *> found;
    const auto add = [&](const OptionSpec &option) {
        if (!option.takesValue())
            return;
        // Names are compared by content, and the first row found wins. The script looks a value up
        // by the option's name before it knows the command, so two commands sharing a name share
        // the first one's completion.
        for (const OptionSpec *known : found)
            if (std::string_view(known->name) == option.name)
                return;
        found.push_back(&option);
    };
    for (const OptionSpec &option : sharedOptions())
        add(option);
    for (const Command *command : commands())
        for (const OptionSpec &option : command->options)
            add(option);
    return found;
}

} // namespace

std::string manualPage()
{
    std::string page;
    // A line starting with .\" is a roff comment and does not show on the page.
    page += ".\\\" Made by the build from tuxan's command and option tables.\n";
    page += ".TH TUXAN 1 \"2026\" \"TUXANW64 " + shortVersion() + "\" \"User Commands\"\n";
    page += ".SH NAME\ntuxan \\- show, check and lint the Brelo configuration through TUXANW64\n";
    page += ".SH SYNOPSIS\n";
    bool firstLine = true;
    for (const Command *command : commands()) {
        std::string line = "*tuxan*";
        // The shared options that serve the command are spelled out; its own are summed up as
        // "[options]" and described in a later section.
        for (const OptionSpec &option : sharedOptions()) {
            if (servesCommand(option, *command))
                line += " [" + std::string("*") + option.name + "*" +
                        (option.value != nullptr ? std::string(" _") + option.value + "_" : "") + "]";
        }
        line += " *" + std::string(command->name) + "*";
        if (hasNamedOptions(*command))
            line += " [_options_]";
        line += positionalsText(*command);
        // The line is built as marked text and rendered once, here. Without ".br" roff would fill
        // all the commands into one paragraph.
        page += (firstLine ? "" : ".br\n") + roff(line) + "\n";
        firstLine = false;
    }
    page += ".SH DESCRIPTION\n" + roffLines(kDescription);
    page += ".SH COMMANDS\n";
    // Unlike an option, a command must have a manual text: it is rendered without a test for null.
    for (const Command *command : commands())
        page += ".TP\n" + roff("*" + std::string(command->name) + "*" + positionalsText(*command)) + "\n" +
                roff(command->manual) + "\n";
    page += ".SH OPTIONS\n";
    describeOptions(page, sharedOptions());
    for (const Command *command : commands()) {
        if (!hasNamedOptions(*command))
            continue;
        page += ".SH " + upper(command->name) + " OPTIONS\n";
        describeOptions(page, command->options);
    }
    page += ".SH EXIT STATUS\n" + roffLines(kExitStatus);
    page += ".SH ENVIRONMENT\n" + roffLines(kEnvironment);
    // Between ".nf" and ".fi" roff keeps the line breaks, so each example stays on its own line.
    page += ".SH EXAMPLES\n.nf\n";
    for (const Command *command : commands())
        for (const std::string &example : listWords(command->examples, '\n'))
            page += roff(example, false) + "\n";
    page += ".fi\n";
    page += ".SH SEE ALSO\nThe README of TUXANW64, installed in\n.IR share/TUXANW64/README.md .\n";
    return page;
}

std::string bashCompletion()
{
    // The script works in three stages: complete the value of an option, else find the command
    // already typed, else offer what fits that command. For "--color=a" in one word, option is
    // --color, value is a and prefix is "--color="; when bash splits it at '=', the prefix stays
    // empty.
    std::string script =
        "# bash completion of tuxan, made by the build from the tool's command and option\n"
        "# tables: its commands, the options of the tool and of each command, and the values\n"
        "# an option takes (files, directories, the library's exports, --color's words).\n"
        "_tuxan()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
        "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    # The option whose value is being completed: --color=a as one word, or as\n"
        "    # bash splits it at '=' (--color, =, a), or --color a.\n"
        "    local option= value= prefix=\n"
        "    if [[ $cur == --*=* ]]; then\n"
        "        option=${cur%%=*} value=${cur#*=} prefix=${cur%%=*}=\n"
        "    elif [ \"$prev\" = = ] && [ \"$COMP_CWORD\" -gt 1 ]; then\n"
        "        option=${COMP_WORDS[COMP_CWORD - 2]} value=$cur\n"
        "    elif [ \"$cur\" = = ]; then\n"
        "        option=$prev value=\n"
        "    else\n"
        "        option=$prev value=$cur\n"
        "    fi\n"
        "    case $option in\n";
    // One branch for each way of completing a value, naming every option completed so.
    std::vector<std::pair<std::string, std::string>> branches; // the completion, the options' names
    // Options with the same reply are gathered into one branch, found by comparing the reply text.
    // A vector keeps the branches in the order of the tables.
    for (const OptionSpec *option : valueOptions()) {
        // "$prefix" and "$value" go into the script as they are, for the shell to expand at
        // completion time.
        const std::string call = completionCall(*option, "$prefix", "$value");
        // A value with no completion still gets a branch with an empty reply, so that it is not
        // completed as a command or positional.
        const std::string reply = call.empty() ? "COMPREPLY=()" : "COMPREPLY=($(" + call + "))";
        const std::string pattern = optionNames(*option, " | ");
        auto branch = std::find_if(branches.begin(), branches.end(), [&](const auto &b) { return b.first == reply; });
        if (branch == branches.end())
            branches.emplace_back(reply, pattern);
        else
            branch->second += " | " + pattern;
    }
    // Each branch returns, so the rest of the script runs only when the word is not the value of
    // an option.
    for (const auto &[reply, names] : branches)
        script += "    " + names + ")\n        " + reply + "\n        return\n        ;;\n";
    script += "    esac\n\n"
              "    # The command given so far, past the options and their values.\n"
              "    local command= i word\n"
              "    for ((i = 1; i < COMP_CWORD; ++i)); do\n"
              "        word=${COMP_WORDS[i]}\n"
              "        case $word in\n";
    // The names of the options whose value the scan must skip. At least one is needed: bash
    // refuses a case branch with an empty pattern.
    std::string withValue;
    for (const OptionSpec *option : valueOptions())
        withValue += (withValue.empty() ? "" : " | ") + optionNames(*option, " | ");
    // In "tuxan --ini = a.ini check" i goes from 1 to 2 for the '=', to 3 for the value, and the
    // loop's own step reaches check at 4. Without the '=' check is word 3. An option and its value
    // in one word, "--ini=a.ini", matches "-*" and is passed over alone.
    script += "        " + withValue + ")\n"
              "            [ \"${COMP_WORDS[i + 1]}\" = = ] && ((++i))\n"
              "            ((++i))\n"
              "            ;;\n"
              "        -*) ;;\n"
              "        *)\n"
              "            command=$word\n"
              "            break\n"
              "            ;;\n"
              "        esac\n"
              "    done\n\n"
              "    case $command in\n"
              "    \"\")\n"
              "        if [[ $cur == -* ]]; then\n"
              "            COMPREPLY=($(compgen -W \"" + optionsOf(nullptr) + "\" -- \"$cur\"))\n"
              "        else\n"
              "            COMPREPLY=($(compgen -W \"" + commandNames() + "\" -- \"$cur\"))\n"
              "        fi\n"
              "        ;;\n";
    for (const Command *command : commands()) {
        const OptionSpec *positional = nullptr;
        // The loop does not stop at the first match, so with several positionals the last row
        // decides how words without a dash are completed.
        for (const OptionSpec &option : command->options)
            if (option.positional())
                positional = &option;
        script += "    " + std::string(command->name) + ")\n";
        const std::string options = "COMPREPLY=($(compgen -W \"" + optionsOf(command) + "\" -- \"$cur\"))";
        // Without a positional there is nothing else to offer, so the options are proposed even
        // before a dash is typed.
        if (positional == nullptr) {
            script += "        " + options + "\n";
        } else {
            // The prefix is empty because a positional is completed as a whole word, so no -P is
            // written.
            script += "        if [[ $cur == -* ]]; then\n"
                      "            " + options + "\n"
                      "        else\n"
                      "            COMPREPLY=($(" + completionCall(*positional, "", "$cur") + "))\n"
                      "        fi\n";
        }
        script += "        ;;\n";
    }
    // The function is registered under both names, so completion also works when the command is
    // typed as tuxan.exe.
    script += "    esac\n"
              "}\n"
              "complete -F _tuxan tuxan tuxan.exe\n";
    return script;
}
