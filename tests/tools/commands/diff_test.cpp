// tuxan diff: two brelo.ini files compared as the modules see them, through
// the library's exports; text that reaches no module says nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/commands/tool_run.h"

namespace fs = std::filesystem;
using tuxantest::contains;
using tuxantest::example;
using tuxantest::Json;
using tuxantest::readFile;
using tuxantest::ToolOutput;
using tuxantest::ToolRun;
using tuxantest::writeFile;

namespace {

using tuxantest::replaced;

// Each pair: B made from the bundled example A, and the differences the
// exports show, as "what name" in their order.
TEST_F(ToolRun, DiffSaysExactlyWhatTheExportsShow)
{
    const std::string a = readFile(example("brelo.ini"));
    struct Case {
        const char *what;
        std::string b;
        std::vector<std::string> differences;
    } cases[] = {
        {"comments, blank lines, case and line ends",
         "; revu\r\n\r\n" + replaced(replaced(a, "NbRetryNP=8", "nbretrynp = 8"), "[CONFIG]", "[config]"), {}},
        {"a setting", replaced(a, "NbRetryNP=8", "NbRetryNP=3"), {"pipeRetryCount "}},
        {"the executables' directory", replaced(a, "DirEXE=", "DirEXE=D:\\"), {"executablesDirectory "}},
        {"a resource moved to another LAD", replaced(a, "LAD=1\nNomLAD=AUTOM01", "LAD=9\nNomLAD=AUTOM01"),
         {"resourceMoved AUTOM01", "resourceMoved PRESSE1", "resourceMoved LIGNE1"}}, // its aliases move with it
        {"a resource renamed", replaced(a, "NomLAD=PESAGE", "NomLAD=BASCULE"),
         {"resourceRemoved PESAGE", "resourceMoved BALANCE", "resourceAdded BASCULE"}}, // its alias now names BASCULE
        {"a protocol's library", replaced(a, "NomLib=brlx25.dll", "NomLib=brlx25v2.dll"), {"protocolChanged 1"}},
        {"a refusal", replaced(a, "NomLAD=PESAGE", "NomLAD=PESAGE_NORD"), {"code LitConfigSection"}},
    };
    const fs::path fileA = scratch / "a.ini", fileB = scratch / "b.ini";
    writeFile(fileA, a);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(fileB, c.b);
        const ToolOutput run = tuxan({"--json", "diff", fileA.string(), fileB.string()});
        EXPECT_EQ(run.status, c.differences.empty() ? 0 : 1) << run.out << run.err;
        const Json document = Json::parse(run.out);
        EXPECT_EQ(document["same"], c.differences.empty());
        std::vector<std::string> said;
        for (const Json &difference : document["differences"]) {
            const std::string name = difference["name"].is_null() ? "" : difference["name"].get<std::string>();
            if (difference["what"] == "code" && name != "LitConfigSection")
                continue; // the exports a refused load no longer reaches
            if (c.what == std::string("a refusal") && difference["what"] != "code")
                continue; // a refused load hands out no tables
            said.push_back(difference["what"].get<std::string>() + " " + name);
        }
        EXPECT_EQ(said, c.differences) << run.out;
    }
    // The text form names the files and says each difference on its line.
    writeFile(fileB, replaced(a, "NbRetryNP=8", "NbRetryNP=3"));
    const ToolOutput text = tuxan({"diff", fileA.string(), fileB.string()});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "--- " + fileA.string() + "\n+++ " + fileB.string() + "\nNbRetryNP 8, then 3\n");
    const ToolOutput same = tuxan({"diff", fileA.string(), fileA.string()});
    EXPECT_EQ(same.status, 0);
    EXPECT_TRUE(contains(same.out, "The modules see no difference")) << same.out;
    EXPECT_EQ(tuxan({"diff", fileA.string()}).status, 2) << "two files";
}

} // namespace
