// The pieces of output that show, check and trace share.
#include "tools/commands/report.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/host/files.h"
#include "tools/codes.h"
#include "tools/location.h"
#include "tools/model.h"
#include "tools/text.h"

namespace {

constexpr size_t kLabelWidth = 19;

// `text` between `open` and `close`, appended rather than concatenated: GCC 12
// at -O3 sees an overlap in `"(" + std::string(...)` where there is none.
std::string enclosed(const char *open, const std::string &text, const char *close)
{
    std::string whole = open;
    whole += text;
    whole += close;
    return whole;
}

} // namespace

std::string padded(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

void field(std::ostream &out, const std::string &label, const std::string &value)
{
    out << padded(label, kLabelWidth) << value << '\n';
}

std::string plural(size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string sizeText(long size) { return plural(static_cast<size_t>(size), "byte", "bytes"); }

static std::string libraryLine(const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    return run.libraryPath + ", version " + snapshot.version;
}

std::string machineWideNote(const RunContext &run)
{
    if (!run.machineWideUnset)
        return "";
    return "ALLUSERSPROFILE is not set: the library looks for brelo.ini in the per-user fallback and finds no "
           "log4crc.xml; set it, or give --root DIR or --ini FILE";
}

void printHeader(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    field(out, "Library", hostText(libraryLine(run, snapshot)));
    field(out, "brelo.ini",
          hostText(platform_native_path(run.configurationFile)) + (run.temporaryLocation ? " (temporary copy)" : ""));
    if (run.machineWideUnset)
        field(out, "", "(" + machineWideNote(run) + ")");
    out << '\n';
}

// Why the failing check cannot be named from the trace.
static std::string untracedReason(const RunContext &run)
{
    if (!run.trace.accepted) {
        if (run.temporaryLocation)
            return "tracing is off: give --log-config FILE to see the failing check";
        return "tracing is off: " + run.trace.problem;
    }
    if (!run.traceWatched)
        return "the category TUXAN writes to no file";
    return "no ERROR line was traced: this fault is reported by its code only";
}

void printRefusal(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
                  const std::optional<Finding> &refusal)
{
    const ReturnCode code = describeCode(snapshot.code);
    field(out, "Refused", codeHex(code.value) + " " + std::string(code.name) + " (from " + snapshot.failedCall + ")");
    field(out, "Meaning", std::string(code.meaning));
    const FailedCheck check = findFailedCheck(run.traceLines);
    field(out, "Check", check.errorLine ? toUtf8(*check.errorLine) : enclosed("(", hostText(untracedReason(run)), ")"));
    if (check.section)
        field(out, "While reading", enclosed("[", toUtf8(*check.section), "]"));
    if (refusal) {
        field(out, "Fault", toUtf8(refusal->message));
        field(out, "Section", refusal->section.empty() ? "(none)" : enclosed("[", toUtf8(refusal->section), "]"));
        field(out, "Key", refusal->key.empty() ? "(none)" : toUtf8(refusal->key));
        field(out, "Value", refusal->value ? toUtf8(*refusal->value) : "(missing)");
        field(out, "Line",
              refusal->line > 0 ? hostText(refusal->file) + ":" + std::to_string(refusal->line)
                                : std::string("(none: the section is missing)"));
    }
}

// Where this run's own trace went.
void printOwnTrace(std::ostream &out, const RunContext &run)
{
    if (run.ownTrace.empty())
        return;
    field(out, "Own trace",
          plural(run.traceLines.size(), "line", "lines") + (run.live ? " appended to the installed " : " to ") +
              hostText(platform_native_path(run.ownTrace)) +
              (run.live || run.temporaryLocation ? std::string()
                                                 : " (a private copy, removed at exit; --live traces into the "
                                                   "installed file)"));
}

void printList(std::ostream &out, const char *title, const std::vector<std::string> &items)
{
    if (items.empty())
        return;
    out << '\n' << title << '\n';
    for (const std::string &item : items)
        out << "  - " << toUtf8(item) << '\n';
}

void printTraceLines(std::ostream &out, const RunContext &run)
{
    if (!run.showTrace || !run.trace.tuxan)
        return;
    out << '\n'
        << "Trace written by this run to " << hostText(platform_native_path(run.trace.tuxan->path)) << " ("
        << plural(run.traceLines.size(), "line", "lines") << ")" << '\n';
    for (const TraceLine &line : run.traceLines)
        out << toUtf8(line.text) << '\n';
}

Json traceLinesJson(const RunContext &run)
{
    Json lines = Json::array();
    for (const TraceLine &line : run.traceLines)
        lines.push_back(toUtf8(line.text));
    return lines;
}

Json stringList(const std::vector<std::string> &items)
{
    Json list = Json::array();
    for (const std::string &item : items)
        list.push_back(toUtf8(item));
    return list;
}

// The fields that show and check share: where, which library, and the outcome.
Json statusJson(const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    const ReturnCode code = describeCode(snapshot.code);
    Json status;
    status["library"] = {{"path", hostText(run.libraryPath)}, {"version", snapshot.version}};
    status["configurationFile"] = hostText(platform_native_path(run.configurationFile));
    if (run.machineWideUnset)
        status["note"] = machineWideNote(run);
    status["temporaryLocation"] = run.temporaryLocation;
    status["accepted"] = configurationAccepted(snapshot);
    status["code"] = code.value;
    status["codeHex"] = codeHex(code.value);
    status["codeName"] = std::string(code.name);
    status["meaning"] = std::string(code.meaning);
    status["failedCall"] = snapshot.code != 0 ? Json(snapshot.failedCall) : Json(nullptr);
    if (snapshot.code != 0) {
        const FailedCheck check = findFailedCheck(run.traceLines);
        status["check"] = check.errorLine ? Json(toUtf8(*check.errorLine)) : Json(nullptr);
        status["section"] = check.section ? Json(toUtf8(*check.section)) : Json(nullptr);
        status["traced"] = run.trace.accepted && run.traceWatched;
    }
    status["warnings"] = stringList(snapshot.code == 0 ? configurationWarnings(snapshot) : std::vector<std::string>{});
    status["disagreements"] = stringList(answerDisagreements(snapshot));
    return status;
}

// Whether the directory of a trace file exists, so that the library can open it.
static bool traceFileOpens(const std::string &path)
{
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0)
        return true;
    return platform().access(path.substr(0, separator).c_str(), 0) == 0;
}

// Whether tracing is on, from what this run's call wrote; the reason when off.
std::pair<bool, std::string> tracingState(const RunContext &run)
{
    if (!run.trace.accepted)
        return {false, run.trace.problem};
    if (!run.trace.tuxan || !run.trace.tuxan->writes) {
        return {false, "the appender of the category TUXAN has type \"" +
                           (run.trace.tuxan ? run.trace.tuxan->type : std::string()) + "\", which writes nothing"};
    }
    if (!traceFileOpens(run.trace.tuxan->path)) {
        return {false, "the library cannot open " + run.trace.tuxan->path +
                           " (its directory does not exist), so it writes its lines to standard error"};
    }
    if (run.traceLines.empty())
        return {false, "the library wrote no line during this run"};
    return {true, ""};
}

bool configurationAccepted(const ConfigurationSnapshot &snapshot)
{
    return snapshot.code == 0 && answerDisagreements(snapshot).empty();
}
