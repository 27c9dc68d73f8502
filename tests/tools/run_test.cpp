// tuxan run as a program on the bundled examples: its text and JSON output,
// its exit statuses, and each broken example's message.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "tests/common/files.h"
#include "tests/common/test_directory.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using tuxantest::readFile;
using tuxantest::writeFile;

namespace {

// Runs the built tool as a child process on the bundled examples and on files written for one
// test, then checks its exit status, standard output and standard error. The fixture gives each
// test a scratch directory, sends the tool's temporary files into it, and offers one helper for
// text runs and a second, built on the first, for --json runs. Two tables hold the broken
// examples: one with the code the library refuses them with, the other with the finding lint
// gives. The statuses seen here are 0 for success, 1 for a refused configuration or a failing
// finding, 2 for bad usage and 3 for a library that cannot be used. Tests that need an installed
// configuration write one under the scratch directory and pass its root.
std::string sourceDirectory()
{
    // Without the variable, the examples and golden files are looked up relative to the current
    // directory, so the tests must then be started from the source root.
    const char *value = std::getenv("TUXAN_TEST_SOURCE_DIR");
    return value != nullptr ? value : ".";
}

// The path is only joined, not checked: the exit status tests rely on this to name examples that
// do not exist.
std::string example(const std::string &name) { return sourceDirectory() + "/examples/" + name; }

// Drops every carriage return, not just those before a line feed, so that expectations written
// with "\n" also hold where the tool ends its lines with "\r\n".
std::string withoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// Both texts have had their carriage returns removed. A test that cares about exact bytes reads
// the file itself with readFile.
struct ToolOutput {
    int status;
    std::string out;
    std::string err;
};

// Each test gets a scratch directory, also made the tool's temporary directory,
// so that what the tool leaves behind can be seen.
class ToolRun : public ::testing::Test {
protected:
    // The directory has to exist before the first run: the tool is pointed at it, and fs::is_empty
    // throws on a path that is missing.
    ToolRun() : directory("tuxan-tool"), scratch(directory.root), toolTemp(scratch / "tmp")
    {
        fs::create_directories(toolTemp);
    }

    // Starts the tool with the given arguments and extra environment variables and waits for its
    // result. The start is checked with EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value; after a failed start the test therefore goes on with whatever
    // the outcome holds.
    ToolOutput tuxan(std::vector<std::string> arguments,
                     std::vector<std::pair<std::string, std::string>> variables = {})
    {
        ProcessRequest request;
        request.program = TUXAN_TOOL_PATH;
        request.arguments = std::move(arguments);
        request.setVariables = std::move(variables);
        // POSIX programs look at TMPDIR, Windows ones at TMP and TEMP; setting all three moves the
        // temporary files on either platform. They are appended after the caller's variables.
        for (const char *name : {"TMPDIR", "TMP", "TEMP"})
            request.setVariables.emplace_back(name, toolTemp.string());
        // Values inherited from the shell that runs the tests must not reach the tool, or its
        // output could differ from one machine to the next.
        request.removedVariables = {"SD_DEBUG", "SD_ERROR"};
        ProcessOutcome outcome;
        EXPECT_EQ(platform_run_process(request, outcome), 0) << "cannot start " << request.program;
        return {outcome.exitStatus, withoutCarriageReturns(outcome.standardOutput),
                withoutCarriageReturns(outcome.standardError)};
    }

