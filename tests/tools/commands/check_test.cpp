// tuxan check: each broken example's code and failing check, and a correct configuration left silent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// One broken configuration and what the tool has to report about it, in its text output and in its
// JSON alike.
struct BrokenExample {
    const char *file;
    // Compared as text in both outputs, and as a number in the JSON after the "0x" is cut off.
    const char *code;
    const char *name;
    const char *check; // the start of the ERROR message, or null when none is traced
    // The section being read when the library gave up, in the form channel.PAD.LAD as far down as
    // it had got.
    const char *section;
};

// Several files share the code 0x8011 and are told apart by the section, and one of them by its
// missing check. The messages stop at the opening parenthesis, so whatever follows it is left out
// of the comparison.
const BrokenExample kBrokenExamples[] = {
    {"missing-nbcanaux.ini", "0x800D", "TUXAN_ERR_NO_CHANNEL_COUNT",
     "Fichier de configuration errone : il manque la rubrique NBCANAUX (", "CONFIG"},
    {"missing-protocole.ini", "0x8004", "TUXAN_ERR_NO_PROTOCOL",
     "Fichier de configuration errone : il manque la rubrique PROTOCOLE (", "Canal2"},
    {"missing-nomlib.ini", "0x8006", "TUXAN_ERR_NO_LIBRARY",
     "Fichier de configuration errone : probleme au chargement de la bibliotheque NOMLIB (", "Canal2"},
    {"missing-index.ini", "0x8007", "TUXAN_ERR_INDEX_OR_TYPE",
     "Fichier de configuration errone : La rubrique INDEX ou TCANAL est absente ou erronee (", "Canal1"},
    {"name-too-long.ini", "0x8011", "TUXAN_ERR_NAME", "Nom de ressource ou d'alias invalide (", "Canal1.PAD1.LAD2"},
    {"alias-too-long.ini", "0x8011", "TUXAN_ERR_NAME", "Nom de ressource ou d'alias invalide (", "Canal1.PAD1.LAD1"},
    {"same-name-two-lads.ini", "0x8011", "TUXAN_ERR_NAME", nullptr, "Canal2.PAD1.LAD1"},
    {"pad-out-of-range.ini", "0x800F", "TUXAN_ERR_PAD", "Numero de PAD invalide (", "Canal1.PAD2"},
    {"lad-missing.ini", "0x8010", "TUXAN_ERR_LAD", "Numero de LAD invalide (", "Canal1.PAD1.LAD2"},
    {"nblad-too-large.ini", "0x8003", "TUXAN_ERR_TABLE_SIZE",
     "Dimensionnement des tables internes incorrect (chargement de la table des ressources) (", "Canal1.PAD1"},
};

