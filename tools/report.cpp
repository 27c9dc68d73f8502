// Text and JSON output of show, check and trace.
#include "tools/report.h"

#include <algorithm>

#include "platform/platform.h"
#include "support/rules.h"
#include "tools/codes.h"
#include "tools/location.h"
#include "tools/model.h"
#include "tools/text.h"

namespace {

// Column where values begin in the text output. The longest label, "Named-pipe retries", has 18
// characters and so keeps one space before its value; a label of 19 or more would run into it.
constexpr size_t kLabelWidth = 19;

// Pads on the right, counting bytes and not screen columns. Text already at or over the width
// comes back uncut, so a width measured too small shifts the columns but loses nothing.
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

// Exactly 1 takes the singular, so 0 gives "0 lines" and 1 gives "1 line".
std::string plural(size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The cast would turn a negative size into a huge number. A negative configSize or file size means
// absent, and printTrace tests for it before calling this.
std::string sizeText(long size) { return plural(static_cast<size_t>(size), "byte", "bytes"); }

std::string libraryLine(const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    return run.libraryPath + ", version " + snapshot.version;
}

void printHeader(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    field(out, "Library", hostText(libraryLine(run, snapshot)));
    field(out, "brelo.ini", hostText(run.configurationFile) + (run.temporaryLocation ? " (temporary copy)" : ""));
    out << '\n';
}

// Why the failing check cannot be named from the trace.
std::string untracedReason(const RunContext &run)
{
    // The causes are tested from the outermost inwards: the trace set-up was not accepted, then no
    // trace file was watched, and last the trace was watched but held no ERROR line. Changing the
    // order would blame a later stage for an earlier failure.
    if (!run.trace.accepted) {
        if (run.temporaryLocation)
            return "tracing is off: give --log-config FILE to see the failing check";
        return "tracing is off: " + run.trace.problem;
    }
    if (!run.traceWatched)
        return "the category TUXAN writes to no file";
    return "no ERROR line was traced: this fault is reported by its code only";
}

// Shared by show and check. printShow leaves `refusal` out, so its output ends with the failed
// check and the section being read; printCheck passes the matching finding, if there is one, and
// gets the fault's place in the file as well.
void printRefusal(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
                  const std::optional<Finding> &refusal = std::nullopt)
{
    const ReturnCode code = describeCode(snapshot.code);
    field(out, "Refused", codeHex(code.value) + " " + std::string(code.name) + " (from " + snapshot.failedCall + ")");
    field(out, "Meaning", std::string(code.meaning));
    // Both parts of the result are optional. Without an ERROR line the Check field gives the
    // reason from untracedReason in brackets, which tells it apart from a line the library wrote.
    const FailedCheck check = findFailedCheck(run.traceLines);
    field(out, "Check", check.errorLine ? toUtf8(*check.errorLine) : "(" + hostText(untracedReason(run)) + ")");
    if (check.section)
        field(out, "While reading", "[" + toUtf8(*check.section) + "]");
    if (refusal) {
        field(out, "Fault", toUtf8(refusal->message));
        field(out, "Section", refusal->section.empty() ? "(none)" : "[" + toUtf8(refusal->section) + "]");
        field(out, "Key", refusal->key.empty() ? "(none)" : toUtf8(refusal->key));
        // A missing value prints "(missing)", while one that is present but empty leaves the field
        // blank: the two are different faults.
        field(out, "Value", refusal->value ? toUtf8(*refusal->value) : "(missing)");
        // A line of 0 or less marks a finding with no place in the file, so no file name is
        // printed with it.
        field(out, "Line", refusal->line > 0 ? hostText(refusal->file) + ":" + std::to_string(refusal->line)
                                             : std::string("(none: the section is missing)"));
    }
}

// Where this run's own trace went.
void printOwnTrace(std::ostream &out, const RunContext &run)
{
    if (run.ownTrace.empty())
        return;
    // `live` picks the wording first. The note about the private copy appears when neither `live`
    // nor `temporaryLocation` is set; in the other two cases the line ends with the path.
    field(out, "Own trace",
          plural(run.traceLines.size(), "line", "lines") + (run.live ? " appended to the installed " : " to ") +
              hostText(run.ownTrace) +
              (run.live || run.temporaryLocation ? std::string()
                                                 : " (a private copy, removed at exit; --live traces into the "
                                                   "installed file)"));
}

// Prints nothing for an empty list, not even the title, so callers pass their lists without
// testing them.
void printList(std::ostream &out, const char *title, const std::vector<std::string> &items)
{
    if (items.empty())
        return;
    out << '\n' << title << '\n';
    for (const std::string &item : items)
        out << "  - " << toUtf8(item) << '\n';
}

// The first record with the number wins. A number without a record gives a phrase instead of an
// empty string, because printTree puts the result between brackets.
std::string protocolLibrary(const ConfigurationSnapshot &snapshot, uint16_t number)
{
    for (const ProtocolRecord &protocol : snapshot.protocols) {
        if (protocol.number == number)
            return fieldText(protocol.library);
    }
    return "not in the protocol table";
}

size_t digits(unsigned value) { return std::to_string(value).size(); }

void printTree(std::ostream &out, const ConfigurationSnapshot &snapshot)
{
    const std::vector<ChannelNode> channels = channelTree(snapshot.resources);
    // A first pass over the whole tree finds the widest entry of each column, and the second
    // prints. The LAD columns thus line up across channels and pads, not just within one PAD.
    // Starting at 1 leaves room for a single digit.
    size_t indexWidth = 1, typeWidth = 1, connectionWidth = 1, ladWidth = 1, nameWidth = 1;
    for (const ChannelNode &channel : channels) {
        indexWidth = std::max(indexWidth, channel.index.size());
        typeWidth = std::max(typeWidth, digits(channel.type));
        connectionWidth = std::max(connectionWidth, digits(channel.connectionType));
        for (const PadNode &pad : channel.pads) {
            for (const LadNode &lad : pad.lads) {
                ladWidth = std::max(ladWidth, digits(lad.lad));
                nameWidth = std::max(nameWidth, lad.name.size());
            }
        }
    }
    for (const ChannelNode &channel : channels) {
        // The columns before "protocol" are padded to the measured widths. The protocol number is
        // not, since just the bracketed library name follows it.
        out << "  Channel index " << padded(channel.index, indexWidth) << "  type "
            << padded(std::to_string(channel.type), typeWidth) << "  connection "
            << padded(std::to_string(channel.connectionType), connectionWidth) << "  protocol " << channel.protocol
            << " (" << toUtf8(protocolLibrary(snapshot, channel.protocol)) << ")\n";
        for (const PadNode &pad : channel.pads) {
            out << "    PAD " << pad.pad << '\n';
            for (const LadNode &lad : pad.lads) {
                // The line is padded first and converted to UTF-8 as a whole at the end. nameWidth
                // was measured on the unconverted names, and a converted name may take more bytes,
                // which would spoil the padding.
                std::string line = "      LAD " + padded(std::to_string(lad.lad), ladWidth) + "  ";
                // A name without aliases ends the line and is left unpadded, which avoids trailing
                // spaces. With aliases it is padded so that they start in one column, as in "LAD 3
                // NAME  aliases A, B".
                if (lad.aliases.empty()) {
                    line += lad.name;
                } else {
                    line += padded(lad.name, nameWidth) + "  " + (lad.aliases.size() == 1 ? "alias " : "aliases ");
                    for (size_t i = 0; i < lad.aliases.size(); ++i)
                        line += (i > 0 ? ", " : "") + lad.aliases[i];
                }
                out << toUtf8(line) << '\n';
            }
        }
    }
}

void printTraceLines(std::ostream &out, const RunContext &run)
{
    // The second test is needed because the heading below reads the path from `tuxan`. With both
    // met, the heading appears even when the run wrote nothing, and then says "0 lines".
    if (!run.showTrace || !run.trace.tuxan)
        return;
    out << '\n'
        << "Trace written by this run to " << hostText(run.trace.tuxan->path) << " ("
        << plural(run.traceLines.size(), "line", "lines") << ")"
        << '\n';
    for (const TraceLine &line : run.traceLines)
        out << toUtf8(line.text) << '\n';
}

Json traceLinesJson(const RunContext &run)
{
    // Started as an array because a default Json is null: a run without lines must give [] and not
    // null. The other lists in this file start the same way.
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
    // Json is an ordered_json, so fields come out in the order they are assigned. Moving an
    // assignment here moves the field in the output of both show and check.
    Json status;
    status["library"] = {{"path", hostText(run.libraryPath)}, {"version", snapshot.version}};
    status["configurationFile"] = hostText(run.configurationFile);
    status["temporaryLocation"] = run.temporaryLocation;
    // May be false while `code` is 0, when the library loaded the configuration but its answers
    // disagree. The list under "disagreements" then gives the reasons.
    status["accepted"] = configurationAccepted(snapshot);
    status["code"] = code.value;
    status["codeHex"] = codeHex(code.value);
    status["codeName"] = std::string(code.name);
    status["meaning"] = std::string(code.meaning);
    status["failedCall"] = snapshot.code != 0 ? Json(snapshot.failedCall) : Json(nullptr);
    // These three keys exist for a refusal alone; a reader must expect them to be absent when the
    // code is 0.
    if (snapshot.code != 0) {
        const FailedCheck check = findFailedCheck(run.traceLines);
        status["check"] = check.errorLine ? Json(toUtf8(*check.errorLine)) : Json(nullptr);
        status["section"] = check.section ? Json(toUtf8(*check.section)) : Json(nullptr);
        // Tells the two meanings of a null "check" apart: true means the trace was watched but
        // held no ERROR line, false that there was no trace to look in.
        status["traced"] = run.trace.accepted && run.traceWatched;
    }
    // Warnings are worked out for a loaded configuration only; a refusal gets an empty list, so
    // the key is there either way. Disagreements are asked for whatever the code is.
    status["warnings"] = stringList(snapshot.code == 0 ? configurationWarnings(snapshot) : std::vector<std::string>{});
    status["disagreements"] = stringList(answerDisagreements(snapshot));
    return status;
}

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

// The caller says whether this is the file of the category TUXAN, by comparing appender names, as
// the record itself is not asked.
Json fileJson(const TraceFile &file, bool tuxan)
{
    Json backups = Json::array();
    for (const TraceFile::Backup &backup : file.backups) {
        backups.push_back({{"number", backup.number}, {"path", hostText(backup.path)}, {"size", backup.size}});
    }
    // A negative size means that the file is absent: "present" is then false and "size" null. An
    // empty file is present with size 0.
    return {{"appender", toUtf8(file.appender)},
            {"type", toUtf8(file.type)},
            {"layout", toUtf8(file.layout)},
            {"path", hostText(file.path)},
            {"writes", file.writes},
            {"tuxan", tuxan},
            {"present", file.size >= 0},
            {"size", file.size >= 0 ? Json(file.size) : Json(nullptr)},
            {"backups", backups}};
}

// Whether the directory of a trace file exists, so that the library can open it.
bool traceFileOpens(const std::string &path)
{
    // Either separator counts, whichever comes last. For "logs/run.log" the folder tested is
    // "logs". A bare file name lies in the current folder, and a separator at position 0 means the
    // root, so both pass without a test.
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0)
        return true;
    // Mode 0 asks whether the folder exists, not whether it can be written to.
    return platform().access(path.substr(0, separator).c_str(), 0) == 0;
}

// Whether tracing is on, from what this run's call wrote; the reason when off.
std::pair<bool, std::string> tracingState(const RunContext &run)
{
    // The tests run from set-up to result, and the first that fails gives the reason. The order
    // matters: the later ones read the path from `tuxan`, which the second test has shown to be
    // there.
    if (!run.trace.accepted)
        return {false, run.trace.problem};
    // Covers two cases with one message: an appender that writes nothing, and no appender found at
    // all, for which the type is shown as "".
    if (!run.trace.tuxan || !run.trace.tuxan->writes) {
        return {false, "the appender of the category TUXAN has type \"" +
                           (run.trace.tuxan ? run.trace.tuxan->type : std::string()) + "\", which writes nothing"};
    }
    if (!traceFileOpens(run.trace.tuxan->path)) {
        return {false, "the library cannot open " + run.trace.tuxan->path +
                           " (its directory does not exist), so it writes its lines to standard error"};
    }
    // Reached with a set-up that looks right. Tracing still counts as off, because the answer
    // rests on what this run wrote and not on the settings.
    if (run.traceLines.empty())
        return {false, "the library wrote no line during this run"};
    return {true, ""};
}

} // namespace

