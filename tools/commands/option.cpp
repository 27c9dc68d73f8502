// The option rows put into the command line's parser.
#include "tools/commands/option.h"

#include "tools/commands/command.h"
#include "tools/messages.h"

std::vector<std::string> listWords(std::string_view list, char separator)
{
    std::vector<std::string> words;
    while (!list.empty()) {
        const size_t end = list.find(separator);
        if (end != 0)
            words.emplace_back(list.substr(0, end));
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return words;
}

bool listHolds(std::string_view list, std::string_view word)
{
    for (const std::string &each : listWords(list))
        if (each == word)
            return true;
    return false;
}

namespace {

// The option of `app`, or of the app it belongs to, named `name`.
CLI::Option *optionNamed(CLI::App &app, const std::string &name)
{
    for (CLI::App *at = &app; at != nullptr; at = at->get_parent())
        if (CLI::Option *option = at->get_option_no_throw(name))
            return option;
    return nullptr;
}

// Each option of `list`, by name.
template <typename Each> void forEachNamed(CLI::App &app, const char *list, Each each)
{
    if (list == nullptr)
        return;
    for (const std::string &name : listWords(list)) {
        CLI::Option *option = optionNamed(app, name);
        if (option == nullptr)
            throw CLI::BadNameString(verbatim("no option ") + name + verbatim(" to refer to"));
        each(*option);
    }
}

// The parser's names of `row`: "-h, --help" as "-h,--help".
std::string parserName(const OptionSpec &row)
{
    std::string name;
    for (const char *c = row.name; *c != '\0'; ++c)
        if (*c != ' ')
            name += *c;
    return name;
}

} // namespace

void addOptions(CLI::App &app, std::span<const OptionSpec> rows, Options &options, std::string (*version)())
{
    std::vector<std::pair<const OptionSpec *, CLI::Option *>> added;
    for (const OptionSpec &row : rows) {
        if ((row.flags & kOptionHelp) != 0)
            continue; // the parser's own
        if ((row.flags & kOptionVersion) != 0) {
            if (version != nullptr)
                app.set_version_flag(parserName(row), version, tr(row.summary))->group(tr("Options"));
            continue;
        }
        CLI::Option *option = std::visit(
            [&](auto *target) -> CLI::Option * {
                using Target = std::remove_pointer_t<decltype(target)>;
                if constexpr (std::is_same_v<Target, bool>)
                    return app.add_flag(parserName(row), *target, tr(row.summary));
                else
                    return app.add_option(parserName(row), *target, tr(row.summary));
            },
            row.target(options));
        if (!row.positional())
            option->group(tr("Options"));
        if (row.value != nullptr && !row.positional())
            option->type_name(row.value);
        if ((row.flags & kOptionRepeatable) != 0 && !row.positional())
            option->allow_extra_args(false);
        if ((row.flags & kOptionRequired) != 0)
            option->required();
        if (row.completion == Completion::choice && row.choices != nullptr) {
            option->check(CLI::IsMember(listWords(row.choices)));
        }
        added.emplace_back(&row, option);
    }
    // Named, not a structured binding: clang before 16 cannot capture those in a lambda.
    for (const auto &entry : added) {
        const auto *row = entry.first;
        auto *option = entry.second;
        forEachNamed(app, row->excludes, [&](CLI::Option &other) { option->excludes(&other); });
        forEachNamed(app, row->needs, [&](CLI::Option &other) { option->needs(&other); });
    }
}

bool servesCommand(const OptionSpec &option, const Command &command)
{
    return option.commands != nullptr && listHolds(option.commands, command.name);
}
