// tuxan: shows and checks brelo.ini through TUXANW64 exactly as a calling
// module does (the library opened by path, its nine exports found by name),
// lints brelo.ini and log4crc.xml by the rules the library reads them with,
// tells where the library's trace goes and reads that trace as calls. Each
// command is a unit of tools/commands/; this is the command line.
#include <cstring>
#include <exception>
#include <optional>
#include <regex>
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

// The parser's message in the language in force: its forms read back and
// said again; one of another form stays as the parser wrote it.
std::string parserMessage(const std::string &message)
{
    static const struct {
        const char *pattern;
        const char *text; // its parts as {1}, {2}, ...
    } kForms[] = {
        {verbatim("A subcommand is required"), N_("A subcommand is required")},
        {verbatim("(\\S+) is required"), N_("{1} is required")},
        {verbatim("(\\S+) excludes (\\S+)"), N_("{1} excludes {2}")},
        {verbatim("(\\S+) requires (\\S+)"), N_("{1} requires {2}")},
        {verbatim("The following argument was not expected: (.*)"), N_("The following argument was not expected: {1}")},
        {verbatim("The following arguments were not expected: (.*)"), N_("The following arguments were not expected: {1}")},
        {verbatim("(\\S+): (.*) not in \\{(.*)\\}"), N_("{1}: {2} not in {{3}}")},
        {verbatim("(\\S+): 1 required (\\S+) missing"), N_("{1}: 1 required {2} missing")},
    };
    for (const auto &form : kForms) {
        std::smatch parts;
        if (!std::regex_match(message, parts, std::regex(form.pattern)))
            continue;
        const auto part = [&](size_t i) { return i < parts.size() ? std::string_view(parts[i].first, parts[i].second) : ""; };
        return say(form.text, {part(1), part(2), part(3)});
    }
    return message;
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
    // Before the parser is made: its help is in the language chosen, and so are its errors.
    std::string_view language;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--json")
            reportErrorsAsJson(true);
        else if (word == "--lang" && i + 1 < argc)
            language = argv[i + 1];
        else if (word.starts_with("--lang="))
            language = word.substr(7);
    }
    chooseLanguage(language);

    Options options;
    CLI::App app{tr("Shows, checks and lints the Brelo configuration brelo.ini through the library TUXANW64,\n"
                    "exactly as the modules that call it see it, and tells where its trace goes."),
                 "tuxan"};
    // The parser's own words, in the language chosen.
    for (const char *label : {N_("Usage"), N_("OPTIONS"), N_("Positionals"), N_("REQUIRED"), N_("Needs"),
                              N_("Excludes"), N_("Env")})
        app.get_formatter()->label(label, tr(label));
    for (const OptionSpec &row : sharedOptions())
        if ((row.flags & kOptionHelp) != 0)
            app.set_help_flag("-h,--help", tr(row.summary))->group(tr("Options"));
    app.require_subcommand(1, 1);
    app.fallthrough();
    // Paths such as /work/brelo.ini are files, never options, on every build.
    app.allow_windows_style_options(false);
    addOptions(app, sharedOptions(), options, versionText);

    const Command *chosen = nullptr;
    for (const Command *command : commands()) {
        CLI::App *sub = app.add_subcommand(command->name, tr(command->summary));
        sub->allow_windows_style_options(false);
        sub->group(tr("Subcommands"));
        sub->get_help_ptr()->group(tr("Options"));
        sub->footer(commandFooter(*command));
        sub->callback([&chosen, &options, command] {
            chosen = command;
            options.command = command->name;
        });
        addOptions(*sub, command->options, options);
    }
    app.footer(std::string(tr("Without --ini or --root the library finds brelo.ini as it does for every module; the tool's\n"
                              "own trace goes to a private copy of the trace files unless --live is given.\n"
                              "Exit status: 0 success, 1 configuration refused (or a warning with --strict),\n"
                              "2 bad usage or missing file, 3 library missing or not TUXANW64.\n"
                              "Each command has its help: tuxan check --help, or tuxan help check")) +
               "\n\n" + tr("Examples:") +
               verbatim("\n"
               "  tuxan check --ini examples/brelo.ini\n"
               "  tuxan lint examples/brelo.ini examples/log4crc.xml\n"
               "  tuxan show --ini examples/brelo.ini --log-config examples/log4crc.xml\n"
               "  tuxan show --json\n"
               "  tuxan trace"));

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
                return usageError(say("unknown option {1} (the versions: tuxan --version)", {argv[i]}));
        }
        if (const std::optional<std::string> word = unknownCommand(argc, argv))
            return usageError(say("unknown command \"{1}\" (commands: {2})", {*word, commandNames()}));
        return usageError(parserMessage(e.what()));
    }
    // A path given empty would stand for the current directory, or for nothing.
    for (const OptionSpec &row : sharedOptions()) {
        if (row.completion != Completion::file && row.completion != Completion::directory)
            continue;
        const CLI::Option *option = app.get_option(row.name);
        if (option->count() > 0 && option->as<std::string>().empty())
            return usageError(say("{1}: empty value (give a path)", {row.name}));
    }
    if (chosen == nullptr)
        return fail(kExitInternal, tr("no command"));
    if (options.live && (chosen->needs & kNeedsLibrary) == 0)
        return usageError(say("--live: {1} runs no library", {chosen->name}));
    options.app = &app;
    try {
        if ((chosen->needs & (kNeedsConfiguration | kNeedsTrace)) != 0) {
            if (const std::optional<int> status = locationProblem(options))
                return *status;
        }
        return chosen->run(options);
    } catch (const std::exception &e) {
        return fail(kExitInternal, say("unexpected failure: {1}", {e.what()}));
    }
}