bool configurationAccepted(const ConfigurationSnapshot &snapshot)
{
    // A zero code is not enough, since the answers must agree as well. printCheck draws the same
    // line between "Accepted" and "Refused", so the two must change together.
    return snapshot.code == 0 && answerDisagreements(snapshot).empty();
}

void printShow(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    printHeader(out, run, snapshot);
    // A refusal ends the output here, before the counts and tables that describe a loaded
    // configuration. The trace lines still follow, because they may show why it failed.
    if (snapshot.code != 0) {
        printRefusal(out, run, snapshot);
        printTraceLines(out, run);
        return;
    }
    field(out, "Channels", std::to_string(snapshot.channelCount));
    field(out, "Named-pipe retries", std::to_string(snapshot.pipeRetryCount));
    field(out, "Retry delay", std::to_string(snapshot.pipeRetryDelay));
    field(out, "Executables", snapshot.executablesDirectory.empty() ? "(none)" : toUtf8(snapshot.executablesDirectory));
    out << '\n';
    field(out, "Resources", plural(snapshot.resources.size(), "record", "records"));
    printTree(out, snapshot);
    out << '\n';
    field(out, "Protocols", plural(snapshot.protocols.size(), "record", "records"));
    // Measured before printing so that the library names line up: next to protocol 12, protocol 7
    // is printed with one more space after it.
    size_t numberWidth = 1;
    for (const ProtocolRecord &protocol : snapshot.protocols)
        numberWidth = std::max(numberWidth, digits(protocol.number));
    for (const ProtocolRecord &protocol : snapshot.protocols) {
        out << "  " << padded(std::to_string(protocol.number), numberWidth) << "  "
            << toUtf8(fieldText(protocol.library)) << '\n';
    }
    // Disagreements do not stop show: it has printed the tables by now and adds the lists after
    // them, whereas printCheck reports the same state as refused.
    printList(out, "Warnings", configurationWarnings(snapshot));
    printList(out, "Disagreements between the library's answers", answerDisagreements(snapshot));
    printTraceLines(out, run);
}

