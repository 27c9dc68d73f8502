/*
 * Starts the tuxan program as a child process for the tests and hands back its exit status and
 * both output streams as text. The fixture's constructor prepares the scratch directories,
 * machineWide() lays out an installation below them, and tuxan() runs the tool with temporary
 * files and language under the fixture's control. tuxanJson() goes through tuxan() and parses what
 * was printed. The free functions find the bundled inputs and prepare text for comparison.
 */
#include "tests/tools/commands/tool_run.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/host/processes.h"
#include "tests/common/files.h"

namespace fs = std::filesystem;

namespace tuxantest {

std::string sourceDirectory()
{
    const char *value = std::getenv("TUXAN_TEST_SOURCE_DIR");
    return value != nullptr ? value : ".";
}

std::string example(const std::string &name) { return sourceDirectory() + "/examples/" + name; }

std::string withoutCarriageReturns(std::string text)
{
    // Drops the '\r' of Windows line ends, so that expectations written with "\n" hold on every
    // platform.
    std::erase(text, '\r');
    return text;
}

std::string recordedTracePath(const std::string &name) { return sourceDirectory() + "/tests/tools/traces/" + name; }

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final '\n' adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The members are initialized in the order of their declaration, each from the one before it, so
// that order must stay.
ToolRun::ToolRun() : directory("tuxan-tool"), scratch(directory.root), toolTemp(scratch / "tmp")
{
    fs::create_directories(toolTemp);
}

ToolOutput ToolRun::tuxan(std::vector<std::string> arguments,
                          std::vector<std::pair<std::string, std::string>> variables,
                          const std::string &workingDirectory)
{
    ProcessRequest request;
    request.workingDirectory = workingDirectory;
    request.program = TUXAN_TOOL_PATH;
    request.arguments = std::move(arguments);
    request.setVariables = std::move(variables);
    for (const char *name : {"TMPDIR", "TMP", "TEMP"})
        request.setVariables.emplace_back(name, toolTemp.string());
    request.removedVariables = {"SD_DEBUG", "SD_ERROR"};
    // The tool speaks English unless a test asks for another language.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A language the caller chose must not land among the removed variables.
        bool set = false;
        for (const auto &variable : request.setVariables)
            set = set || variable.first == name;
        if (!set)
            request.removedVariables.emplace_back(name);
    }
    ProcessOutcome outcome;
    // EXPECT does not stop here: after a failed start the outcome is still returned.
    EXPECT_EQ(platform_run_process(request, outcome), 0) << "cannot start " << request.program;
    return {outcome.exitStatus, withoutCarriageReturns(outcome.standardOutput),
            withoutCarriageReturns(outcome.standardError)};
}

Json ToolRun::tuxanJson(std::vector<std::string> arguments, int expectedStatus,
                        std::vector<std::pair<std::string, std::string>> variables)
{
    arguments.push_back("--json");
    const ToolOutput run = tuxan(std::move(arguments), std::move(variables));
    EXPECT_EQ(run.status, expectedStatus) << run.out << run.err;
    // With exceptions off, bad JSON gives a discarded value, reported below together with the
    // output.
    Json document = Json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << run.out;
    return document;
}

fs::path ToolRun::machineWide(const std::string &ini, const std::string &logConfig)
{
    const fs::path root = scratch / "root";
    writeFile(root / "lumentarvio" / "brelo" / "brelo.ini", ini);
    if (!logConfig.empty())
        writeFile(root / "Application Data" / "lumentarvio" / "brelo" / "log4crc.xml", logConfig);
    return root;
}

} // namespace tuxantest
