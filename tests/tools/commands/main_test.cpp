// The command line: exit statuses, usage errors, and a library that is not TUXANW64.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/commands/tool_run.h"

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

// Runs the tool with many command lines and checks its exit status, standard output and standard
// error. A command line it cannot accept ends with 2, a library it cannot use with 3, and help or
// the version with 0. The fixture's tuxan() returns status, out and err of one run, and
// tuxanJson() gives the output as a parsed document. Tables of cases drive the status, usage and
// language tests, while the findings test runs the same lint in English and in French and compares
// the two.
TEST_F(ToolRun, ExitStatusesAndMessages)
{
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
        {{"lint", "--help"}, 0, "Examples:\n  tuxan lint --strict"},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &argument : c.arguments)
            joined += argument + " ";
        // The checks below do not stop the loop, so the joined arguments are what tells which row
        // failed.
        SCOPED_TRACE(joined);
        const ToolOutput run = tuxan(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // A substring is enough: several messages go on with a path that depends on the machine,
        // so the table stops just before it.
        EXPECT_TRUE(contains(c.status == 0 ? run.out : run.err, c.message)) << run.out << run.err;
    }
}

// Each error of usage ends by pointing at the help; help is a command too.
TEST_F(ToolRun, UsageErrorsPointAtTheHelp)
{
    const std::vector<std::vector<std::string>> usageErrors = {
        {}, {"-V"}, {"show", "--bogus"}, {"bogus"}, {"check", "--ini", ""}, {"lint", "--live", "x"}, {"help", "bogus"},
    };
    for (const std::vector<std::string> &arguments : usageErrors) {
        const ToolOutput run = tuxan(arguments);
        EXPECT_EQ(run.status, 2) << run.err;
        // The hint must be the very last text, newline included; anything printed after it fails
        // the test.
        EXPECT_TRUE(run.err.ends_with("; see 'tuxan --help'\n")) << run.err;
    }
    EXPECT_TRUE(contains(tuxan({"-V"}).err, "tuxan: unknown option -V (the versions: tuxan --version)"));

    const ToolOutput help = tuxan({"help"});
    EXPECT_EQ(help.status, 0);
    // The whole text is compared, so "help" and "--help" cannot drift apart; the same holds for
    // the help of check below.
    EXPECT_EQ(help.out, tuxan({"--help"}).out);
    const ToolOutput checkHelp = tuxan({"help", "check"});
    EXPECT_EQ(checkHelp.status, 0);
    EXPECT_EQ(checkHelp.out, tuxan({"check", "--help"}).out);
}

// With JSON asked for, a usage error still gives a document, which repeats the exit status of the
// process.
TEST_F(ToolRun, UsageErrorsAsJson)
{
    const Json document = tuxanJson({"check", "--ini", ""}, 2);
    EXPECT_EQ(document["exitStatus"], 2);
    // Compared whole: the JSON message has neither the "tuxan: " in front nor the pointer to the
    // help that the text form carries.
    EXPECT_EQ(document["error"], "--ini: empty value (give a path)");
    EXPECT_EQ(tuxanJson({"bogus"}, 2)["exitStatus"], 2);
}

// The language: --lang over LANGUAGE over the system's (LC_ALL on Linux, the
// interface language Wine derives from it on Windows); English where no
// catalogue answers. The French comes out in UTF-8, accents and all.
TEST_F(ToolRun, SpeaksTheLanguageAsked)
{
    // The letter after an escape matters: p ends \xA9 here, but a letter from a to f would be read
    // as part of the number, and the literal must then be split in two.
    const std::string french = "tuxan: --root : r\xC3\xA9pertoire introuvable : "; // répertoire
    const std::string english = "tuxan: --root: no such directory: ";
    // LANGUAGE is a list in order of preference. "de:fr_FR:en" gives French, as de has no
    // catalogue and fr_FR comes before en; "en:fr" stops at English; "de" alone falls back to
    // English.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> variables;
        const std::string &expected;
    } cases[] = {
        {{"--lang", "fr"}, {}, french},
        {{"--lang=fr"}, {}, french},
        {{}, {{"LANGUAGE", "fr"}}, french},
        {{}, {{"LANGUAGE", "de:fr_FR:en"}}, french},
#ifndef _WIN32 // on Windows the interface language, which Wine takes once from its start, not from the child's variables
        {{}, {{"LC_ALL", "fr_FR.UTF-8"}}, french},
#endif
        {{"--lang", "en"}, {{"LANGUAGE", "fr"}, {"LC_ALL", "fr_FR.UTF-8"}}, english},
        {{}, {{"LANGUAGE", "en:fr"}}, english},
        {{}, {{"LANGUAGE", "de"}}, english},
        {{}, {}, english},
    };
    for (const auto &c : cases) {
        // The language option goes before the command: {"--lang", "fr"} becomes --lang fr check
        // --root and the absent directory. That error is used because its wording differs between
        // the languages.
        std::vector<std::string> arguments = c.arguments;
        for (const char *word : {"check", "--root"})
            arguments.emplace_back(word);
        arguments.push_back(example("absent"));
        std::string joined;
        for (const std::string &argument : arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        const ToolOutput run = tuxan(arguments, c.variables);
        EXPECT_EQ(run.status, 2);
        // The message must open standard error, so a complaint about the locale printed before it
        // would fail here.
        EXPECT_TRUE(run.err.starts_with(c.expected)) << run.err;
    }
    const ToolOutput help = tuxan({"--lang", "fr", "lint", "--help"});
    EXPECT_TRUE(contains(help.out, "Options (avant ou apr\xC3\xA8s la commande) :")) << help.out;
    EXPECT_EQ(tuxan({"--lang", "de", "show"}).status, 2); // a language the tool does not speak
}