Json showJson(const RunContext &run, const ConfigurationSnapshot &snapshot)
{
    Json document = statusJson(run, snapshot);
    // The keys in this block are left out for a refusal, not set to null, so a reader should look
    // at "code" first.
    if (snapshot.code == 0) {
        document["channelCount"] = snapshot.channelCount;
        document["pipeRetryCount"] = snapshot.pipeRetryCount;
        document["pipeRetryDelay"] = snapshot.pipeRetryDelay;
        document["executablesDirectory"] = toUtf8(snapshot.executablesDirectory);
        Json channels = Json::array();
        for (const ChannelNode &channel : channelTree(snapshot.resources)) {
            // The tree is built from the inside out. Putting an array into its parent copies it,
            // so `lads` must be complete before the pad is added, and `pads` before the channel.
            Json pads = Json::array();
            for (const PadNode &pad : channel.pads) {
                Json lads = Json::array();
                for (const LadNode &lad : pad.lads) {
                    lads.push_back(
                        {{"lad", lad.lad}, {"name", toUtf8(lad.name)}, {"aliases", stringList(lad.aliases)}});
                }
                pads.push_back({{"pad", pad.pad}, {"lads", lads}});
            }
            channels.push_back({{"index", toUtf8(channel.index)},
                                {"type", channel.type},
                                {"connectionType", channel.connectionType},
                                {"protocol", channel.protocol},
                                {"pads", pads}});
        }
        document["channels"] = channels;
        // The flat records stand beside the tree made from them, with fields the tree leaves out,
        // such as the resource name.
        Json resources = Json::array();
        for (const ResourceRecord &record : snapshot.resources)
            resources.push_back(recordJson(record));
        document["resources"] = resources;
        Json protocols = Json::array();
        for (const ProtocolRecord &protocol : snapshot.protocols) {
            protocols.push_back(
                {{"number", unsigned{protocol.number}}, {"library", toUtf8(fieldText(protocol.library))}});
        }
        document["protocols"] = protocols;
    }
    // Outside the test of the code, so a refused configuration carries its trace too.
    if (run.showTrace)
        document["trace"] = traceLinesJson(run);
    return document;
}

