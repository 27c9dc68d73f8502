// tuxan lint: each broken example gives the key and line of its mistake.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/commands/tool_run.h"

namespace fs = std::filesystem;
using tuxantest::contains;
using tuxantest::example;
using tuxantest::Json;
using tuxantest::sourceDirectory;
using tuxantest::ToolOutput;
using tuxantest::ToolRun;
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
