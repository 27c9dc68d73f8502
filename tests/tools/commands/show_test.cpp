// tuxan show: its text and JSON on the example, the trace of the run, warnings and Windows-1252 names.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/files.h"
#include "tests/common/files.h"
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

// Checks what show prints for the example and for small configurations written in the tests, and
// runs check on some of the same input to see that the two agree. The example is compared with
// golden files once the parts that vary with the machine, mainly paths, have been checked apart
// and removed. machineWide() turns the text of a configuration into a root directory for --root,
// with the file at lumentarvio/brelo/brelo.ini below it. Names go in as Windows-1252 bytes and
// come out as UTF-8.
TEST_F(ToolRun, ShowTextOnTheExample)
{
    const ToolOutput run = tuxan({"show", "--ini", example("brelo.ini")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    // Stops the test before lines[0] to lines[2] are read from an output too short to have them.
    ASSERT_GT(lines.size(), 3u);
    // rfind with position 0 can match only at the start, so a result of 0 means "starts with".
    EXPECT_EQ(lines[0].rfind("Library            ", 0), 0u) << lines[0];
    EXPECT_TRUE(contains(lines[0], "TUXANW64") && contains(lines[0], ", version 03.26")) << lines[0];
    EXPECT_EQ(lines[1].rfind("brelo.ini          ", 0), 0u) << lines[1];
    // With --ini the path shown is that of the copy laid out for the run, not the one given.
    EXPECT_TRUE(contains(lines[1], platform_native_path("lumentarvio\\brelo\\brelo.ini") + " (temporary copy)"))
        << lines[1];
    EXPECT_EQ(lines[2], "");
    // The golden text holds only what follows the blank line, since the two lines above it carry
    // paths; the +2 skips both newlines.
    const std::string body = run.out.substr(run.out.find("\n\n") + 2);
    // Carriage returns are dropped so that a golden file checked out with CRLF still compares
    // equal.
    EXPECT_EQ(body, withoutCarriageReturns(readFile(sourceDirectory() + "/tests/tools/golden/show.txt")));
    EXPECT_TRUE(toolTempIsEmpty()) << "the temporary location is removed";
}

TEST_F(ToolRun, ShowJsonOnTheExample)
{
    // Not const, because the two paths are erased below before the comparison.
    Json document = tuxanJson({"show", "--ini", example("brelo.ini")}, 0);
    EXPECT_TRUE(contains(document["library"]["path"].get<std::string>(), "TUXANW64"));
    EXPECT_TRUE(document["temporaryLocation"].get<bool>());
    EXPECT_EQ(document["configurationFile"].get<std::string>().rfind(toolTemp.string(), 0), 0u)
        << "laid out in the temporary directory: " << document["configurationFile"];
    document["library"].erase("path");
    document.erase("configurationFile");
    const Json golden = Json::parse(readFile(sourceDirectory() + "/tests/tools/golden/show.json"));
    // The whole document is compared, so a field added to or removed from the JSON needs the
    // golden file changed too.
    EXPECT_EQ(document, golden) << document.dump(2);
}

TEST_F(ToolRun, ShowWithTraceConfigurationPrintsTheTraceOfTheRun)
{
    const ToolOutput run = tuxan({"show", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t heading = run.out.find("\nTrace written by this run to ");
    // Must stop the test here: substr at npos would throw.
    ASSERT_NE(heading, std::string::npos) << run.out;
    // Only the text from the heading on is searched, so the configuration printed before it cannot
    // satisfy the checks.
    const std::string trace = run.out.substr(heading);
    EXPECT_TRUE(contains(trace, "tuxan.log ("));
    EXPECT_TRUE(contains(trace, " INFO     TUXAN      [LitConfigSection] => IN\n")) << trace;
    EXPECT_TRUE(contains(trace, " DEBUG    TUXAN      \t[usInitialiser] => IN\n")) << "one TAB per level";
    EXPECT_TRUE(contains(trace, "Dur\xC3\xA9"
                                "e de la tempo de retry pour la d\xC3\xA9tection du namedPipe = 250"))
        << "French texts shown as UTF-8";
    EXPECT_TRUE(contains(trace, " INFO     TUXAN      [LitTableProtocoles code retour : 0x0] <= OUT\n"));
    EXPECT_TRUE(toolTempIsEmpty());

    const Json document = tuxanJson({"show", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")}, 0);
    ASSERT_TRUE(document["trace"].is_array());
    // A lower bound only, so the trace may gain or lose some entries without breaking the test.
    EXPECT_GT(document["trace"].size(), 50u);
}

TEST_F(ToolRun, WarningsAndWindows1252Names)
{
    // An alias that repeats another resource's name, and a name in Windows-1252.
    const std::string ini = "[CONFIG]\nNbCanaux=1\n[Protocole1]\nNomLib=p.dll\n"
                            "[Canal1]\nTcanal=1\nIndex=1\nProtocole=1\nNbPAD=1\n"
                            "[Canal1.PAD1]\nPAD=1\nNbLAD=2\n"
                            "[Canal1.PAD1.LAD1]\nLAD=1\nNomLAD=D\xC9P\xD4T\n"
                            "[Canal1.PAD1.LAD2]\nLAD=2\nNomLAD=QUAI\nNbAlias=1\nNomAlias1=D\xC9P\xD4T\n";
    const fs::path root = machineWide(ini);
    const Json document = tuxanJson({"show", "--root", root.string()}, 0);
    // The file's single bytes C9 and D4 become the UTF-8 pairs C3 89 and C3 94.
    EXPECT_EQ(document["resources"][0]["name"], "D\xC3\x89P\xC3\x94T");
    ASSERT_EQ(document["warnings"].size(), 1u);
    EXPECT_EQ(
        document["warnings"][0].get<std::string>().rfind("the name D\xC3\x89P\xC3\x94T stands for two resources", 0),
        0u)
        << document["warnings"][0];

    const ToolOutput shownText = tuxan({"show", "--root", root.string()});
    EXPECT_TRUE(
        contains(shownText.out, "\nWarnings\n  - line 20: the name D\xC3\x89P\xC3\x94T stands for two resources"))
        << shownText.out;
    // check says it once, as a finding.
    const Json checkedJson = tuxanJson({"check", "--root", root.string()}, 0);
    EXPECT_EQ(checkedJson["warnings"], Json::array());
    ASSERT_EQ(checkedJson["findings"].size(), 1u) << checkedJson.dump(2);
    EXPECT_EQ(checkedJson["findings"][0]["kind"], "two-resources");
    // NomAlias1 is the 20th line of the text above; a line added before it changes this number and
    // the ones in the two text checks.
    EXPECT_EQ(checkedJson["findings"][0]["line"], 20);

    const ToolOutput run = tuxan({"check", "--root", root.string()});
    EXPECT_EQ(run.status, 0) << "a warning does not refuse the configuration";
    // The path as this system spells it.
    EXPECT_TRUE(contains(run.err, platform_native_path("lumentarvio\\brelo\\brelo.ini") +
                                      ":20: warning: the name D\xC3\x89P\xC3\x94T stands for two resources"))
        << run.err;
    EXPECT_EQ(tuxan({"check", "--strict", "--root", root.string()}).status, 1) << "--strict: a warning fails";

    // Bytes that an editor wrote as UTF-8 are shown as the modules receive them, with a warning.
    const fs::path utf8 = machineWide("[CONFIG]\nNbCanaux=1\n[Protocole1]\nNomLib=p.dll\n"
                                      "[Canal1]\nTcanal=1\nIndex=1\nProtocole=1\nNbPAD=1\n"
                                      "[Canal1.PAD1]\nPAD=1\nNbLAD=1\n"
                                      "[Canal1.PAD1.LAD1]\nLAD=1\nNomLAD=D\xC3\x89P\xC3\x94T\n");
    const Json shown = tuxanJson({"show", "--root", utf8.string()}, 0);
    // Each UTF-8 byte is taken as one Windows-1252 character: C3 89 is read as U+00C3 and U+2030,
    // shown as C3 83 and E2 80 B0, and C3 94 as U+00C3 and U+201D, shown as C3 83 and E2 80 9D.
    EXPECT_EQ(shown["resources"][0]["name"], "D\xC3\x83\xE2\x80\xB0P\xC3\x83\xE2\x80\x9DT");
    const ToolOutput checked = tuxan({"check", "--root", utf8.string()});
    EXPECT_TRUE(contains(checked.err, "brelo.ini:15: warning: [Canal1.PAD1.LAD1] NomLAD=D\xC3\x83\xE2\x80\xB0P"))
        << checked.err;
}

// The tree is the file's: records that look alike stay where the file put
// them (an alias equal to its own name, two PAD sections with one PAD
// number, two channels alike), for the installed file and for --ini.
TEST_F(ToolRun, ShowDrawsTheTreeTheFileDescribes)
{
    const std::string ini =
        "[CONFIG]\nNbCanaux=2\n[Protocole1]\nNomLib=p.dll\n"
        "[Canal1]\nTcanal=1\nIndex=1\nProtocole=1\nNbPAD=2\n"
        "[Canal1.PAD1]\nPAD=5\nNbLAD=1\n[Canal1.PAD1.LAD1]\nLAD=1\nNomLAD=A\nNbAlias=1\nNomAlias1=A\n"
        "[Canal1.PAD2]\nPAD=5\nNbLAD=1\n[Canal1.PAD2.LAD1]\nLAD=2\nNomLAD=B\n"
        "[Canal2]\nTcanal=1\nIndex=1\nProtocole=1\nNbPAD=1\n"
        "[Canal2.PAD1]\nPAD=5\nNbLAD=1\n[Canal2.PAD1.LAD1]\nLAD=3\nNomLAD=C\n";
    const fs::path root = machineWide(ini);
    const Json document = tuxanJson({"show", "--root", root.string()}, 0);
    const Json &channels = document["channels"];
    // The sizes are asserted first because the checks below index into these arrays.
    ASSERT_EQ(channels.size(), 2u) << channels.dump();
    ASSERT_EQ(channels[0]["pads"].size(), 2u);
    // The first PAD must hold A alone: grouping by PAD number would bring in B, whose PAD is also
    // 5. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(channels[0]["pads"][0]["lads"],
              (Json::array({Json{{"lad", 1}, {"name", "A"}, {"aliases", Json::array({"A"})}}})));
    // Both channels have index 1, so C is found here only if they are told apart by their place in
    // the file.
    EXPECT_EQ(channels[1]["pads"][0]["lads"][0]["name"], "C");

    // The same file again through --ini, which goes by way of a temporary copy and must give the
    // same tree.
    const ToolOutput shown = tuxan({"show", "--ini", (root / "lumentarvio" / "brelo" / "brelo.ini").string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // One unbroken piece of output, which fixes the order: A under the first PAD 5, B under the
    // second, and only then the next channel.
    EXPECT_TRUE(contains(shown.out, "    PAD 5\n      LAD 1  A  alias A\n    PAD 5\n      LAD 2  B\n"
                                    "  Channel index 1"))
        << shown.out;
}

} // namespace