std::optional<Finding> refusalFinding(const Findings &findings, uint16_t code)
{
    // Without this test a finding whose code is 0 would be returned as the refusal of a
    // configuration that loaded.
    if (code == 0)
        return std::nullopt;
    // The first finding with the code wins, so the order of the findings decides which of several
    // equal faults is shown.
    for (const Finding &finding : findings)
        if (finding.code == code)
            return finding;
    return std::nullopt;
}

void printCheck(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
                const std::optional<Finding> &refusal)
{
    printHeader(out, run, snapshot);
    if (snapshot.code != 0) {
        printRefusal(out, run, snapshot, refusal);
        printOwnTrace(out, run);
        return;
    }
    const std::vector<std::string> disagreements = answerDisagreements(snapshot);
    // The library returned 0 here, but check still refuses when its answers contradict one
    // another. The list printed below then says how.
    if (disagreements.empty()) {
        field(out, "Accepted",
              plural(static_cast<size_t>(snapshot.channelCount), "channel", "channels") + ", " +
                  plural(snapshot.resources.size(), "resource record", "resource records") + ", " +
                  plural(snapshot.protocols.size(), "protocol", "protocols"));
    } else {
        field(out, "Refused", "the library's answers disagree");
    }
    printList(out, "Disagreements between the library's answers", disagreements);
    printOwnTrace(out, run);
}