// The findings are the same in both languages: lines, kinds, codes, exit
// status, and the compilers' "FILE:LINE: warning:" that editors read.
TEST_F(ToolRun, FindingsAreTheSameInEveryLanguage)
{
    // A section name with a character Windows-1252 cannot show (U+2011).
    const std::string inexact = (scratch / "inexact.ini").string();
    // The byte order mark in front marks the file as UTF-8, so E2 80 91 is read as the one
    // character U+2011 and not as three characters of Windows-1252.
    writeFile(inexact, "\xEF\xBB\xBF" + readFile(example("brelo.ini")) + "\n[Z\xE2\x80\x91]\nk=1\n");
    const std::vector<std::string> files = {example("broken/typo-key.ini"), example("broken/missing-nbcanaux.ini"),
                                            example("broken/filesize-unit.xml"), example("absent.ini"), inexact};
    std::vector<std::string> arguments = {"lint"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const ToolOutput english = tuxan(arguments);
    // The status of the English text run is the one expected of both JSON runs too.
    const Json englishJson = tuxanJson(arguments, english.status);
    // Changes the list in place: the runs above are the English ones and those below the French,
    // so their order matters.
    arguments.insert(arguments.begin(), {"--lang", "fr"});
    const ToolOutput french = tuxan(arguments);
    const Json frenchJson = tuxanJson(arguments, english.status);
    EXPECT_EQ(french.status, english.status);
    // Cuts each line down to its part before the message. A line with no severity becomes an empty
    // string instead of being dropped, so the number and order of lines are compared as well.
    const auto heads = [](const std::string &text) {
        std::vector<std::string> found;
        for (const std::string &line : linesOf(text)) {
            // npos is the largest size_t, so min picks the severity that is present, or the first
            // if both are.
            const size_t severity = std::min(line.find(": warning: "), line.find(": error: "));
            // The +2 steps over the colon and space before the severity word, so the next colon
            // found is the one after it: "a.ini:3: warning: text" has severity 7 and is cut at 16,
            // giving "a.ini:3: warning".
            found.push_back(line.substr(0, severity == std::string::npos ? 0 : line.find(':', severity + 2)));
        }
        return found;
    };
    EXPECT_EQ(heads(french.err), heads(english.err));
    ASSERT_EQ(frenchJson["findings"].size(), englishJson["findings"].size());
    // Without findings the loop below would compare nothing and pass.
    ASSERT_FALSE(englishJson["findings"].empty());
    for (size_t i = 0; i < englishJson["findings"].size(); ++i) {
        // Only fields that do not depend on the language; a translated severity or kind would fail
        // here.
        for (const char *key :
             {"severity", "file", "line", "section", "key", "value", "kind", "code", "codeHex", "codeName"})
            EXPECT_EQ(frenchJson["findings"][i][key], englishJson["findings"][i][key]) << i << " " << key;
    }
    // The brelo.ini lint's own messages are in the language in force.
    for (const auto &[inEnglish, inFrench] : std::vector<std::pair<std::string, std::string>>{
             {"[Z-] holds U+2011, which Windows-1252 cannot show, and the modules receive",
              "[Z-] contient U+2011, que Windows-1252 ne sait pas repr\xC3\xA9senter, et les modules re\xC3\xA7oivent"},
             {": no module can read a name that holds it; write it with characters of Windows-1252",
              " : aucun module ne peut lire un nom qui en contient ; \xC3\xA9"
              "crivez-le avec des caract\xC3\xA8res de "
              "Windows-1252"}}) {
        EXPECT_TRUE(contains(english.err, inEnglish)) << english.err;
        EXPECT_TRUE(contains(french.err, inFrench)) << french.err;
        // Catches a message left in English, or printed in both languages.
        EXPECT_FALSE(contains(french.err, inEnglish)) << french.err;
    }
}

TEST_F(ToolRun, LibraryWithoutTheExportsIsNotTuxan)
{
    // A path that exists gets past "no library at", the answer for absent.dll, and fails at
    // loading, as brelo.ini does when given as a library.
    const ToolOutput run = tuxan({"check", "--lib", TUXAN_TOOL_PATH});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(contains(run.err, "tuxan: cannot load ")) << run.err;
}

} // namespace
