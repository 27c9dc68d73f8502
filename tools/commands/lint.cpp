// tuxan lint: brelo.ini and log4crc.xml files read by the rules the library
// reads them with, without loading the library.
#include <iostream>

#include "tools/commands/command.h"
#include "tools/commands/library_run.h"
#include "tools/findings.h"
#include "tools/messages.h"
#include "tools/lint_logconfig.h"
#include "tools/lint_profile.h"
#include "tools/sarif.h"
#include "tools/text.h"
#include "tools/files.h"
#include "tools/advice.h"
#include "tools/edits.h"
#include "platform/host/files.h"

namespace {

// Enough of a file to tell log4crc.xml (its first non-blank is '<') from brelo.ini.
constexpr size_t kKindBytes = 4096;

// A file linted, and for a brelo.ini its bytes and what its proofs need.
struct LintedFile {
    // The findings and the later faults of the last reading, kept together because
    // applyProvedFixes takes them as one. For a log4crc.xml just the findings are filled in.
    Linted linted;
    // True only for a brelo.ini read whole within kProfileReadLimit. runLint applies --fix and
    // --diff on this condition alone, so a log4crc.xml or a file past the limit is reported but
    // never edited.
    bool profile = false;
    // The exact text the findings were made from. The edits are worked out on it, so it must
    // change together with `linted`, as fixFile does.
    std::string bytes;
};

// The callback that applyProvedFixes is given: it reads an edited copy held in memory, so a fix
// can be judged before anything reaches the disk.
Linted relinted(const std::string &bytes, const std::string &shown)
{
    // FixProofs::left is passed here alone; the readings in lintFile and fixFile, whose findings
    // are reported or fixed, use the default.
    ProfileReading again = readProfile(bytes, shown, FixProofs::left);
    return {std::move(again.findings), std::move(again.laterFaults)};
}

// Reads the first bytes to choose the rules, then hands a log4crc.xml over by its path, or reads a
// brelo.ini from its start again, up to the larger limit. Each way out leaves something to report
// in `linted`, and the bytes count only when `profile` is set.
LintedFile lintFile(const std::string &path, const std::string &shown, LintMachine machine)
{
    // Told apart by their first bytes: a file is never read whole to learn its kind.
    LintedFile result;
    std::string start;
    // Only `unreadable` ends the work here. A file longer than kKindBytes is the ordinary case, so
    // tooLarge must not be taken for a failure.
    if (readToolFile(path, kKindBytes, start) == FileRead::unreadable) {
        result.linted.findings = {unreadableFile(shown, windows1252(tr("cannot be read")))};
        return result;
    }
    // `profile` stays false on this path, which is what keeps the fixes away from a log4crc.xml.
    if (looksLikeLogConfig(path, start)) {
        result.linted.findings = lintLogConfig(path, shown, machine);
        return result;
    }
    switch (readToolFile(path, kProfileReadLimit, result.bytes)) {
    case FileRead::ok: {
        ProfileReading reading = readProfile(result.bytes, shown);
        result.linted = {std::move(reading.findings), std::move(reading.laterFaults)};
        result.profile = true;
        return result;
    }
    // Past the limit, lintProfilePath gives the single finding that states the size. `profile`
    // stays false, so no fix is tried on a text that was not read whole.
    case FileRead::tooLarge:
        if (std::optional<Findings> findings = lintProfilePath(path, shown))
            result.linted.findings = std::move(*findings);
        return result;
    case FileRead::unreadable:
        break;
    }
    // Reached when the first bytes could be read but the second reading failed, for instance
    // because the file was removed in between.
    result.linted.findings = {unreadableFile(shown, windows1252(tr("cannot be read")))};
    return result;
}

// --diff and --fix name each other in `excludes`, so runLint can test them one after the other
// without a case for both.
const OptionSpec kLintOptions[] = {
    {.name = "FILE",
     .value = nullptr,
     .summary = N_("brelo.ini or log4crc.xml files"),
     .help = nullptr,
     .manual = nullptr,
     .completion = Completion::file,
     .flags = kOptionRepeatable | kOptionRequired,
     .target = [](Options &options) -> OptionTarget { return &options.files; }},
    {.name = "--diff",
     .value = nullptr,
     .summary = N_("Print the proved fixes as a unified diff on standard output"),
     .help = nullptr,
     .manual = verbatim("Prints the fixes the lint proved, as a unified diff that *patch -p1* and *git apply* take; "
                        "the files are not changed."),
     .excludes = "--fix",
     .target = [](Options &options) -> OptionTarget { return &options.lintDiff; }},
    {.name = "--fix",
     .value = nullptr,
     .summary = N_("Write the proved fixes into each FILE, and say what changed"),
     .help = nullptr,
     .manual = verbatim("Writes the fixes the lint proved into each _FILE_ (a new file beside it takes its place, "
                        "its mode kept; every byte outside the lines edited kept), says on standard output what it "
                        "changed, then reports what is left."),
     .excludes = "--diff",
     .target = [](Options &options) -> OptionTarget { return &options.lintFix; }},
    {.name = "--here",
     .value = nullptr,
     .summary = N_("Judge log4crc.xml for this machine (its variables and directories)"),
     .help = nullptr,
     .manual = verbatim("Judges a _log4crc.xml_ for this machine: its environment variables and its directories. "
                        "Without it, the file is judged for the Windows machine it is installed on: the variables "
                        "Windows defines are known, and directories are not looked for."),
     .target = [](Options &options) -> OptionTarget { return &options.here; }},
};

// Writes the proved fixes of `file` into it: what changed, or why nothing was.
void fixFile(const std::string &path, LintedFile &file, std::ostream &said)
{
    // The path goes into the new findings as the shown name, so they compare with the first ones
    // under the same name.
    const Relint relint = [&](const std::string &bytes) { return relinted(bytes, path); };
    // No value means there is nothing to write: the file is left alone and nothing is said.
    const std::optional<AppliedFixes> applied = applyProvedFixes(file.bytes, file.linted, relint);
    if (!applied)
        return;
    std::string error;
    // The file is replaced before a single "fixed" line is printed, so that no change is announced
    // that did not reach the disk. On failure `file` keeps its old bytes and findings, and runLint
    // reports those.
    if (!platform_replace_file(path, applied->edited.bytes, error)) {
        said << say("{1}: error: not fixed: {2}", {hostText(path), hostText(error)}) << '\n';
        return;
    }
    // The mended findings are held by pointer, so they are printed before `file.linted` is given
    // its new value below. Keep this order.
    for (const Finding *finding : applied->mended)
        said << hostText(path) << ':' << finding->line << ": fixed: " << toUtf8(finding->fixes.front().words) << '\n';
    file.bytes = applied->edited.bytes;
    // Read again with the proofs, so that the report holds what is left, with the line numbers of
    // the new text.
    ProfileReading reading = readProfile(file.bytes, path);
    file.linted = {std::move(reading.findings), std::move(reading.laterFaults)};
}

// Every file that can be read is linted; one that cannot is reported among
// the findings, and makes the status that of a missing file.
int runLint(const Options &options)
{
    // Gathered over all the files and printed after the loop, so the "fixed" lines and the diffs
    // come out before the report.
    Findings findings;
    bool missing = false;
    const LintMachine machine = options.here ? LintMachine::here : LintMachine::installed;
    for (const std::string &file : options.files) {
        // A path that fails this check gets a finding of its own kind and the loop goes on: one
        // bad name does not hide what is wrong in the other files.
        if (const std::optional<std::string> problem = fileProblem(file)) {
            Finding finding = unreadableFile(file, *problem);
            finding.kind = "missing-file";
            findings.push_back(std::move(finding));
            missing = true;
            continue;
        }
        if (std::optional<Finding> untrusted = untrustedFile(file, file))
            findings.push_back(std::move(*untrusted));
        LintedFile linted = lintFile(file, file, machine);
        if (linted.profile && options.lintFix) {
            fixFile(file, linted, std::cout);
        } else if (linted.profile && options.lintDiff) {
            const Relint relint = [&](const std::string &bytes) { return relinted(bytes, file); };
            if (const std::optional<AppliedFixes> applied = applyProvedFixes(linted.bytes, linted.linted, relint)) {
                // The file's own line ends, byte for byte.
                std::cout.flush();
                // The flush above comes first, so that text already buffered leaves before the
                // stream changes mode. In text mode Windows would turn each line feed into two
                // bytes, and the diff would no longer match the file.
                platform_binary_standard_output();
                std::cout << unifiedDiff(file, linted.bytes, applied->edited);
            }
        }
        // After --fix these are the findings left over; after --diff they are all of them, since
        // the file itself has not changed.
        findings.insert(findings.end(), linted.linted.findings.begin(), linted.linted.findings.end());
    }
    // Tested before --json, so SARIF wins when both are set.
    if (options.sarif) {
        std::cout << jsonText(sarifLog(findings)) << '\n';
    } else if (options.json) {
        // "files" lists the names as given on the command line, those that could not be read
        // included.
        Json document;
        Json files = Json::array();
        for (const std::string &file : options.files)
            files.push_back(hostText(file));
        document["files"] = files;
        document["findings"] = findingsJson(findings);
        std::cout << jsonText(document) << '\n';
    } else {
        // Standard error keeps the report apart from the diff or the "fixed" lines on standard
        // output, so the diff can be piped into patch.
        printFindings(std::cerr, findings, colourOnStandardError(options));
    }
    // A missing file outranks the findings: with one missing FILE and one holding an error the
    // status is kExitUsage, not kExitRefused. Otherwise a lone warning gives kExitOk, or
    // kExitRefused with --strict.
    return missing ? kExitUsage : findingsStatus(findings, options.strict);
}

} // namespace

