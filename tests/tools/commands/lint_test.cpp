// tuxan lint: each broken example gives the key and line of its mistake.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/processes.h"
#include "tests/common/files.h"
#include "tests/common/hostile.h"
#include "tests/tools/commands/tool_run.h"

namespace fs = std::filesystem;
using tuxantest::contains;
using tuxantest::example;
using tuxantest::Json;
using tuxantest::linesOf;
using tuxantest::readFile;
using tuxantest::sourceDirectory;
using tuxantest::ToolOutput;
using tuxantest::ToolRun;
using tuxantest::withoutCarriageReturns;
using tuxantest::writeFile;

namespace {

// Each broken example as the lint reports it: its first finding's line, key and severity.
struct LintedExample {
    const char *file;
    int line;
    const char *key;
    const char *severity;
};

const LintedExample kLintedExamples[] = {
    {"missing-nbcanaux.ini", 7, "NbCanaux", "error"},  {"missing-protocole.ini", 24, "Protocole", "error"},
    {"missing-nomlib.ini", 28, "NomLib", "error"},     {"missing-index.ini", 10, "Index", "error"},
    {"name-too-long.ini", 27, "NomLAD", "error"},      {"alias-too-long.ini", 26, "NomAlias2", "error"},
    {"same-name-two-lads.ini", 39, "NomLAD", "error"}, {"pad-out-of-range.ini", 26, "PAD", "error"},
    {"lad-missing.ini", 25, "LAD", "error"},           {"nblad-too-large.ini", 18, "NbLAD", "error"},
    {"typo-key.ini", 6, "NbRetyNP", "warning"},        {"comment-in-value.ini", 8, "NomLib", "warning"},
    {"filesize-unit.xml", 6, "filesize", "warning"},
};

TEST_F(ToolRun, EachBrokenExampleGivesTheKeyAndLineOfItsMistake)
{
    EXPECT_EQ(std::distance(fs::directory_iterator(sourceDirectory() + "/examples/broken"), fs::directory_iterator()),
              static_cast<long>(std::size(kLintedExamples)))
        << "every broken example has its row";
    std::vector<std::string> files;
    for (const LintedExample &linted : kLintedExamples)
        files.push_back(example(std::string("broken/") + linted.file));
    std::vector<std::string> arguments = {"lint"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const Json document = tuxanJson(arguments, 1);
    for (size_t i = 0; i < std::size(kLintedExamples); ++i) {
        const LintedExample &linted = kLintedExamples[i];
        SCOPED_TRACE(linted.file);
        const auto first = std::find_if(document["findings"].begin(), document["findings"].end(),
                                        [&](const Json &finding) { return finding["file"] == files[i]; });
        ASSERT_NE(first, document["findings"].end()) << document.dump(2);
        EXPECT_EQ((*first)["line"], linted.line) << first->dump();
        EXPECT_EQ((*first)["key"], linted.key);
        EXPECT_EQ((*first)["severity"], linted.severity);
        const ToolOutput text = tuxan({"lint", files[i]});
        EXPECT_EQ(text.status, std::string_view(linted.severity) == "error" ? 1 : 0);
        EXPECT_EQ(text.err.rfind(files[i] + ":" + std::to_string(linted.line) + ": " + linted.severity + ": ", 0), 0u)
            << text.err;
    }
}

// A file that cannot be read does not stop the others; the document stays valid
// JSON when a file name is not UTF-8.
TEST_F(ToolRun, LintGoesOnPastAMissingFileAndItsJsonStaysValid)
{
    const std::string missing = (scratch / "missing.ini").string();
    const std::string good = example("brelo.ini");
    const std::string typo = example("broken/typo-key.ini");
    const ToolOutput text = tuxan({"lint", missing, typo, good});
    EXPECT_EQ(text.status, 2) << text.err;
    EXPECT_TRUE(contains(text.err, missing + ": error: no such file")) << text.err;
    EXPECT_TRUE(contains(text.err, typo + ":6: warning: ")) << "the file after it is linted: " << text.err;

    const std::string notUtf8 = (scratch / "caf\xE9.ini").string();
    const Json document = tuxanJson({"lint", notUtf8, good}, 2);
    ASSERT_EQ(document["findings"].size(), 1u) << document.dump(2);
    EXPECT_EQ(document["findings"][0]["kind"], "missing-file");
    EXPECT_TRUE(document["findings"][0]["file"].is_string());
    EXPECT_EQ(document["files"].size(), 2u);
}

// A file the library would not read, as another user could have put or
// changed it, is an error that says why and how to install it properly: one
// that everyone may write, and one of another user where the test can make
// one. A properly installed copy passes.
TEST_F(ToolRun, LintSaysWhyAFileAnotherUserCouldWriteIsNotUsed)
{
    namespace hostile = tuxantest::hostile;
    const fs::path ini = scratch / "brelo.ini", config = scratch / "log4crc.xml";
    writeFile(ini, readFile(example("brelo.ini")));
    writeFile(config, readFile(example("log4crc.xml")));
    EXPECT_EQ(tuxan({"lint", ini.string(), config.string()}).status, 0);

    ASSERT_TRUE(hostile::letEveryoneWrite(config));
    ToolOutput text = tuxan({"lint", ini.string(), config.string()});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_TRUE(contains(text.err, config.string() + ": error: is not used by the library: everyone may write it; "
                                                     "install it owned by "))
        << text.err;
    const Json document = tuxanJson({"lint", config.string()}, 1);
    ASSERT_GE(document["findings"].size(), 1u);
    EXPECT_EQ(document["findings"][0]["kind"], "untrusted-file");

    if (hostile::noOtherUsers())
        return;
    ASSERT_TRUE(hostile::giveToOtherUser(ini));
    text = tuxan({"check", "--ini", ini.string()});
    EXPECT_EQ(text.status, 1) << text.out << text.err;
    EXPECT_TRUE(contains(text.err, ": error: is not used by the library: it is owned by ")) << text.err;
}

// Colour only on a terminal: never into a pipe or a file, nor with NO_COLOR or --color=never.
TEST_F(ToolRun, FindingsAreColouredOnATerminalOnly)
{
    const std::string typo = example("broken/typo-key.ini");
    const std::string coloured = "\x1B[1;35mwarning:\x1B[0m";
    EXPECT_FALSE(contains(tuxan({"lint", typo}).err, "\x1B[")) << "standard error is a pipe here";
    EXPECT_TRUE(contains(tuxan({"--color=always", "lint", typo}).err, coloured));
    EXPECT_FALSE(contains(tuxan({"--color=never", "lint", typo}).err, "\x1B["));
    EXPECT_EQ(tuxan({"--color=sometimes", "lint", typo}).status, 2);
    // On a terminal (script gives the program one).
    if (std::string_view(TUXAN_SCRIPT_PROGRAM).empty())
        GTEST_SKIP() << "no program here gives the tool a terminal (script)";
    const auto onTerminal = [&](std::vector<std::pair<std::string, std::string>> variables) {
        ProcessRequest request;
        request.program = TUXAN_SCRIPT_PROGRAM;
        request.arguments = {"-qec", std::string(TUXAN_TOOL_PATH) + " lint " + typo, "/dev/null"};
        request.setVariables = std::move(variables);
        ProcessOutcome outcome;
        EXPECT_EQ(platform_run_process(request, outcome), 0);
        return outcome.standardOutput;
    };
    EXPECT_TRUE(contains(onTerminal({}), coloured));
    EXPECT_FALSE(contains(onTerminal({{"NO_COLOR", "1"}}), "\x1B["));
}

// Files far past what a brelo.ini or log4crc.xml holds (sparse, so cheap to
// make) are refused by their size, with a message, and never read whole: a
// whole read of these would not end within the test's time.
TEST_F(ToolRun, FilesPastTheBoundsAreRefusedUnread)
{
    const fs::path ini = scratch / "huge.ini";
    writeFile(ini, "[CONFIG]\r\nNbCanaux=1\r\n");
    fs::resize_file(ini, (16u << 20) + 1);
    const fs::path xml = scratch / "huge.xml";
    writeFile(xml, "<?xml version=\"1.0\"?>\n<log4c>\n");
    fs::resize_file(xml, 4ull << 30);
    struct Case {
        fs::path file;
        const char *message;
    } cases[] = {
        {ini, "is larger than 16 MiB: not read (a brelo.ini of 254 resources takes some 20 KB)"},
        {xml, "the file is larger than 16 MiB: the library refuses it and tracing stays off"},
    };
    for (const Case &c : cases) {
        const ToolOutput run = tuxan({"lint", c.file.string()});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, c.file.string() + ": error: " + c.message + "\n");
    }
    const ToolOutput check = tuxan({"check", "--ini", ini.string()});
    EXPECT_EQ(check.status, 2);
    EXPECT_TRUE(contains(check.err, ini.string() + " is larger than 16 MiB: not read")) << check.err;
    const ToolOutput traced = tuxan({"show", "--ini", example("brelo.ini"), "--log-config", xml.string()});
    EXPECT_EQ(traced.status, 2);
    EXPECT_TRUE(contains(traced.err, xml.string() + " is larger than 16 MiB: the library refuses it")) << traced.err;
    EXPECT_TRUE(toolTempIsEmpty());
}

} // namespace