Json checkJson(const RunContext &run, const ConfigurationSnapshot &snapshot, const std::optional<Finding> &refusal)
{
    Json document = statusJson(run, snapshot);
    // The key is present for a refusal alone, and null there means that no finding has the
    // library's code. That differs from a missing key, which means that the configuration loaded.
    if (snapshot.code != 0)
        document["refusal"] = refusal ? findingJson(*refusal) : Json(nullptr);
    document["ownTrace"] = run.ownTrace.empty() ? Json(nullptr) : Json(hostText(run.ownTrace));
    // Written whenever the library returned 0, even if its answers disagree. The outcome is
    // therefore told by "accepted" and not by the presence of "summary".
    if (snapshot.code == 0) {
        document["summary"] = {{"channels", snapshot.channelCount},
                               {"resources", snapshot.resources.size()},
                               {"protocols", snapshot.protocols.size()}};
    }
    return document;
}

void printTrace(std::ostream &out, const RunContext &run)
{
    const TraceSetup &trace = run.trace;
    field(out, "Looked for in", kTraceDirectory);
    // The empty label pads to the full column, so the expanded directory stands right under the
    // unexpanded one.
    field(out, "", "= " + hostText(trace.directory) + (run.temporaryLocation ? " (temporary)" : ""));
    field(out, "log4crc.xml", trace.configSize < 0 ? "absent" : "present, " + sizeText(trace.configSize));
    // `on` is true only after tracingState has found a `tuxan` entry, which is why the path can be
    // read from it below without another test.
    const auto [on, reason] = tracingState(run);
    field(out, "Tracing",
          on ? "on: this run wrote " + plural(run.traceLines.size(), "line", "lines") + " to " +
                   hostText(trace.tuxan->path)
             : "off: " + hostText(reason));
    // The tracing line above has given the problem already. The options and the file list are
    // shown for an accepted set-up only, while traceJson writes them in both cases.
    if (!trace.accepted)
        return;
    // Rotation needs both numbers above zero. At most 9 backups are announced: nbmaxfile 12 with
    // filesize 1000 prints "past 1000 bytes, keeping 9 backups". When it is off, both raw numbers
    // are printed, so the one that is not positive can be seen.
    if (trace.filesize > 0 && trace.nbmaxfile > 0) {
        field(out, "Rotation",
              "past " + sizeText(trace.filesize) + ", keeping " +
                  plural(static_cast<size_t>(std::min(trace.nbmaxfile, 9)), "backup", "backups"));
    } else {
        field(out, "Rotation",
              "off (nbmaxfile " + std::to_string(trace.nbmaxfile) + ", filesize " + std::to_string(trace.filesize) +
                  ")");
    }
    std::string unit = "none";
    // The quotes make spaces visible and a tab is spelt out as \t, so two spaces and one tab
    // cannot be confused. An indentation that is set but empty shows as "" and not as "none".
    if (trace.indentation) {
        unit = "\"";
        for (char c : *trace.indentation)
            unit += c == '\t' ? std::string("\\t") : std::string(1, c);
        unit += "\" per level";
    }
    field(out, "Indentation", unit);
    out << "\nTrace files\n";
    for (const TraceFile &file : trace.files) {
        // Matched by appender name, in the same way as in traceJson; the name is what ties a
        // listed file to the category.
        const bool tuxan = trace.tuxan && trace.tuxan->appender == file.appender;
        out << "  " << hostText(file.path) << '\n';
        field(out, "    appender", toUtf8(file.appender) + (tuxan ? " (category TUXAN)" : ""));
        field(out, "    type", toUtf8(file.type) + ", layout " + toUtf8(file.layout) + (file.writes ? "" : ": writes nothing"));
        // An appender that writes nothing has no file to measure, so its size and backups are
        // skipped.
        if (!file.writes)
            continue;
        field(out, "    file", file.size < 0 ? "absent" : "present, " + sizeText(file.size));
        if (file.backups.empty())
            field(out, "    backups", "none");
        for (const TraceFile::Backup &backup : file.backups) {
            field(out, "    backup " + std::to_string(backup.number), hostText(backup.path) + ", " + sizeText(backup.size));
        }
    }
}

