// The pieces of output that show, check and trace share.
#include "tools/commands/report.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/host/files.h"
#include "logging/inc/vocabulary.h"
#include "support/helpers.h"
#include "support/locations.h"
#include "tools/codes.h"
#include "tools/messages.h"
#include "tools/location.h"
#include "tools/model.h"
#include "tools/text.h"

namespace {

// Column where values start. field fills a shorter label up to it, so "Library" with 7 letters
// gets 12 blanks; a label of 19 letters or more gets a single blank and pushes its value out of
// the column.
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

// Counts bytes, unlike field, so it suits text with one byte per character. printTree pads names
// before it converts the line to UTF-8, which keeps the count right.
std::string padded(std::string text, size_t width)
{
    // The subtraction is unsigned: without this test a text longer than the width would wrap it to
    // a huge count. Such a text comes back whole, not cut.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

void field(std::ostream &out, const std::string &label, const std::string &value)
{
    // Padded by letters, not bytes: a translated label may hold accents.
    size_t letters = 0;
    // In UTF-8 each byte after the first of a letter has the form 10xxxxxx and is not counted. An
    // accented e is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not, so the letter
    // adds one.
    for (const char c : label)
        letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    out << label << std::string(letters < kLabelWidth ? kLabelWidth - letters : 1, ' ') << value << '\n';
}

std::string sizeText(long size) { return trPlural("{1} byte", "{1} bytes", static_cast<size_t>(size)); }

static std::string libraryLine(const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    return say("{1}, version {2}", {run.libraryPath, snapshot.version});
}

std::string machineWideNote(const RunContext &run)
{
    if (!run.machineWideUnset)
        return "";
    return tr("ALLUSERSPROFILE is not set: the library looks for brelo.ini in the per-user fallback and finds no "
              "log4crc.xml; set it, or give --root DIR or --ini FILE");
}

void printHeader(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    field(out, tr("Library"), hostText(libraryLine(run, snapshot)));
    field(out, "brelo.ini",
          hostText(platform_native_path(run.configurationFile)) + (run.temporaryLocation ? tr(" (temporary copy)") : ""));
    if (run.machineWideUnset)
        field(out, "", enclosed("(", machineWideNote(run), ")"));
    out << '\n';
}

// Why the failing check cannot be named from the trace.
static std::string untracedReason(const RunContext &run)
{
    // The causes are tested in order, and each answer counts on the earlier ones being ruled out:
    // no accepted setup, then no watched file, and last a trace that was watched but held no ERROR
    // line.
    if (!run.trace.accepted) {
        if (run.temporaryLocation)
            return tr("tracing is off: give --log-config FILE to see the failing check");
        return say("tracing is off: {1}", {run.trace.problem});
    }
    if (!run.traceWatched)
        return tr("the category TUXAN writes to no file");
    return tr("no ERROR line was traced: this fault is reported by its code only");
}

// Draws on three sources: the snapshot for the code and the call, the traced lines for the check
// and its section, and the optional lint finding for the last five fields. show passes no finding,
// so its output ends with the trace's part.
void printRefusal(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
                  const std::optional<Finding> &refusal)
{
    const ReturnCode code = describeCode(snapshot.code);
    field(out, tr("Refused"), say("{1} {2} (from {3})", {codeHex(code.value), code.name, snapshot.failedCall}));
    field(out, tr("Meaning"), std::string(code.meaning));
    const FailedCheck check = findFailedCheck(run.traceLines);
    field(out, tr("Check"), check.errorLine ? toUtf8(*check.errorLine) : enclosed("(", hostText(untracedReason(run)), ")"));
    if (check.section)
        field(out, tr("While reading"), enclosed("[", toUtf8(*check.section), "]"));
    if (refusal) {
        field(out, tr("Fault"), toUtf8(refusal->message));
        // An empty section or key means there is none, while the value is optional: an absent one
        // prints (missing), and one that is present but empty prints as nothing after the label.
        field(out, tr("Section"), refusal->section.empty() ? tr("(none)") : enclosed("[", toUtf8(refusal->section), "]"));
        field(out, tr("Key"), refusal->key.empty() ? tr("(none)") : toUtf8(refusal->key));
        field(out, tr("Value"), refusal->value ? toUtf8(*refusal->value) : tr("(missing)"));
        field(out, tr("Line"),
              refusal->line > 0 ? hostText(refusal->file) + ":" + std::to_string(refusal->line)
                                : std::string(tr("(none: the section is missing)")));
    }
}

// Where this run's own trace went.
void printOwnTrace(std::ostream &out, const RunContext &run)
{
    if (run.ownTrace.empty())
        return;
    const std::string lines = trPlural("{1} line", "{1} lines", run.traceLines.size());
    const std::string file = hostText(platform_native_path(run.ownTrace));
    field(out, tr("Own trace"),
          run.live ? say("{1} appended to the installed {2}", {lines, file})
                   : say("{1} to {2}", {lines, file}) +
                         (run.temporaryLocation ? std::string()
                                                : tr(" (a private copy, removed at exit; --live traces into the "
                                                     "installed file)")));
}

void printList(std::ostream &out, const char *title, const std::vector<std::string> &items)
{
    if (items.empty())
        return;
    out << '\n' << tr(title) << '\n';
    for (const std::string &item : items)
        out << "  - " << toUtf8(item) << '\n';
}

void printTraceLines(std::ostream &out, const RunContext &run)
{
    if (!run.showTrace && run.trace.configSize < 0)
        return;
    const TracingAccount account = tracingAccount(run);
    // tracingAccount sets "file" only when at least one line was traced, so below this point the
    // list is not empty and writtenTo is filled. Every other outcome, even with showTrace set,
    // gets the one-line account instead.
    if (!run.showTrace || account.destination != "file") {
        out << '\n';
        field(out, tr("Tracing"), accountText(run, account));
        return;
    }
    out << '\n'
        << say("Trace written by this run to {1} ({2})", {hostText(platform_native_path(account.writtenTo)),
                                                          trPlural("{1} line", "{1} lines", run.traceLines.size())})
        << '\n';
    for (const TraceLine &line : run.traceLines)
        out << toUtf8(line.text) << '\n';
}

Json tracingJson(const RunContext &run)
{
    const TracingAccount account = tracingAccount(run);
    return {{"on", account.on},
            {"priority", run.trace.accepted ? Json(run.trace.priority) : Json(nullptr)},
            {"destination", account.destination},
            {"writtenTo", account.writtenTo.empty() ? Json(nullptr)
                                                    : Json(hostText(platform_native_path(account.writtenTo)))},
            {"linesWritten", account.lines},
            {"bytesWritten", account.bytes},
            {"account", account.text}};
}

Json traceLinesJson(const RunContext &run)
{
    // Starts as an explicit array: a default Json is null, and with no lines it would be written
    // as null instead of [].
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
// Fields of the packed records are copied out: a reference to one may be misaligned.
Json recordJson(const ResourceRecord &record)
{
    return {{"name", toUtf8(fieldText(record.name))},
            {"resourceName", toUtf8(fieldText(record.resourceName))},
            {"lad", unsigned{record.lad}},
            {"pad", unsigned{record.pad}},
            {"channelIndex", toUtf8(fieldText(record.channelIndex))},
            {"channelType", unsigned{record.channelType}},
            {"connectionType", unsigned{record.connectionType}},
            {"protocol", unsigned{record.protocol}}};
}

Json statusJson(const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    const ReturnCode code = describeCode(snapshot.code);
    // Json is an ordered_json, so the order of these assignments is the order of the keys in the
    // output.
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
    // These three keys exist only in a refusal. With check null, traced tells the two causes
    // apart: false when the trace was off or not watched, true when it was watched but held no
    // failing check.
    if (snapshot.code != 0) {
        const FailedCheck check = findFailedCheck(run.traceLines);
        status["check"] = check.errorLine ? Json(toUtf8(*check.errorLine)) : Json(nullptr);
        status["section"] = check.section ? Json(toUtf8(*check.section)) : Json(nullptr);
        status["traced"] = run.trace.accepted && run.traceWatched;
    }
    // configurationWarnings is asked only about a configuration that loaded; a refusal still gets
    // the key, with an empty list. showJson replaces this value later.
    status["warnings"] = stringList(snapshot.code == 0 ? configurationWarnings(snapshot) : std::vector<std::string>{});
    status["disagreements"] = stringList(answerDisagreements(snapshot));
    return status;
}

namespace {

// The folder part of a trace file's path, when it has one.
std::optional<std::string> folderOf(const std::string &path)
{
    // Either separator counts. "logs\tuxan.log" gives "logs"; "tuxan.log" has no separator and
    // "/tuxan.log" has it at 0, where the folder part would be empty, so both give nothing.
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0)
        return std::nullopt;
    return path.substr(0, separator);
}

// Why the library could not open the trace file `file`, as seen after the run.
std::string whyNotOpened(const TraceFile &file, const FileState &after)
{
    // Room for the 259 characters named in the message below plus the ending zero. The expanded
    // text is not used; the call is made for its outcome alone.
    char expanded[260];
    const std::string shown = hostText(platform_native_path(file.path));
    switch (expandConfiguredPath(file.appender.c_str(), expanded, sizeof expanded)) {
    case PathExpansion::kTooLong:
        return say("the name {1} passes the 259 characters of a path once expanded", {hostText(file.appender)});
    case PathExpansion::kUnexpanded:
        return say("the name {1} cannot be expanded", {hostText(file.appender)});
    case PathExpansion::kExpanded:
        break;
    }
    if (after.folder)
        return say("{1} is a folder", {shown});
    if (const std::optional<std::string> folder = folderOf(file.path);
        folder && !fileStateOf(*folder).folder)
        return say("the folder of {1} does not exist", {shown});
    return say("{1} cannot be opened", {shown});
}

// Gives the first observed file whose path matches exactly, or null. The pointer reaches into
// run.observed.files, so it holds only while that vector is unchanged.
const WrittenFile *observedFile(const RunContext &run, const std::string &path)
{
    for (const WrittenFile &file : run.observed.files)
        if (file.path == path)
            return &file;
    return nullptr;
}

} // namespace

// Works from run.used, the setup the library read, and goes from off to on: setup refused, no
// appender, an appender that writes nothing, then traced lines, other bytes in the file, standard
// error, and last nothing at all. Each case returns, so a later one may count on the earlier ones
// not holding. A new account already says off with zero counts, so the off cases set just the
// reason and the text.
TracingAccount tracingAccount(const RunContext &run)
{
    TracingAccount account;
    const TraceSetup &trace = run.used;
    if (!trace.accepted) {
        account.reason = hostText(trace.problem);
        account.text = say("off: {1}", {account.reason});
        return account;
    }
    if (!trace.tuxan) {
        account.reason = say("the category {1} has no appender and is not additive, so the library writes its lines "
                             "nowhere",
                             {log4c_trace_category});
        account.text = say("off: {1}", {account.reason});
        return account;
    }
    const TraceFile &file = *trace.tuxan;
    if (!file.writes) {
        account.reason = say("the appender of the category TUXAN has type \"{1}\", which writes nothing",
                             {hostText(file.type)});
        account.text = say("off: {1}", {account.reason});
        return account;
    }
    account.on = true;
    const std::string shown = hostText(platform_native_path(file.path));
    const WrittenFile *written = observedFile(run, file.path);
    if (written != nullptr)
        account.bytes = written->added();
    account.lines = run.traceLines.size();
    if (account.lines > 0) {
        account.destination = "file";
        account.writtenTo = file.path;
        account.text = say("on: {1} to {2}", {trPlural("{1} line", "{1} lines", account.lines), shown});
        if (const std::string note = relativeNameNote(run, file.path); !note.empty())
            account.text += " (" + note + ")";
        return account;
    }
    // The file grew, but no trace line was read from it. bytes above 0 also proves that written is
    // not null, which the next statements rely on. With 120 bytes and 0 line ends the text speaks
    // of bare text; with 3 line ends it gives that count as well.
    if (account.bytes > 0) {
        account.destination = "bareFile";
        account.writtenTo = file.path;
        const long long ends = written->addedLineEnds();
        const std::string size = sizeText(static_cast<long>(account.bytes));
        account.text =
            ends == 0 ? say("on, bare text without line ends: {1} to {2} (tuxan log cannot read it: its layout is of no "
                            "type the library has)",
                            {size, shown})
                      : say("on, text that is no trace line ({1}): {2} to {3} (tuxan log cannot read it)",
                            {trPlural("{1} line end", "{1} line ends", static_cast<size_t>(ends)), size, shown});
        return account;
    }
    // Reached only when the file gained nothing. lines and bytes are set again to count standard
    // error, and writtenTo stays empty, so accountText adds no remark about a file.
    if (!run.observed.standardError.empty()) {
        account.destination = "standardError";
        account.lines = run.observed.errorTraceLines();
        account.bytes = static_cast<long long>(run.observed.standardError.size());
        account.text = say("on, to standard error: {1} ({2})",
                           {account.lines > 0 ? trPlural("{1} line", "{1} lines", account.lines)
                                              : say("{1} of bare text", {sizeText(static_cast<long>(account.bytes))}),
                            whyNotOpened(file, written != nullptr ? written->after : fileStateOf(file.path))});
        return account;
    }
    // on stays true here: the setup has an appender that writes, but no output was seen. "off" is
    // kept for the three cases at the top.
    account.destination = "nowhere";
    account.text = say("on at {1}: nothing to write during this run", {trace.priority});
    return account;
}

std::string accountText(const RunContext &run, const TracingAccount &account)
{
    if (account.writtenTo.empty() || run.temporaryLocation)
        return account.text;
    if (run.live)
        return account.text + tr(" (the installed file)");
    // run.trace describes the installed setup, so its path is the one named as untouched; the
    // written path fills in when that setup has no TUXAN file.
    return account.text +
           say(" (a private copy, removed at exit; the installed {1} is untouched: --live writes there)",
               {hostText(platform_native_path(run.trace.tuxan ? run.trace.tuxan->path : account.writtenTo))});
}

std::string relativeNameNote(const RunContext &run, const std::string &path)
{
    if (path.empty() || sd_path_is_absolute(path.c_str()))
        return "";
    std::string here = run.observed.currentFolder;
    // Adds a separator only where one is missing: "C:\work" gains one, "C:\" does not, and an
    // empty folder stays empty, since a lone separator would turn the relative name into one at
    // the root.
    if (!here.empty() && here.back() != '\\' && here.back() != '/')
        here += '\\';
    return say("relative: each module writes it in its own current folder, this run in {1}",
               {hostText(platform_native_path(here + path))});
}

bool configurationAccepted(const ConfigurationSnapshot &snapshot)
{
    return snapshot.code == 0 && answerDisagreements(snapshot).empty();
}