// With --strict a mere finding would give status 1, as the last test shows, so status 0 and an
// empty standard error mean that neither command has anything to say about the bundled files.
TEST_F(ToolRun, CheckOnTheBundledExamplesIsSilent)
{
    const ToolOutput run =
        tuxan({"check", "--strict", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ToolOutput lint = tuxan({"lint", "--strict", example("brelo.ini")});
    EXPECT_EQ(lint.status, 0) << lint.err;
    EXPECT_EQ(lint.err, "");
}

TEST_F(ToolRun, EachBrokenExampleIsRefusedWithItsCodeAndCheck)
{
    for (const BrokenExample &broken : kBrokenExamples) {
        SCOPED_TRACE(broken.file);
        // The log configuration is given so that the run is traced: the failing check and the
        // section are read from that trace.
        const std::vector<std::string> arguments = {"check", "--ini", example(std::string("broken/") + broken.file),
                                                    "--log-config", example("log4crc.xml")};
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 1);
        // The line break in front and the start of the Meaning line behind pin down the whole
        // Refused line, so extra text at its end would fail too.
        EXPECT_TRUE(contains(run.out, std::string("\nRefused            ") + broken.code + " " + broken.name +
                                          " (from LitConfigSection)\nMeaning            "))
            << run.out;
        // For a fault that leaves no ERROR line the tool has to say so in a fixed sentence, rather
        // than leave the line out.
        const std::string check = broken.check != nullptr
                                      ? std::string("\nCheck              ") + broken.check
                                      : "\nCheck              (no ERROR line was traced: this fault is reported by "
                                        "its code only)\n";
        EXPECT_TRUE(contains(run.out, check)) << run.out;
        EXPECT_TRUE(contains(run.out, std::string("\nWhile reading      [") + broken.section + "]\n")) << run.out;
        EXPECT_TRUE(contains(run.out, "\nFault              ")) << run.out;
        EXPECT_TRUE(contains(run.err, ": error: ")) << run.err;

        std::vector<std::string> jsonArguments = arguments;
        // The same arguments are run again for JSON output, and status 1 is expected there as
        // well.
        const Json document = tuxanJson(jsonArguments, 1);
        EXPECT_FALSE(document["accepted"].get<bool>());
        EXPECT_EQ(document["codeHex"], broken.code);
        // substr(2) drops the "0x" and the rest is read in base 16: "0x800D" gives 32781.
        EXPECT_EQ(document["code"].get<int>(), std::stoi(std::string(broken.code).substr(2), nullptr, 16));
        EXPECT_EQ(document["codeName"], broken.name);
        // True even where check is null: the run was traced, but the fault wrote no ERROR line.
        // This is what tells that case from a run without tracing.
        EXPECT_TRUE(document["traced"].get<bool>());
        if (broken.check != nullptr) {
            // rfind from position 0 can match at the start alone, so this tests for a prefix.
            EXPECT_EQ(document["check"].get<std::string>().rfind(broken.check, 0), 0u) << document["check"];
        } else {
            EXPECT_TRUE(document["check"].is_null());
        }
        EXPECT_EQ(document["section"], broken.section);
    }
    // Looked at once after all the runs, failed ones included: a refusal must not leave temporary
    // files behind.
    EXPECT_TRUE(toolTempIsEmpty());
}

TEST_F(ToolRun, CheckWithoutTracingGivesTheCodeAndSaysHowToSeeMore)
{
    // No --log-config here, so the library's code is all the tool has. The Check line then
    // explains how to get more, in place of the sentence for an untraced fault.
    const ToolOutput refused = tuxan({"check", "--ini", example("broken/pad-out-of-range.ini")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.out, "\nRefused            0x800F TUXAN_ERR_PAD (from LitConfigSection)\n"
                                      "Meaning            a PAD number is missing or outside 0 to 255\n"
                                      "Check              (tracing is off: give --log-config FILE to see the "
                                      "failing check)\n"))
        << refused.out;
    // The section comes from the trace as well, so without one the line is left out.
    EXPECT_FALSE(contains(refused.out, "While reading"));

    const ToolOutput accepted = tuxan({"check", "--ini", example("brelo.ini")});
    EXPECT_EQ(accepted.status, 0) << accepted.out << accepted.err;
    EXPECT_TRUE(contains(accepted.out, "\nAccepted           4 channels, 15 resource records, 3 protocols\n"))
        << accepted.out;

    const Json document = tuxanJson({"check", "--ini", example("brelo.ini")}, 0);
    EXPECT_TRUE(document["accepted"].get<bool>());
    // The whole object is compared, so a count that is missing, changed or added fails the test.
    EXPECT_EQ(document["summary"], (Json{{"channels", 4}, {"resources", 15}, {"protocols", 3}}));
    // Without findings this is an empty array, not null and not a missing key.
    EXPECT_EQ(document["warnings"], Json::array());
}

// The installed log4crc.xml is linted too: a variable that no environment
// answers and a trace directory that does not exist, each on its line.
TEST_F(ToolRun, CheckLintsTheInstalledTraceConfiguration)
{
    // The scratch directory exists but the folder below it is not created, which makes the path
    // valid in form and missing on disk.
    const std::string missing = (scratch / "no-such-directory" / "x.log").string();
    // The variable is misspelt on purpose, with one S less than ALLUSERSPROFILE. Both names occur
    // twice, in a category and in its appender, and the findings are expected on the appender
    // lines, 3 and 5, counted from the log4c line as 1.
    const fs::path root = machineWide(readFile(example("brelo.ini")),
                                      "<log4c version=\"1.2.1\">\n"
                                      "<category name=\"TUXAN\" appender=\"%ALLUSERPROFILE%\\t.log\"/>\n"
                                      "<appender name=\"%ALLUSERPROFILE%\\t.log\" layout=\"dated\"/>\n"
                                      "<category name=\"root\" appender=\"" + missing + "\"/>\n"
                                      "<appender name=\"" + missing + "\"/>\n</log4c>\n");
    // Findings alone do not refuse a configuration: the status is 0 here, and the same root gives
    // 1 with --strict at the end.
    const Json document = tuxanJson({"check", "--root", root.string()}, 0);
    EXPECT_TRUE(document["accepted"].get<bool>());
    // An ASSERT, because the lines below index both findings.
    ASSERT_EQ(document["findings"].size(), 2u) << document.dump(2);
    EXPECT_EQ(document["findings"][0]["kind"], "unknown-variable");
    EXPECT_EQ(document["findings"][0]["line"], 3);
    EXPECT_TRUE(contains(document["findings"][0]["message"].get<std::string>(), "(did you mean ALLUSERSPROFILE?)"));
    EXPECT_EQ(document["findings"][1]["kind"], "missing-directory");
    EXPECT_EQ(document["findings"][1]["line"], 5);
    EXPECT_TRUE(contains(document["findings"][1]["message"].get<std::string>(), "does not exist on this machine"));
    EXPECT_EQ(tuxan({"check", "--strict", "--root", root.string()}).status, 1);
}

} // namespace