    // Adds --json after the caller's arguments, runs the tool and parses the whole of standard
    // output as one document. Warnings on standard error therefore do not disturb the parse, but
    // output with one object per line does not fit this helper.
    Json tuxanJson(std::vector<std::string> arguments, int expectedStatus,
                   std::vector<std::pair<std::string, std::string>> variables = {})
    {
        arguments.push_back("--json");
        const ToolOutput run = tuxan(std::move(arguments), std::move(variables));
        EXPECT_EQ(run.status, expectedStatus) << run.out << run.err;
        // The last argument turns exceptions off: malformed output gives a discarded value, which
        // the next check reports together with the raw text.
        Json document = Json::parse(run.out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << run.out;
        return document;
    }

    // A machine-wide location: <root>/lumentarvio/brelo/brelo.ini and, when
    // given, <root>/Application Data/lumentarvio/brelo/log4crc.xml.
    fs::path machineWide(const std::string &ini, const std::string &logConfig = "")
    {
        // The root is the same at each call within a test, so a second call replaces brelo.ini and
        // leaves an earlier log4crc.xml where it was. The result serves as the value of --root or
        // of ALLUSERSPROFILE.
        const fs::path root = scratch / "root";
        writeFile(root / "lumentarvio" / "brelo" / "brelo.ini", ini);
        // An empty string means that no log4crc.xml is written at all, not that an empty one is.
        if (!logConfig.empty())
            writeFile(root / "Application Data" / "lumentarvio" / "brelo" / "log4crc.xml", logConfig);
        return root;
    }

    bool toolTempIsEmpty() const { return fs::is_empty(toolTemp); }

    // The order of these three members matters: each is initialised from the one before it, and
    // C++ initialises members in the order of their declaration, whatever the constructor's list
    // says.
    tuxantest::TestDirectory directory;
    const fs::path scratch;
    const fs::path toolTemp;
};

// Splits at line feeds. The feed that ends the text adds no extra line, while a blank line in the
// middle is kept as an empty string: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(ToolRun, ShowTextOnTheExample)
{
    const ToolOutput run = tuxan({"show", "--ini", example("brelo.ini")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    // Guards the indexing below, and asks for at least one line after the two heading lines and
    // the blank one.
    ASSERT_GT(lines.size(), 3u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // same idiom is used throughout these tests. Labels are padded to 19 columns, and the spaces
    // are part of what is checked.
    EXPECT_EQ(lines[0].rfind("Library            ", 0), 0u) << lines[0];
    EXPECT_TRUE(contains(lines[0], "TUXANW64") && contains(lines[0], ", version 03.26")) << lines[0];
    EXPECT_EQ(lines[1].rfind("brelo.ini          ", 0), 0u) << lines[1];
    EXPECT_TRUE(contains(lines[1], "lumentarvio\\brelo\\brelo.ini (temporary copy)")) << lines[1];
    EXPECT_EQ(lines[2], "");
    // The two heading lines hold paths that depend on the machine, so the comparison with the
    // golden file starts after the first blank line.
    const std::string body = run.out.substr(run.out.find("\n\n") + 2);
    // The golden file goes through the same carriage return filter, since a checkout may have
    // given it "\r\n" line ends.
    EXPECT_EQ(body, withoutCarriageReturns(readFile(sourceDirectory() + "/tests/tools/golden/show.txt")));
    EXPECT_TRUE(toolTempIsEmpty()) << "the temporary location is removed";
}

TEST_F(ToolRun, ShowJsonOnTheExample)
{
    // Not const, because the entries that depend on the machine are erased before the comparison.
    Json document = tuxanJson({"show", "--ini", example("brelo.ini")}, 0);
    EXPECT_TRUE(contains(document["library"]["path"].get<std::string>(), "TUXANW64"));
    EXPECT_TRUE(document["temporaryLocation"].get<bool>());
    EXPECT_EQ(document["configurationFile"].get<std::string>().rfind(toolTemp.string(), 0), 0u)
        << "laid out in the temporary directory: " << document["configurationFile"];
    // Both paths were checked above and vary between machines. Everything left must equal the
    // golden document, so a key added to the output needs a change there too.
    document["library"].erase("path");
    document.erase("configurationFile");
    const Json golden = Json::parse(readFile(sourceDirectory() + "/tests/tools/golden/show.json"));
    EXPECT_EQ(document, golden) << document.dump(2);
}

TEST_F(ToolRun, ShowWithTraceConfigurationPrintsTheTraceOfTheRun)
{
    const ToolOutput run = tuxan({"show", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The leading line feed ties the heading to the start of a line. Cutting the output here keeps
    // the checks below from matching text in the configuration listing that comes before.
    const size_t heading = run.out.find("\nTrace written by this run to ");
    ASSERT_NE(heading, std::string::npos) << run.out;
    const std::string trace = run.out.substr(heading);
    EXPECT_TRUE(contains(trace, "tuxan.log ("));
    EXPECT_TRUE(contains(trace, " INFO     TUXAN      [LitConfigSection] => IN\n")) << trace;
    EXPECT_TRUE(contains(trace, " DEBUG    TUXAN      \t[usInitialiser] => IN\n")) << "one TAB per level";
    // The literal is split after \xA9 because a hexadecimal escape takes every hex digit that
    // follows, and the next letter, "e", is one. The bytes C3 A9 are "é" in UTF-8.
    EXPECT_TRUE(contains(trace, "Dur\xC3\xA9"
                                "e de la tempo de retry pour la d\xC3\xA9tection du namedPipe = 250"))
        << "French texts shown as UTF-8";
    EXPECT_TRUE(contains(trace, " INFO     TUXAN      [LitTableProtocoles code retour : 0x0] <= OUT\n"));
    EXPECT_TRUE(toolTempIsEmpty());

    const Json document = tuxanJson({"show", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")}, 0);
    // The type is asserted first because size() also answers for other JSON types, for instance 1
    // for a string.
    ASSERT_TRUE(document["trace"].is_array());
    EXPECT_GT(document["trace"].size(), 50u);
}

// One refusal by the library, with the parts of the report that "check" must print for it in text
// and in JSON.
struct BrokenExample {
    const char *file;
    // Kept as text because it is compared as printed; the test converts it to a number for the
    // JSON "code" field.
    const char *code;
    const char *name;
    const char *check; // the start of the ERROR message, or null when none is traced
    const char *section;
};

// The check texts stop at the opening parenthesis, so what the tool prints inside it is left
// unchecked. The files that lint reports only as warnings have no row here.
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

// Each broken example as the lint reports it: its first finding's line, key and severity.
struct LintedExample {
    const char *file;
    int line;
    const char *key;
    // Also decides the expected status when the file is linted alone: 1 for "error", 0 for
    // "warning".
    const char *severity;
};

// Needs one row per file in examples/broken, since the test compares the two counts. Inserting a
// line in an example above its mistake changes the number expected here.
const LintedExample kLintedExamples[] = {
    {"missing-nbcanaux.ini", 7, "NbCanaux", "error"},   {"missing-protocole.ini", 24, "Protocole", "error"},
    {"missing-nomlib.ini", 28, "NomLib", "error"},       {"missing-index.ini", 10, "Index", "error"},
    {"name-too-long.ini", 27, "NomLAD", "error"},        {"alias-too-long.ini", 26, "NomAlias2", "error"},
    {"same-name-two-lads.ini", 39, "NomLAD", "error"},   {"pad-out-of-range.ini", 26, "PAD", "error"},
    {"lad-missing.ini", 25, "LAD", "error"},             {"nblad-too-large.ini", 18, "NbLAD", "error"},
    {"typo-key.ini", 6, "NbRetyNP", "warning"},          {"comment-in-value.ini", 8, "NomLib", "warning"},
    {"filesize-unit.xml", 6, "filesize", "warning"},
};

TEST_F(ToolRun, EachBrokenExampleGivesTheKeyAndLineOfItsMistake)
{
    EXPECT_EQ(std::distance(fs::directory_iterator(sourceDirectory() + "/examples/broken"), fs::directory_iterator()),
              static_cast<long>(std::size(kLintedExamples)))
        << "every broken example has its row";
    std::vector<std::string> files;
    // Built in table order, so that files[i] belongs to kLintedExamples[i] in the loop below.
    for (const LintedExample &linted : kLintedExamples)
        files.push_back(example(std::string("broken/") + linted.file));
    std::vector<std::string> arguments = {"lint"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    // All files go through a single run, which ends with 1 because some of them have errors; the
    // warnings alone would give 0.
    const Json document = tuxanJson(arguments, 1);
    for (size_t i = 0; i < std::size(kLintedExamples); ++i) {
        const LintedExample &linted = kLintedExamples[i];
        SCOPED_TRACE(linted.file);
        // Takes the first finding whose file equals the path exactly as it was passed, so the tool
        // must repeat paths unchanged. Later findings for the same file are not looked at.
        const auto first = std::find_if(document["findings"].begin(), document["findings"].end(),
                                        [&](const Json &finding) { return finding["file"] == files[i]; });
        ASSERT_NE(first, document["findings"].end()) << document.dump(2);
        EXPECT_EQ((*first)["line"], linted.line) << first->dump();
        EXPECT_EQ((*first)["key"], linted.key);
        EXPECT_EQ((*first)["severity"], linted.severity);
        // The same file alone and as text: standard error must begin with path, line and severity,
        // as in "broken/typo-key.ini:6: warning: " after the examples directory.
        const ToolOutput text = tuxan({"lint", files[i]});
        EXPECT_EQ(text.status, std::string_view(linted.severity) == "error" ? 1 : 0);
        EXPECT_EQ(text.err.rfind(files[i] + ":" + std::to_string(linted.line) + ": " + linted.severity + ": ", 0), 0u)
            << text.err;
    }
}

TEST_F(ToolRun, CheckOnTheBundledExamplesIsSilent)
{
    // With --strict a warning also gives a failing status, so 0 together with an empty standard
    // error means there was nothing to report.
    const ToolOutput run = tuxan({"check", "--strict", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")});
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
        // The trace configuration is needed here: the failing check and the section being read are
        // taken from the trace, as the test without tracing shows.
        const std::vector<std::string> arguments = {"check", "--ini", example(std::string("broken/") + broken.file),
                                                    "--log-config", example("log4crc.xml")};
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 1);
        // Runs over the line end into the next label, which pins the order of the two lines while
        // leaving the wording of the meaning free.
        EXPECT_TRUE(contains(run.out, std::string("\nRefused            ") + broken.code + " " + broken.name +
                                          " (from LitConfigSection)\nMeaning            "))
            << run.out;
        // A row without a check text expects the tool to say so outright, rather than to leave the
        // line out.
        const std::string check = broken.check != nullptr
                                      ? std::string("\nCheck              ") + broken.check
                                      : "\nCheck              (no ERROR line was traced: this fault is reported by "
                                        "its code only)\n";
        EXPECT_TRUE(contains(run.out, check)) << run.out;
        EXPECT_TRUE(contains(run.out, std::string("\nWhile reading      [") + broken.section + "]\n")) << run.out;
        EXPECT_TRUE(contains(run.out, "\nFault              ")) << run.out;
        EXPECT_TRUE(contains(run.err, ": error: ")) << run.err;

        std::vector<std::string> jsonArguments = arguments;
        const Json document = tuxanJson(jsonArguments, 1);
        EXPECT_FALSE(document["accepted"].get<bool>());
        EXPECT_EQ(document["codeHex"], broken.code);
        // Skips the "0x" and reads the rest in base 16: "0x800F" becomes "800F", then 32783.
        EXPECT_EQ(document["code"].get<int>(), std::stoi(std::string(broken.code).substr(2), nullptr, 16));
        EXPECT_EQ(document["codeName"], broken.name);
        EXPECT_TRUE(document["traced"].get<bool>());
        if (broken.check != nullptr) {
            EXPECT_EQ(document["check"].get<std::string>().rfind(broken.check, 0), 0u) << document["check"];
        } else {
            // The key is expected to hold null, not an empty string, when no ERROR line was
            // traced.
            EXPECT_TRUE(document["check"].is_null());
        }
        EXPECT_EQ(document["section"], broken.section);
    }
    // Checked once after two runs for each example: a refused configuration must clean up its
    // temporary files as an accepted one does.
    EXPECT_TRUE(toolTempIsEmpty());
}

TEST_F(ToolRun, CheckWithoutTracingGivesTheCodeAndSaysHowToSeeMore)
{
    const ToolOutput refused = tuxan({"check", "--ini", example("broken/pad-out-of-range.ini")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.out, "\nRefused            0x800F TUXAN_ERR_PAD (from LitConfigSection)\n"
                                      "Meaning            a PAD number is missing or outside 0 to 255\n"
                                      "Check              (tracing is off: give --log-config FILE to see the "
                                      "failing check)\n"))
        << refused.out;
    // The section is known only from the trace, so it must not appear when tracing is off.
    EXPECT_FALSE(contains(refused.out, "While reading"));

    const ToolOutput accepted = tuxan({"check", "--ini", example("brelo.ini")});
    EXPECT_EQ(accepted.status, 0) << accepted.out << accepted.err;
    EXPECT_TRUE(contains(accepted.out, "\nAccepted           4 channels, 15 resource records, 3 protocols\n"))
        << accepted.out;

    const Json document = tuxanJson({"check", "--ini", example("brelo.ini")}, 0);
    EXPECT_TRUE(document["accepted"].get<bool>());
    // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas, which braces do not protect. The inner pairs make nlohmann::json build an object.
    EXPECT_EQ(document["summary"], (Json{{"channels", 4}, {"resources", 15}, {"protocols", 3}}));
    EXPECT_EQ(document["warnings"], Json::array());
}

TEST_F(ToolRun, ExitStatusesAndMessages)
{
    // Each row is one command line. A message need only occur somewhere in the stream, so a row
    // pins the start or a telling part of it and not the whole text.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *message; // in standard error, or in standard output for status 0
    } cases[] = {
        {{}, 2, "A subcommand is required"},
        {{"show", "--bogus"}, 2, "--bogus"},
        {{"check", "--ini", example("absent.ini")}, 2, "tuxan: --ini: no such file: "},
        {{"check", "--ini", example("brelo.ini"), "--log-config", example("absent.xml")},
         2,
         "tuxan: --log-config: no such file: "},
        {{"check", "--root", example("absent")}, 2, "tuxan: --root: no such directory: "},
        {{"check", "--log-config", example("log4crc.xml")}, 2, "--log-config requires --ini"},
        {{"check", "--ini", example("brelo.ini"), "--root", example("broken")}, 2, "--ini excludes --root"},
        {{"check", "--lib", example("absent.dll")}, 3, "tuxan: no library at "},
        {{"check", "--lib", example("brelo.ini")}, 3, "tuxan: cannot load "},
        {{"--help"}, 0, "Usage: tuxan [OPTIONS] SUBCOMMAND"},
        {{"--version"}, 0, "tuxan 3.26.0"},
        {{"bogus"}, 2, "tuxan: unknown command \"bogus\""},
        {{"check", "--ini", ""}, 2, "tuxan: --ini: empty value"},
        {{"check", "--root", ""}, 2, "tuxan: --root: empty value"},
        {{"check", "--lib", ""}, 2, "tuxan: --lib: empty value"},
        {{"check", "--ini", example("broken")}, 2, "is a directory, not a file"},
        {{"check", "--root", example("brelo.ini")}, 2, "is not a directory"},
        {{"lint"}, 2, "tuxan: FILE is required"},
        {{"check", "--help"}, 0, "Example:\n  tuxan check --strict"},
        {{"lint", "--help"}, 0, "Example:\n  tuxan lint --strict"},
    };
    for (const Case &c : cases) {
        // Joined only to name the failing row; the tool receives the arguments as separate
        // strings, including the empty ones.
        std::string joined;
        for (const std::string &argument : c.arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        const ToolOutput run = tuxan(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_TRUE(contains(c.status == 0 ? run.out : run.err, c.message)) << run.out << run.err;
    }
}

TEST_F(ToolRun, UsageErrorsAsJson)
{
    // With --json a usage error is a document on standard output, and its text lacks the "tuxan: "
    // prefix that the text form has.
    const Json document = tuxanJson({"check", "--ini", ""}, 2);
    EXPECT_EQ(document["exitStatus"], 2);
    EXPECT_EQ(document["error"], "--ini: empty value (give a path)");
    // The option has to take effect even though the subcommand before it is unknown.
    EXPECT_EQ(tuxanJson({"bogus"}, 2)["exitStatus"], 2);
}

TEST_F(ToolRun, LibraryWithoutTheExportsIsNotTuxan)
{
    // The tool's own executable stands in for a real binary that is not the library. It is refused
    // with the same message and status as the text file passed to --lib in the table of cases.
    const ToolOutput run = tuxan({"check", "--lib", TUXAN_TOOL_PATH});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(contains(run.err, "tuxan: cannot load ")) << run.err;
}

TEST_F(ToolRun, RootAndDefaultLocation)
{
    const fs::path root = machineWide(readFile(example("brelo.ini")));
    // A configuration under --root is read in place, so the location is not reported as temporary,
    // unlike with --ini.
    const Json viaRoot = tuxanJson({"check", "--root", root.string()}, 0);
    EXPECT_FALSE(viaRoot["temporaryLocation"].get<bool>());
    EXPECT_TRUE(contains(viaRoot["configurationFile"].get<std::string>(), "lumentarvio\\brelo\\brelo.ini"));

    // Without --ini or --root the library finds its file from the environment.
    const Json viaEnvironment = tuxanJson({"check"}, 0, {{"ALLUSERSPROFILE", root.string()}});
    EXPECT_EQ(viaEnvironment["summary"]["resources"], 15);

    // With its file gone, the root itself is still a valid directory. The result is a refusal by
    // the library with status 1, not the usage error 2 that an absent --ini file gives.
    fs::remove(root / "lumentarvio" / "brelo" / "brelo.ini");
    // The other variables are emptied or pointed at a directory that does not exist, so that a
    // configuration installed on the test machine cannot be found instead.
    const ToolOutput missing = tuxan({"check", "--root", root.string()},
                                     {{"HOMEDRIVE", ""}, {"HOMEPATH", (scratch / "nowhere").string()}, {"WINDIR", ""}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.out, "Refused            0x8001 TUXAN_ERR_NO_FILE")) << missing.out;
}

TEST_F(ToolRun, TraceTellsWhereTracingGoesAndWhichFilesExist)
{
    const ToolOutput off = tuxan({"trace", "--ini", example("brelo.ini")});
    EXPECT_EQ(off.status, 0);
    EXPECT_TRUE(contains(off.out, "Looked for in      %ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\n"));
    EXPECT_TRUE(contains(off.out, "log4crc.xml        absent\n"));
    EXPECT_TRUE(contains(off.out, "Tracing            off: there is no log4crc.xml in the trace configuration "
                                  "directory\n"))
        << off.out;

    const ToolOutput on = tuxan({"trace", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")});
    EXPECT_EQ(on.status, 0);
    EXPECT_TRUE(contains(on.out, "Tracing            on: this run wrote ")) << on.out;
    // The size comes from the example log4crc.xml, whose filesize element is searched for again
    // below.
    EXPECT_TRUE(contains(on.out, "Rotation           past 1000000 bytes, keeping 3 backups\n"));
    EXPECT_TRUE(contains(on.out, "Indentation        \"\\t\" per level\n"));
    EXPECT_TRUE(contains(on.out, "    type           stream, layout dated\n"));
    EXPECT_TRUE(contains(on.out, "    backups        none\n"));

    // A small filesize: every run past it rotates the file into tuxan1.bak, tuxan2.bak
    // (with --live; otherwise the installed files are left alone).
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string bigSize = "<filesize>1000000</filesize>";
    // If the example's filesize is ever changed, find returns npos and replace throws
    // std::out_of_range, so the test fails here and does not run with the wrong limit.
    logConfig.replace(logConfig.find(bigSize), bigSize.size(), "<filesize>100</filesize>");
    const fs::path root = machineWide(readFile(example("brelo.ini")), logConfig);
    // Only the effect on the files matters, so these results are dropped. With the run that
    // follows there are four in all, enough to fill the three backups that the configuration
    // keeps.
    for (int i = 0; i < 3; ++i)
        tuxan({"trace", "--live", "--root", root.string()});
    const Json document = tuxanJson({"trace", "--live", "--root", root.string()}, 0);
    EXPECT_TRUE(document["tracing"]["on"].get<bool>()) << document.dump(2);
    EXPECT_EQ(document["options"]["nbmaxfile"], 3);
    EXPECT_EQ(document["options"]["filesize"], 100);
    EXPECT_EQ(document["options"]["indentation"], "\t");
    ASSERT_EQ(document["files"].size(), 1u);
    const Json &file = document["files"][0];
    EXPECT_TRUE(file["tuxan"].get<bool>());
    EXPECT_TRUE(file["present"].get<bool>());
    EXPECT_EQ(file["type"], "stream");
    EXPECT_EQ(file["layout"], "dated");
    ASSERT_EQ(file["backups"].size(), 3u) << file.dump(2);
    // Backups are numbered from 1 but stored from index 0: entry 0 must be number 1 with a path
    // containing tuxan1.bak.
    for (int n = 1; n <= 3; ++n) {
        const Json &backup = file["backups"][n - 1];
        EXPECT_EQ(backup["number"], n);
        const std::string path = backup["path"];
        EXPECT_TRUE(contains(path, "tuxan" + std::to_string(n) + ".bak")) << path;
        // A file is rotated only once it has passed the limit, so each backup must be larger than
        // the 100 bytes set above.
        EXPECT_GT(backup["size"].get<long>(), 100);
    }
    // Looks at the disk as well, so the test does not rest on the tool's own report alone.
    EXPECT_TRUE(fs::exists(root / "Application Data" / "lumentarvio" / "brelo" / "tuxan3.bak"));
}

// Without --live, show, check and trace trace into a private copy: the
// installed trace files stay byte for byte as they were, wherever they are named.
TEST_F(ToolRun, TheInstalledTraceIsUntouched)
{
    const fs::path elsewhere = scratch / "logs";
    fs::create_directories(elsewhere);
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string named = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\\tuxan.log";
    const std::string absolute = (elsewhere / "other.log").string();
    // The 10 is the length of the text appender=" and the 6 on the next line that of name=". Both
    // places must receive the same path, because the category finds its appender by that name.
    logConfig.replace(logConfig.find("appender=\"" + named), 10 + named.size(), "appender=\"" + absolute);
    logConfig.replace(logConfig.find("name=\"" + named), 6 + named.size(), "name=\"" + absolute);
    const fs::path root = machineWide(readFile(example("brelo.ini")), logConfig);
    // The "\r\n" is deliberate: readFile is compared without the carriage return filter, so even a
    // change of line ends would be seen.
    writeFile(elsewhere / "other.log", "the modules' history\r\n");
    writeFile(elsewhere / "other1.bak", "older history\r\n");
    writeFile(scratch / "TUXAN", "a file named after the appender\n");

    for (const char *command : {"show", "check", "trace"}) {
        SCOPED_TRACE(command);
        const ToolOutput run = tuxan({command, "--root", root.string()});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(readFile(elsewhere / "other.log"), "the modules' history\r\n");
        EXPECT_EQ(readFile(elsewhere / "other1.bak"), "older history\r\n");
        // The two entries are other.log and other1.bak; a third would mean that a run had written
        // or rotated something beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2);
    }
    const ToolOutput check = tuxan({"check", "--root", root.string()});
    // An exact count for the example configuration, so it has to be updated when the example or
    // what the library traces changes.
    EXPECT_TRUE(contains(check.out, "\nOwn trace          1454 lines to ")) << check.out;
    EXPECT_TRUE(contains(check.out, "(a private copy, removed at exit; --live traces into the installed file)"));
    EXPECT_TRUE(toolTempIsEmpty());

    const ToolOutput live = tuxan({"check", "--live", "--root", root.string()});
    EXPECT_EQ(live.status, 0) << live.err;
    // The file held 22 bytes before this run, so a size above 1000 can only come from the trace
    // that was added.
    EXPECT_GT(readFile(elsewhere / "other.log").size(), 1000u) << "--live writes into the installed file";
}

TEST_F(ToolRun, TraceSaysWhenLinesGoToStandardError)
{
    // The parent directory is never created, so the appender's file cannot be opened.
    const std::string missing = (scratch / "no-such-directory" / "t.log").string();
    const fs::path root = machineWide(readFile(example("brelo.ini")),
                                      "<log4c><category name=\"TUXAN\" priority=\"debug\" appender=\"" + missing +
                                          "\"/><appender name=\"" + missing + "\" type=\"stream\"/></log4c>\n");
    // --live is needed to reach the configured path; without it the trace would go to a private
    // copy and the missing directory would not matter.
    const ToolOutput run = tuxan({"trace", "--live", "--root", root.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.out, "(its directory does not exist), so it writes its lines to standard error\n"))
        << run.out;
    EXPECT_TRUE(contains(run.err, "[Bri_LireVersion]")) << "the lines went to standard error: " << run.err;
}

TEST_F(ToolRun, TraceReportsAConfigurationTheLibraryRefuses)
{
    const fs::path root =
        machineWide(readFile(example("brelo.ini")),
                    "<log4c version=\"1.2.0\"><category name=\"TUXAN\" appender=\"x.log\"/></log4c>\n");
    // Status 0 although the trace configuration is refused: this command describes the state of
    // tracing, and the refusal is part of its answer.
    const Json document = tuxanJson({"trace", "--root", root.string()}, 0);
    EXPECT_FALSE(document["configurationFile"]["accepted"].get<bool>());
    EXPECT_EQ(document["configurationFile"]["problem"], "log4crc.xml has version \"1.2.0\", not \"1.2.1\"");
    EXPECT_FALSE(document["tracing"]["on"].get<bool>());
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
    // The file's single bytes C9 and D4 are Windows-1252 for "É" and "Ô"; the output must hold
    // their UTF-8 forms, C3 89 and C3 94.
    EXPECT_EQ(document["resources"][0]["name"], "D\xC3\x89P\xC3\x94T");
    ASSERT_EQ(document["warnings"].size(), 1u);
    EXPECT_EQ(
        document["warnings"][0].get<std::string>().rfind("the name D\xC3\x89P\xC3\x94T stands for two resources", 0),
        0u)
        << document["warnings"][0];

    const ToolOutput run = tuxan({"check", "--root", root.string()});
    EXPECT_EQ(run.status, 0) << "a warning does not refuse the configuration";
    EXPECT_TRUE(contains(run.err, "lumentarvio\\brelo\\brelo.ini:20: warning: the name D\xC3\x89P\xC3\x94T stands for "
                                  "two resources"))
        << run.err;
    EXPECT_EQ(tuxan({"check", "--strict", "--root", root.string()}).status, 1) << "--strict: a warning fails";

    // Bytes that an editor wrote as UTF-8 are shown as the modules receive them, with a warning.
    const fs::path utf8 = machineWide("[CONFIG]\nNbCanaux=1\n[Protocole1]\nNomLib=p.dll\n"
                                      "[Canal1]\nTcanal=1\nIndex=1\nProtocole=1\nNbPAD=1\n"
                                      "[Canal1.PAD1]\nPAD=1\nNbLAD=1\n"
                                      "[Canal1.PAD1.LAD1]\nLAD=1\nNomLAD=D\xC3\x89P\xC3\x94T\n");
    // This call reused the same root, so brelo.ini now holds the new text. Each UTF-8 byte is read
    // as a Windows-1252 character of its own: C3 89 becomes "Ã" and "‰", written as C3 83 and E2
    // 80 B0; C3 94 becomes "Ã" and a closing quotation mark, C3 83 and E2 80 9D.
    const Json shown = tuxanJson({"show", "--root", utf8.string()}, 0);
    EXPECT_EQ(shown["resources"][0]["name"], "D\xC3\x83\xE2\x80\xB0P\xC3\x83\xE2\x80\x9DT");
    const ToolOutput checked = tuxan({"check", "--root", utf8.string()});
    EXPECT_TRUE(contains(checked.err, "brelo.ini:15: warning: [Canal1.PAD1.LAD1] NomLAD=D\xC3\x83\xE2\x80\xB0P"))
        << checked.err;
}

std::string trace(const std::string &name) { return sourceDirectory() + "/tests/tools/traces/" + name; }

TEST_F(ToolRun, LogListsSummarisesAndWritesJson)
{
    const ToolOutput listing = tuxan({"log", trace("error.log")});
    ASSERT_EQ(listing.status, 0) << listing.err;
    // The whole listing is compared, column widths included. An ERROR line inside a call is
    // indented below it without a time, while one outside any call gets a row of its own.
    EXPECT_EQ(listing.out,
              "05/03/2024 14:07:09.120  1A2C:3F0      LitTableResources          6 ms  0x800F TUXAN_ERR_PAD\n"
              "    ERROR Numero de PAD invalide (config/initbri.cpp:124)\n"
              "05/03/2024 14:07:09.200  1A2C:3F0      ERROR Fichier log4crc.xml illisible (trace/startup.cpp:40)\n"
              "05/03/2024 14:07:09.300  1A2C:3F0      Bri_LireVersion            1 ms  0x4000 G_ERRPARAM\n");
    EXPECT_EQ(listing.err, "");

    // Run through the text helper because this form writes one JSON object per line, which would
    // not parse as one document. The process number is given in hexadecimal and in lower case, and
    // comes back as the number 0x2B3D, that is 11069.
    const ToolOutput json = tuxan({"log", "--json", "--pid", "2b3d", trace("interleaved.log")});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    const Json first = Json::parse(lines[0]);
    EXPECT_EQ(first["pid"], 0x2B3D);
    EXPECT_EQ(first["call"], "LitConfigSection");
    EXPECT_EQ(first["duration_ms"], 19);
    EXPECT_EQ(Json::parse(lines[1])["code_name"], "ERR_BAD_SIZE");

    // With --summary the output is a single document again, so the JSON helper fits.
    const Json summary = tuxanJson({"log", "--summary", trace("unfinished.log")}, 0);
    EXPECT_EQ(summary["exports"][0]["call"], "LitCheminExe");
    EXPECT_EQ(summary["exports"][0]["unfinished"], 1);
    EXPECT_EQ(summary["unmatched_exits"], 2);
    EXPECT_EQ(summary["processes"].size(), 2u);
}

TEST_F(ToolRun, LogReadsTheConfiguredTraceAndReportsTornLines)
{
    const fs::path log = scratch / "trace" / "tuxan.log";
    // Copied to the path that the configuration below names: no file is given on the command line,
    // so the tool has to find the trace through the root.
    writeFile(log, readFile(trace("torn.log")));
    const fs::path root =
        machineWide(readFile(example("brelo.ini")),
                    "<log4c version=\"1.2.1\"><category name=\"TUXAN\" appender=\"" + log.string() +
                        "\"/><appender name=\"" + log.string() + "\" type=\"stream\" layout=\"dated\"/></log4c>\n");
    const ToolOutput run = tuxan({"log", "--root", root.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).size(), 2u) << run.out;
    EXPECT_TRUE(contains(run.err, "tuxan.log:2: warning: not a line of the trace (torn or foreign), skipped"))
        << run.err;
    // Damaged lines are reported and skipped without failing the run: two calls are still listed,
    // and standard error holds exactly three lines.
    EXPECT_EQ(linesOf(run.err).size(), 3u) << run.err;
}

TEST_F(ToolRun, LogDrawsATimelineThatRenders)
{
    const fs::path picture = scratch / "calls.svg";
    const ToolOutput run = tuxan({"log", "--svg", picture.string(), trace("interleaved.log")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "calls.svg: 3 calls in 2 lanes")) << run.out;
    const std::string svg = readFile(picture);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
#ifdef TUXAN_RSVG_CONVERT
    // Built only when a converter is configured. Rendering the picture with another program shows
    // that the SVG is well formed, beyond its first characters.
    ProcessRequest request;
    request.program = TUXAN_RSVG_CONVERT;
    request.arguments = {"--format", "png", "--output", (scratch / "calls.png").string(), picture.string()};
    ProcessOutcome outcome;
    ASSERT_EQ(platform_run_process(request, outcome), 0);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    // A PNG file starts with the byte 0x89 followed by the letters "PNG", hence the three
    // characters from offset 1.
    EXPECT_EQ(readFile(scratch / "calls.png").substr(1, 3), "PNG");
#endif
}

TEST_F(ToolRun, LogRefusesBadUsage)
{
    // Each row needs at least two arguments, since arguments[1] labels its failures. They cover an
    // absent file, values that cannot be read as a process number or a time, two options that
    // exclude each other, and a trace for which --svg is refused.
    const std::vector<std::vector<std::string>> cases{
        {"log", (scratch / "none.log").string()},
        {"log", "--pid", "zz", trace("error.log")},
        {"log", "--since", "tomorrow", trace("error.log")},
        {"log", "--follow", "--summary", trace("error.log")},
        {"log", "--svg", (scratch / "basic.svg").string(), trace("basic.log")},
    };
    for (const std::vector<std::string> &arguments : cases) {
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 2) << arguments[1];
        // Only the presence of a message is required, so its wording can change without touching
        // this test.
        EXPECT_FALSE(run.err.empty()) << arguments[1];
    }
}

} // namespace
