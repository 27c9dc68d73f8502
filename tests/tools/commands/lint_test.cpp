// tuxan lint: each broken example gives the key and line of its mistake.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/processes.h"
#include "tests/common/files.h"
#include "tests/common/hostile.h"
#include "tests/tools/commands/tool_run.h"
#include "tools/client.h"
#include "tools/edits.h"
#include "platform/host/environment.h"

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
using tuxantest::SavedAs;
using tuxantest::withByteOrderMark;

namespace {

// Each broken example as the lint reports it: its first finding's line, key and severity.
struct LintedExample {
    // The name is relative to examples/broken; the test puts "broken/" in front before it asks
    // example() for the path.
    const char *file;
    int line;
    const char *key;
    // The severity also settles the exit status of a text run on that file alone: "error" gives 1
    // and "warning" gives 0.
    const char *severity;
};

const LintedExample kLintedExamples[] = {
    {"missing-nbcanaux.ini", 7, "NbCanaux", "error"},  {"missing-protocole.ini", 24, "Protocole", "error"},
    {"missing-nomlib.ini", 28, "NomLib", "error"},     {"missing-index.ini", 10, "Index", "error"},
    {"name-too-long.ini", 27, "NomLAD", "error"},      {"alias-too-long.ini", 26, "NomAlias2", "error"},
    {"same-name-two-lads.ini", 39, "NomLAD", "error"}, {"pad-out-of-range.ini", 26, "PAD", "error"},
    {"lad-missing.ini", 25, "LAD", "error"},           {"nblad-too-large.ini", 18, "NbLAD", "error"},
    {"typo-key.ini", 6, "NbRetyNP", "warning"},        {"comment-in-value.ini", 8, "NomLib", "warning"},
    {"filesize-unit.xml", 6, "filesize", "warning"},   {"number-cut.ini", 15, "Tconnexion", "warning"},
    {"index-not-a-number.ini", 12, "Index", "warning"}, {"same-address.ini", 27, "NomLAD", "warning"},
    {"header-bracket.ini", 17, "PAD", "error"},        {"comment-after-header.ini", 17, "PAD", "error"},
    {"nul-byte.ini", 17, "PAD", "error"},              {"value-continued.ini", 9, "NomLib", "warning"},
    {"slip-after-refusal.ini", 19, "LAD", "error"},
};

// The examples are linted twice: all in one JSON run, where findings must be told apart by file,
// then one by one as text, where each file's own exit status shows.
TEST_F(ToolRun, EachBrokenExampleGivesTheKeyAndLineOfItsMistake)
{
    // This compares counts and not names. std::distance walks the directory from its first entry
    // to the default-constructed end iterator; its result is signed, hence the cast of std::size.
    EXPECT_EQ(std::distance(fs::directory_iterator(sourceDirectory() + "/examples/broken"), fs::directory_iterator()),
              static_cast<long>(std::size(kLintedExamples)))
        << "every broken example has its row";
    // The paths stay in the order of the table, so files[i] belongs to kLintedExamples[i]. The
    // same strings are passed to the tool and compared with the "file" field and the start of the
    // text output.
    std::vector<std::string> files;
    for (const LintedExample &linted : kLintedExamples)
        files.push_back(example(std::string("broken/") + linted.file));
    std::vector<std::string> arguments = {"lint"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const Json document = tuxanJson(arguments, 1);
    for (size_t i = 0; i < std::size(kLintedExamples); ++i) {
        const LintedExample &linted = kLintedExamples[i];
        SCOPED_TRACE(linted.file);
        // Findings after the first one for a file are not compared, so an example may give more
        // than its row says.
        const auto first = std::find_if(document["findings"].begin(), document["findings"].end(),
                                        [&](const Json &finding) { return finding["file"] == files[i]; });
        // This must be an ASSERT: the lines below dereference the iterator, which is undefined at
        // the end of the array.
        ASSERT_NE(first, document["findings"].end()) << document.dump(2);
        EXPECT_EQ((*first)["line"], linted.line) << first->dump();
        EXPECT_EQ((*first)["key"], linted.key);
        EXPECT_EQ((*first)["severity"], linted.severity);
        // Run alone, a file's status is not hidden by the others: typo-key.ini must give 0,
        // although the JSON run that included it gave 1.
        const ToolOutput text = tuxan({"lint", files[i]});
        EXPECT_EQ(text.status, std::string_view(linted.severity) == "error" ? 1 : 0);
        // rfind with position 0 can match only at the start, so the output must begin with, for
        // example, the path and then ":6: warning: ".
        EXPECT_EQ(text.err.rfind(files[i] + ":" + std::to_string(linted.line) + ": " + linted.severity + ": ", 0), 0u)
            << text.err;
    }
}

// A file that cannot be read does not stop the others; the document stays valid
// JSON when a file name is not UTF-8.
TEST_F(ToolRun, LintGoesOnPastAMissingFileAndItsJsonStaysValid)
{
    // This file is never created, and it is passed first: a tool that stopped at its first failure
    // would not reach the typo after it.
    const std::string missing = (scratch / "missing.ini").string();
    const std::string good = example("brelo.ini");
    const std::string typo = example("broken/typo-key.ini");
    const ToolOutput text = tuxan({"lint", missing, typo, good});
    // The typo gives a warning, which alone would leave the status at 0; the missing file raises
    // it to 2.
    EXPECT_EQ(text.status, 2) << text.err;
    EXPECT_TRUE(contains(text.err, missing + ": error: no such file")) << text.err;
    EXPECT_TRUE(contains(text.err, typo + ":6: warning: ")) << "the file after it is linted: " << text.err;

    // The byte E9 followed by a dot is not valid UTF-8, so the name cannot be copied into JSON as
    // it stands.
    const std::string notUtf8 = (scratch / "caf\xE9.ini").string();
    const Json document = tuxanJson({"lint", notUtf8, good}, 2);
    // The good file adds no finding, so the one finding is that of the missing file.
    ASSERT_EQ(document["findings"].size(), 1u) << document.dump(2);
    EXPECT_EQ(document["findings"][0]["kind"], "missing-file");
    // What stands in for the bad byte is left open; the name just has to be a JSON string.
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
    // The escape sequence sets bold magenta and the second one resets it. The colour covers the
    // severity word with its colon.
    const std::string coloured = "\x1B[1;35mwarning:\x1B[0m";
    // The bare start of an escape sequence is searched for, so any colour would fail here, not
    // just the one above.
    EXPECT_FALSE(contains(tuxan({"lint", typo}).err, "\x1B[")) << "standard error is a pipe here";
    EXPECT_TRUE(contains(tuxan({"--color=always", "lint", typo}).err, coloured));
    EXPECT_FALSE(contains(tuxan({"--color=never", "lint", typo}).err, "\x1B["));
    EXPECT_EQ(tuxan({"--color=sometimes", "lint", typo}).status, 2);
    // On a terminal (script gives the program one).
    if (std::string_view(TUXAN_SCRIPT_PROGRAM).empty())
        GTEST_SKIP() << "no program here gives the tool a terminal (script)";
    // script runs the command on a terminal of its own and copies what appears there to its
    // standard output. The tool's findings, written to standard error, are therefore looked for in
    // standardOutput.
    const auto onTerminal = [&](std::vector<std::pair<std::string, std::string>> variables) {
        ProcessRequest request;
        request.program = TUXAN_SCRIPT_PROGRAM;
        request.arguments = {"-qec", std::string(TUXAN_TOOL_PATH) + " lint " + typo, "/dev/null"};
        request.setVariables = std::move(variables);
        ProcessOutcome outcome;
        // An ASSERT would not compile here, since it returns no value and the lambda returns a
        // string.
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
    // 16u << 20 is 16,777,216 bytes, and one more makes the smallest file that is "larger than 16
    // MiB".
    fs::resize_file(ini, (16u << 20) + 1);
    const fs::path xml = scratch / "huge.xml";
    writeFile(xml, "<?xml version=\"1.0\"?>\n<log4c>\n");
    // The shift is done in 64 bits because 4 GiB is 2 to the power 32: kept in 32 bits, the size
    // would be 0 and would pass as small.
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
        // The whole of standard error is compared, so the refusal must be the single finding, with
        // none from the first lines of the file.
        EXPECT_EQ(run.err, c.file.string() + ": error: " + c.message + "\n");
    }
    // To lint, the size is a finding about the file, with status 1; to check and show it is an
    // input they cannot use, with status 2.
    const ToolOutput check = tuxan({"check", "--ini", ini.string()});
    EXPECT_EQ(check.status, 2);
    EXPECT_TRUE(contains(check.err, ini.string() + " is larger than 16 MiB: not read")) << check.err;
    const ToolOutput traced = tuxan({"show", "--ini", example("brelo.ini"), "--log-config", xml.string()});
    EXPECT_EQ(traced.status, 2);
    EXPECT_TRUE(contains(traced.err, xml.string() + " is larger than 16 MiB: the library refuses it")) << traced.err;
    EXPECT_TRUE(toolTempIsEmpty());
}

// The code the library's exports give for a brelo.ini of `bytes`: the
// library loaded in this process, as a module loads it, from `root`, then
// unloaded.
uint16_t exportsCode(const fs::path &root, const std::string &bytes)
{
    fs::create_directories(root / "lumentarvio" / "brelo");
    writeFile(root / "lumentarvio" / "brelo" / "brelo.ini", bytes);
    EXPECT_EQ(platform_set_variable("ALLUSERSPROFILE", root.string().c_str()), 0);
    std::string error;
    const std::unique_ptr<TuxanLibrary> library = TuxanLibrary::open(TUXAN_LIBRARY, error);
    EXPECT_TRUE(library) << error;
    return library ? readConfiguration(library->exports()).code : 0xFFFF;
}

// A finding's identity across two lints: what it is about, not its line.
std::string identity(const Json &finding)
{
    const auto text = [](const Json &value) { return value.is_null() ? std::string() : value.get<std::string>(); };
    return text(finding["kind"]) + "|" + text(finding["section"]) + "|" + text(finding["key"]);
}

std::vector<Edit> editsOf(const Json &fix)
{
    std::vector<Edit> edits;
    for (const Json &edit : fix["edits"]) {
        const std::string kind = edit["kind"];
        Edit one;
        one.kind = kind == "replace"       ? Edit::Kind::replace
                   : kind == "insertAfter" ? Edit::Kind::insertAfter
                   : kind == "remove"      ? Edit::Kind::remove
                                           : Edit::Kind::join;
        one.line = edit["line"];
        one.from = edit.value("from", "");
        one.to = edit.value("to", "");
        edits.push_back(one);
    }
    return edits;
}

// Every fix the lint prints, applied alone to a copy, mends its finding: the
// lint of the copy no longer has it and has nothing new, and the library's
// exports on the copy answer as the fix said: no new refusal, and a refusal
// mended gives the code of the fault the file then stops at, or none.
TEST_F(ToolRun, EveryPrintedFixMendsItsFindingAsTheExportsShow)
{
    std::vector<std::string> files;
    for (const LintedExample &linted : kLintedExamples)
        if (std::string_view(linted.file).ends_with(".ini"))
            files.push_back(example(std::string("broken/") + linted.file));
    // Slips the examples do not show: after a refusal, and beside another.
    const std::string small = readFile(example("broken/typo-key.ini"));
    const auto variant = [&](const std::string &name, const std::string &from, const std::string &to) {
        std::string text = small;
        text.replace(text.find(from), from.size(), to);
        const fs::path path = scratch / name;
        writeFile(path, text);
        files.push_back(path.string());
    };
    variant("alias-slip.ini", "NomLAD=PRESSE", "NomLAD=PRESSE\nNbAlias=2\nNomAlias1=P1\nNomAlas2=P2");
    variant("lad-slip.ini", "[Canal1.PAD1.LAD1]", "[Canal1.PAD1.LD1]");
    variant("protocol-slip.ini", "[Protocole1]", "[Protocole2]");
    variant("count-past.ini", "NbLAD=1", "NbLAD=1\n[Canal1.PAD1.LAD2]\nLAD=2\nNomLAD=PESAGE");
    // The findings of every file from one run of the tool, by file.
    const auto lintAll = [&](const std::vector<std::string> &paths) {
        std::vector<std::string> arguments = {"--json", "lint"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        const Json document = Json::parse(tuxan(arguments).out);
        std::map<std::string, std::vector<Json>> byFile;
        for (const Json &finding : document["findings"])
            byFile[finding["file"].get<std::string>()].push_back(finding);
        return byFile;
    };
    struct Fixed {
        std::string original;
        Json finding;
        std::string copy;
    };
    std::map<std::string, std::vector<Json>> before = lintAll(files);
    std::vector<Fixed> fixed;
    std::vector<std::string> copies;
    for (const std::string &file : files) {
        for (const Json &finding : before[file]) {
            if (finding["fix"].is_null())
                continue;
            const std::optional<EditedBytes> edited = applyEdits(readFile(file), editsOf(finding["fix"]));
            ASSERT_TRUE(edited.has_value()) << finding.dump();
            const fs::path copy = scratch / ("fixed" + std::to_string(fixed.size()) + ".ini");
            writeFile(copy, edited->bytes);
            fixed.push_back({file, finding, copy.string()});
            copies.push_back(copy.string());
        }
    }
    std::map<std::string, std::vector<Json>> after = lintAll(copies);
    std::set<std::string> proved;
    for (const Fixed &fix : fixed) {
        SCOPED_TRACE(fix.original + ": " + fix.finding["message"].get<std::string>());
        std::map<std::string, int> counts, left;
        for (const Json &finding : before[fix.original])
            ++counts[identity(finding)];
        int refusalCode = 0;
        for (const Json &other : after[fix.copy]) {
            ++left[identity(other)];
            if (other["severity"] == "error")
                refusalCode = other["code"];
        }
        EXPECT_LT(left[identity(fix.finding)], counts[identity(fix.finding)]) << "the finding is gone";
        for (const auto &[id, count] : left) {
            if (count > counts[id] && !fix.finding["fix"]["next"].is_null() && id.rfind("refused|", 0) == 0)
                continue; // the fault the file then stops at
            EXPECT_LE(count, counts[id]) << id << " is new";
        }
        const uint16_t code = exportsCode(scratch / "modules", readFile(fix.copy));
        if (fix.finding["severity"] == "error") {
            EXPECT_EQ(code, refusalCode) << "the exports stop where the lint says";
            EXPECT_EQ(refusalCode != 0, !fix.finding["fix"]["next"].is_null());
        } else {
            EXPECT_EQ(code, exportsCode(scratch / "modules", readFile(fix.original)))
                << "a warning's fix brings no refusal";
        }
        proved.insert(fs::path(fix.original).filename().string());
    }
    for (const char *name : {"typo-key.ini", "comment-in-value.ini", "nblad-too-large.ini", "missing-nbcanaux.ini",
                             "name-too-long.ini", "alias-too-long.ini", "number-cut.ini", "header-bracket.ini",
                             "comment-after-header.ini", "nul-byte.ini", "value-continued.ini",
                             "slip-after-refusal.ini", "alias-slip.ini", "lad-slip.ini", "protocol-slip.ini",
                             "count-past.ini"})
        EXPECT_TRUE(proved.count(name)) << name << " has a proved fix";
}

// --diff through patch (and git apply) and --fix give the same bytes, and
// every byte outside the edited line is kept, whatever the file's encoding
// and line ends.
TEST_F(ToolRun, DiffAndFixGiveTheSameBytesInEveryEncoding)
{
    const std::string text = "; r\xC3\xA9seau de l'atelier\n\n[CONFIG]\nNbCanaux=1\nNbRetyNP=3\n\n[Protocole1]\n"
                             "NomLib=p.dll\n[Canal1]\nTcanal=1\nIndex=1\nProtocole=1\nNbPAD=1\n[Canal1.PAD1]\n"
                             "PAD=1\nNbLAD=1\n[Canal1.PAD1.LAD1]\nLAD=1\nNomLAD=QUAI"; // no line end after the last
    const auto ends = [](std::string lines, const char *end) {
        std::string out;
        for (char c : lines)
            out += c == '\n' ? std::string(end) : std::string(1, c);
        return out;
    };
    // The one letter of the text as Windows-1252 writes it.
    const auto latin = [](const std::string &utf8) {
        const size_t at = utf8.find("\xC3\xA9");
        std::string out = utf8.substr(0, at);
        out += '\xE9';
        out.append(utf8, at + 2);
        return out;
    };
    struct Case {
        const char *what;
        std::function<std::string(const std::string &)> save; // UTF-8 text with LF to the file's bytes
    } cases[] = {
        {"LF, Windows-1252", [&](const std::string &t) { return latin(t); }},
        {"CR LF, Windows-1252", [&](const std::string &t) { return latin(ends(t, "\r\n")); }},
        {"CR alone, Windows-1252", [&](const std::string &t) { return latin(ends(t, "\r")); }},
        {"UTF-8 with its mark", [&](const std::string &t) { return withByteOrderMark(ends(t, "\r\n"), SavedAs::utf8); }},
        {"UTF-16LE", [&](const std::string &t) { return withByteOrderMark(ends(t, "\r\n"), SavedAs::utf16le); }},
        {"UTF-16BE, LF", [&](const std::string &t) { return withByteOrderMark(t, SavedAs::utf16be); }},
    };
    std::string fixedText = text;
    fixedText.replace(fixedText.find("NbRetyNP"), 8, "NbRetryNP");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = scratch / "brelo.ini";
        writeFile(file, c.save(text));
        // As printed, carriage returns and all.
        ProcessRequest lint;
        lint.program = TUXAN_TOOL_PATH;
        lint.arguments = {"lint", "--diff", "brelo.ini"};
        lint.workingDirectory = scratch.string();
        ProcessOutcome diff;
        ASSERT_EQ(platform_run_process(lint, diff), 0);
        EXPECT_EQ(diff.exitStatus, 0) << diff.standardError;
        EXPECT_TRUE(contains(diff.standardOutput, "--- a/brelo.ini\n+++ b/brelo.ini\n")) << diff.standardOutput;
        EXPECT_EQ(readFile(file), c.save(text)) << "--diff changes nothing";
        const ToolOutput fix = tuxan({"lint", "--fix", "brelo.ini"}, {}, scratch.string());
        EXPECT_EQ(fix.status, 0) << fix.err;
        EXPECT_EQ(fix.out, "brelo.ini:5: fixed: rename it NbRetryNP\n");
        EXPECT_EQ(fix.err, "") << "nothing is left";
        EXPECT_EQ(readFile(file), c.save(fixedText)) << "only the edited line changed";
        for (const char *program : {TUXAN_PATCH_PROGRAM, TUXAN_GIT_PROGRAM}) {
            if (std::string_view(program).empty())
                continue;
            writeFile(file, c.save(text));
            writeFile(scratch / "change.diff", diff.standardOutput);
            ProcessRequest request;
            request.program = program;
            request.arguments = std::string_view(program).ends_with("git")
                                    ? std::vector<std::string>{"apply", "change.diff"}
                                    : std::vector<std::string>{"-s", "-p1", "-i", "change.diff"};
            request.workingDirectory = scratch.string();
            ProcessOutcome outcome;
            ASSERT_EQ(platform_run_process(request, outcome), 0);
            EXPECT_EQ(outcome.exitStatus, 0) << program << ": " << outcome.standardOutput << outcome.standardError;
            EXPECT_EQ(readFile(file), c.save(fixedText)) << program;
        }
    }
#ifndef _WIN32
    // The mode is kept.
    writeFile(scratch / "brelo.ini", text);
    fs::permissions(scratch / "brelo.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(tuxan({"lint", "--fix", "brelo.ini"}, {}, scratch.string()).status, 0);
    EXPECT_EQ(fs::status(scratch / "brelo.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    fs::remove(scratch / "change.diff");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 2)
        << "no file left beside brelo.ini (and the tool's temporary directory)";
}

// A fix never proved is never written: --fix leaves such a file as it was.
TEST_F(ToolRun, FixWritesNothingWhereNoFixIsProved)
{
    const fs::path file = scratch / "brelo.ini";
    const std::string text = readFile(example("broken/pad-out-of-range.ini"));
    writeFile(file, text);
    const ToolOutput fix = tuxan({"lint", "--fix", file.string()});
    EXPECT_EQ(fix.status, 1);
    EXPECT_EQ(fix.out, "");
    EXPECT_TRUE(contains(fix.err, "PAD=300: the PAD number must be 0 to 255\n")) << fix.err;
    EXPECT_EQ(readFile(file), text);
    EXPECT_EQ(tuxan({"lint", "--diff", file.string()}).out, "");
}

// The bundled files are right for the machine they are installed on,
// whatever this machine's environment; --here judges for this one.
TEST_F(ToolRun, TheBundledFilesLintSilentlyForTheirMachine)
{
    for (const auto &variables : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {}, {{"ALLUSERSPROFILE", ""}}, {{"ALLUSERSPROFILE", "/nowhere"}}}) {
        const ToolOutput run = tuxan({"--strict", "lint", example("brelo.ini"), example("log4crc.xml")}, variables);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err + run.out, "");
    }
#ifndef _WIN32
    const ToolOutput here = tuxan({"--strict", "lint", "--here", example("log4crc.xml")}, {{"ALLUSERSPROFILE", ""}});
    EXPECT_EQ(here.status, 1);
    EXPECT_TRUE(contains(here.err, "log4crc.xml:23: warning: %ALLUSERSPROFILE% is set but empty on this machine"))
        << here.err;
    EXPECT_FALSE(contains(here.err, "did you mean ALLUSERSPROFILE")) << here.err;
#endif
}

} // namespace