Json traceJson(const RunContext &run)
{
    const TraceSetup &trace = run.trace;
    const auto [on, reason] = tracingState(run);
    Json document;
    document["directory"] = kTraceDirectory;
    document["expandedDirectory"] = hostText(trace.directory);
    document["temporaryLocation"] = run.temporaryLocation;
    document["configurationFile"] = {{"path", hostText(trace.configFile)},
                                     {"present", trace.configSize >= 0},
                                     {"size", trace.configSize >= 0 ? Json(trace.configSize) : Json(nullptr)},
                                     {"accepted", trace.accepted},
                                     {"problem", trace.problem.empty() ? Json(nullptr) : Json(hostText(trace.problem))}};
    // "file" is given even when tracing is off, as long as there is a `tuxan` entry, so a reader
    // must go by "on".
    document["tracing"] = {{"on", on},
                           {"file", trace.tuxan ? Json(hostText(trace.tuxan->path)) : Json(nullptr)},
                           {"linesWritten", run.traceLines.size()},
                           {"reason", on ? Json(nullptr) : Json(hostText(reason))}};
    // The numbers as read, without the cap of 9 that the text output puts on backups. The
    // indentation is the raw string too, with no quotes and no spelt-out tabs.
    document["options"] = {{"nbmaxfile", trace.nbmaxfile},
                           {"filesize", trace.filesize},
                           {"indentation", trace.indentation ? Json(*trace.indentation) : Json(nullptr)}};
    Json files = Json::array();
    for (const TraceFile &file : trace.files) {
        files.push_back(fileJson(file, trace.tuxan && trace.tuxan->appender == file.appender));
    }
    document["files"] = files;
    return document;
}
