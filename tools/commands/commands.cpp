// The command table, and how a command reports a failure.
#include "tools/commands/command.h"

#include <iostream>

#include <nlohmann/json.hpp>

namespace {

const Command *const kCommands[] = {&kShowCommand, &kCheckCommand, &kTraceCommand, &kLintCommand, &kLogCommand};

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

int fail(int status, const std::string &message)
{
    if (g_jsonErrors) {
        nlohmann::ordered_json document;
        document["error"] = message;
        document["exitStatus"] = status;
        std::cout << document.dump(2) << '\n';
    } else {
        std::cerr << "tuxan: " << message << '\n';
    }
    return status;
}
