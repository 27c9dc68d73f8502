// tuxan lint: brelo.ini and log4crc.xml files read by the rules the library
// reads them with, without loading the library.
#include <iostream>

#include "tools/commands/command.h"
#include "tools/commands/library_run.h"
#include "tools/findings.h"
#include "tools/lint_logconfig.h"
#include "tools/lint_profile.h"
#include "tools/text.h"
#include "tools/files.h"

namespace {

// Enough of a file to tell log4crc.xml (its first non-blank is '<') from brelo.ini.
constexpr size_t kKindBytes = 4096;

Findings lintFile(const std::string &path, const std::string &shown)
{
    // Told apart by their first bytes: a file is never read whole to learn its kind.
    std::string start;
    if (readToolFile(path, kKindBytes, start) == FileRead::unreadable)
        return {unreadableFile(shown, "cannot be read")};
    if (looksLikeLogConfig(path, start))
        return lintLogConfig(path, shown);
    if (std::optional<Findings> findings = lintProfilePath(path, shown))
        return std::move(*findings);
    return {unreadableFile(shown, "cannot be read")};
}

const OptionSpec kLintOptions[] = {
    {.name = "FILE",
     .value = nullptr,
     .summary = "brelo.ini or log4crc.xml files",
     .help = nullptr,
     .manual = nullptr,
     .completion = Completion::file,
     .flags = kOptionRepeatable | kOptionRequired,
     .target = [](Options &options) -> OptionTarget { return &options.files; }},
};

// Every file that can be read is linted; one that cannot is reported among
// the findings, and makes the status that of a missing file.
int runLint(const Options &options)
{
    Findings findings;
    bool missing = false;
    for (const std::string &file : options.files) {
        if (const std::optional<std::string> problem = fileProblem(file)) {
            Finding finding = unreadableFile(file, *problem);
            finding.kind = "missing-file";
            findings.push_back(std::move(finding));
            missing = true;
            continue;
        }
        Findings found = lintFile(file, file);
        findings.insert(findings.end(), found.begin(), found.end());
    }
    if (options.json) {
        Json document;
        Json files = Json::array();
        for (const std::string &file : options.files)
            files.push_back(hostText(file));
        document["files"] = files;
        document["findings"] = findingsJson(findings);
        std::cout << jsonText(document) << '\n';
    } else {
        printFindings(std::cerr, findings, colourOnStandardError(options));
    }
    return missing ? kExitUsage : findingsStatus(findings, options.strict);
}

} // namespace

const Command kLintCommand = {
    .name = "lint",
    .summary = "Lints brelo.ini and log4crc.xml files not yet installed",
    .description =
        "Reads each FILE (brelo.ini or log4crc.xml, told apart by their content) by the rules the\n"
        "library reads it with, without loading the library, and reports each mistake on standard\n"
        "error as FILE:LINE: warning: TEXT (error: for what the library refuses).\n"
        "A FILE that cannot be read is reported with the others, and the exit status is then 2.\n"
        "Exit status: 0 no error, 1 an error (or a warning with --strict), 2 bad usage.",
    .examples = "tuxan lint --strict new/brelo.ini new/log4crc.xml",
    .manual = "Lints files not yet installed, without the library: each _brelo.ini_ or\n"
              "_log4crc.xml_ (told apart by their content) is read by the rules the library reads\n"
              "it with. A file that cannot be read is reported with the others.",
    .needs = 0,
    .options = kLintOptions,
    .run = runLint};