// `needs` is 0: lint works on the files it is given and asks for neither an installed
// configuration nor the library.
const Command kLintCommand = {
    .name = "lint",
    .summary = N_("Lints brelo.ini and log4crc.xml files not yet installed"),
    .description =
        N_("Reads each FILE (brelo.ini or log4crc.xml, told apart by their content) by the rules the\n"
        "library reads it with, without loading the library, and reports each mistake on standard\n"
        "error as FILE:LINE: warning: TEXT (error: for what the library refuses).\n"
        "A fix is offered only where it is proved: applied to a copy, which the library's walk then\n"
        "reads without that finding and without a new one. --diff prints the proved fixes as a\n"
        "unified diff, --fix writes them into each FILE.\n"
        "A log4crc.xml is judged for the Windows machine it is installed on; --here, for this one.\n"
        "A FILE that cannot be read is reported with the others, and the exit status is then 2.\n"
        "Exit status: 0 no error, 1 an error (or a warning with --strict), 2 bad usage."),
    .examples = verbatim("tuxan lint --strict new/brelo.ini new/log4crc.xml\n"
                         "tuxan lint --diff new/brelo.ini | patch -p1\n"
                         "tuxan lint --fix new/brelo.ini\n"
                         "tuxan lint --sarif $(git ls-files '*brelo.ini' '*log4crc.xml') > tuxan.sarif"),
    .manual = verbatim("Lints files not yet installed, without the library: each _brelo.ini_ or\n"
                       "_log4crc.xml_ (told apart by their content) is read by the rules the library reads\n"
                       "it with. A file that cannot be read is reported with the others. A fix is offered\n"
                       "only where it is proved on a copy of the file."),
    .needs = 0,
    .options = kLintOptions,
    .run = runLint};
