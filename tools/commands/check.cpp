// tuxan check: whether the configuration loads, and every mistake in it.
#include <iostream>

#include "tools/commands/command.h"
#include "tools/commands/library_run.h"
#include "tools/commands/report.h"
#include "tools/model.h"
#include "tools/sarif.h"
#include "tools/text.h"

namespace {

// The lint's account of the library's refusal `code`: the error finding with
// that code; none when the configuration loads or the lint saw no such fault.
std::optional<Finding> refusalFinding(const Findings &findings, uint16_t code)
{
    // Success is ruled out before the search; otherwise a finding whose code is 0 would pass for
    // the cause of a refusal.
    if (code == 0)
        return std::nullopt;
    // When several findings carry the code, the first in the list is told. The caller gets a copy,
    // independent of the list.
    for (const Finding &finding : findings)
        if (finding.code == code)
            return finding;
    return std::nullopt;
}

// A refusal ends the report early: the counts and the disagreements are told only of a
// configuration that loaded. The library's own trace closes the report either way.
void printCheck(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
                const std::optional<Finding> &refusal)
{
    printHeader(out, run, snapshot);
    if (snapshot.code != 0) {
        printRefusal(out, run, snapshot, refusal);
        printOwnTrace(out, run);
        return;
    }
    // Code 0 is not enough to be accepted: answers of two exports that contradict each other also
    // print as refused.
    const std::vector<std::string> disagreements = answerDisagreements(snapshot);
    if (disagreements.empty()) {
        field(out, tr("Accepted"),
              trPlural("{1} channel", "{1} channels", static_cast<size_t>(snapshot.channelCount)) + ", " +
                  trPlural("{1} resource record", "{1} resource records", snapshot.resources.size()) + ", " +
                  trPlural("{1} protocol", "{1} protocols", snapshot.protocols.size()));
    } else {
        field(out, tr("Refused"), tr("the library's answers disagree"));
    }
    printList(out, N_("Disagreements between the library's answers"), disagreements);
    printOwnTrace(out, run);
}

// Which keys are present depends on the code: `refusal` appears only when it is not 0, `summary`
// only when it is 0. A script can rely on `ownTrace` being there in both cases.
Json checkJson(const RunContext &run, const ConfigurationSnapshot &snapshot, const std::optional<Finding> &refusal)
{
    Json document = statusJson(run, snapshot);
    // A null tells that the library refused but the lint found no fault with that code.
    if (snapshot.code != 0)
        document["refusal"] = refusal ? findingJson(*refusal) : Json(nullptr);
    // An empty trace is written as null rather than as an empty string.
    document["ownTrace"] = run.ownTrace.empty() ? Json(nullptr) : Json(hostText(run.ownTrace));
    if (snapshot.code == 0) {
        document["summary"] = {{"channels", snapshot.channelCount},
                               {"resources", snapshot.resources.size()},
                               {"protocols", snapshot.protocols.size()}};
    }
    return document;
}

// The library's verdict, and the lint of both files.
int runCheck(const Options &options)
{
    LibraryRun run;
    // A status returned here ends the command with nothing more printed; `run` is used only when
    // there is none.
    if (const std::optional<int> status =
            startLibraryRun(options, {.lint = RunSteps::Lint::both, .readConfiguration = true, .showTrace = false}, run))
        return *status;
    const std::optional<Finding> refusal = refusalFinding(run.findings, run.snapshot.code);
    // SARIF carries the findings alone, so the library's verdict then shows only in the exit
    // status.
    if (options.sarif) {
        std::cout << jsonText(sarifLog(run.findings)) << '\n';
    } else if (options.json) {
        Json document = checkJson(run.context, run.snapshot, refusal);
        document["findings"] = findingsJson(run.findings);
        std::cout << jsonText(document) << '\n';
    } else {
        printCheck(std::cout, run.context, run.snapshot, refusal);
        // The findings go to standard error, apart from the verdict, so either can be redirected
        // without the other.
        printFindings(std::cerr, run.findings, colourOnStandardError(options));
    }
    // The library's verdict comes before the lint's: a refused configuration exits with 1 even
    // when there are no findings. --strict matters only after this test.
    if (!configurationAccepted(run.snapshot))
        return kExitRefused;
    return findingsStatus(run.findings, options.strict);
}

} // namespace

// Designated initializers must follow the order of the fields in Command. `needs` names all three
// flags, since the run loads the library and lints both files, so the location options are checked
// before runCheck starts.
const Command kCheckCommand = {
    .name = "check",
    .summary = N_("Whether the configuration loads, and every mistake in it"),
    .description =
        N_("Loads the configuration through the library; on a refusal, prints the code, its meaning and\n"
        "the section, key, value and line at fault. Lints brelo.ini and log4crc.xml: findings go to\n"
        "standard error as FILE:LINE: warning: TEXT (error: for a refusal).\n"
        "Exit status: 0 accepted, 1 refused (or a warning with --strict), 2 bad usage."),
    .examples = verbatim("tuxan check --strict --ini examples/brelo.ini --log-config examples/log4crc.xml"),
    .manual = verbatim("Exit status 0 when the configuration loads; otherwise the code, its name and\n"
              "meaning, and the section, key, value and line at fault. Lints the _brelo.ini_\n"
              "and _log4crc.xml_ in use; each finding goes to standard error as\n"
              "_FILE_:_LINE_: warning: _TEXT_ (*error:* for a refusal)."),
    .needs = kNeedsLibrary | kNeedsConfiguration | kNeedsTrace,
    .options = {},
    .run = runCheck};
