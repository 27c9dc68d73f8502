// tuxan trace: where the library's trace goes, whether it is on, its files.
#include <algorithm>
#include <iostream>

#include "platform/host/files.h"
#include "support/locations.h"
#include "tools/commands/command.h"
#include "tools/commands/library_run.h"
#include "tools/commands/report.h"
#include "tools/text.h"

namespace {

// A file's state as the run left it.
std::string stateText(const FileState &state)
{
    if (state.folder)
        return "a folder: no file can be opened there";
    return state.size < 0 ? "absent" : "present, " + sizeText(static_cast<long>(state.size));
}

Json fileJson(const TraceFile &file, bool tuxan)
{
    Json backups = Json::array();
    for (const TraceFile::Backup &backup : file.backups) {
        backups.push_back({{"number", backup.number}, {"path", hostText(backup.path)}, {"size", backup.size}});
    }
    return {{"appender", toUtf8(file.appender)},
            {"type", toUtf8(file.type)},
            {"layout", toUtf8(file.layout)},
            {"path", hostText(file.path)},
            {"writes", file.writes},
            {"tuxan", tuxan},
            {"present", file.size >= 0},
            {"size", file.size >= 0 ? Json(file.size) : Json(nullptr)},
            {"folder", fileStateOf(file.path).folder},
            {"backups", backups}};
}

void printTrace(std::ostream &out, const RunContext &run)
{
    const TraceSetup &trace = run.trace;
    field(out, "Looked for in", kTraceDirectory);
    field(out, "", "= " + hostText(trace.directory) + (run.temporaryLocation ? " (temporary)" : ""));
    if (run.machineWideUnset)
        field(out, "", "(" + machineWideNote(run) + ")");
    field(out, "log4crc.xml", trace.configSize < 0 ? "absent" : "present, " + sizeText(trace.configSize));
    const TracingAccount account = tracingAccount(run);
    field(out, "Tracing", accountText(run, account));
    if (!trace.accepted)
        return;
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
    if (trace.indentation) {
        unit = "\"";
        for (char c : *trace.indentation)
            unit += c == '\t' ? std::string("\\t") : std::string(1, c);
        unit += "\" per level";
    }
    field(out, "Indentation", unit);
    field(out, "Priority", trace.priority + " (category TUXAN)");
    out << "\nTrace files\n";
    for (const TraceFile &file : trace.files) {
        const bool tuxan = trace.tuxan && trace.tuxan->appender == file.appender;
        out << "  " << hostText(file.path) << '\n';
        field(out, "    appender", toUtf8(file.appender) + (tuxan ? " (category TUXAN)" : ""));
        field(out, "    type",
              toUtf8(file.type) + ", layout " + toUtf8(file.layout) + (file.writes ? "" : ": writes nothing"));
        if (!file.writes)
            continue;
        field(out, "    file", stateText(fileStateOf(file.path)));
        if (const std::string note = relativeNameNote(run, file.path); !note.empty())
            field(out, "    resolves", hostText(note));
        if (file.backups.empty())
            field(out, "    backups", "none");
        for (const TraceFile::Backup &backup : file.backups) {
            field(out, "    backup " + std::to_string(backup.number),
                  hostText(backup.path) + ", " + sizeText(backup.size));
        }
    }
    for (const WrittenFile &file : run.observed.files) {
        if (!file.appender.empty() || !file.after.present)
            continue;
        out << "  " << hostText(platform_native_path(file.path)) << '\n';
        field(out, "    new", "made in the current folder during this run, " + stateText(file.after));
    }
}

Json traceJson(const RunContext &run)
{
    const TraceSetup &trace = run.trace;
    const TracingAccount account = tracingAccount(run);
    Json document;
    document["directory"] = kTraceDirectory;
    document["expandedDirectory"] = hostText(trace.directory);
    if (run.machineWideUnset)
        document["note"] = machineWideNote(run);
    document["temporaryLocation"] = run.temporaryLocation;
    document["configurationFile"] = {
        {"path", hostText(trace.configFile)},
        {"present", trace.configSize >= 0},
        {"size", trace.configSize >= 0 ? Json(trace.configSize) : Json(nullptr)},
        {"accepted", trace.accepted},
        {"problem", trace.problem.empty() ? Json(nullptr) : Json(hostText(trace.problem))}};
    const bool wrote = !account.writtenTo.empty();
    document["tracing"] = {
        {"on", account.on},
        {"priority", trace.accepted ? Json(trace.priority) : Json(nullptr)},
        {"destination", account.destination},
        {"file", trace.tuxan ? Json(hostText(trace.tuxan->path)) : Json(nullptr)},
        {"writtenTo", wrote ? Json(hostText(platform_native_path(account.writtenTo))) : Json(nullptr)},
        {"privateCopy", wrote && !run.live && !run.temporaryLocation},
        {"linesWritten", account.lines},
        {"bytesWritten", account.bytes},
        {"account", account.text},
        {"reason", account.on ? Json(nullptr) : Json(account.text.substr(std::string("off: ").size()))}};
    document["options"] = {{"nbmaxfile", trace.nbmaxfile},
                           {"filesize", trace.filesize},
                           {"indentation", trace.indentation ? Json(*trace.indentation) : Json(nullptr)}};
    Json files = Json::array();
    for (const TraceFile &file : trace.files) {
        files.push_back(fileJson(file, trace.tuxan && trace.tuxan->appender == file.appender));
    }
    document["files"] = files;
    Json made = Json::array();
    for (const WrittenFile &file : run.observed.files) {
        if (file.appender.empty() && file.after.present)
            made.push_back({{"path", hostText(platform_native_path(file.path))},
                            {"size", file.after.size >= 0 ? Json(file.after.size) : Json(nullptr)}});
    }
    document["newInCurrentFolder"] = made;
    return document;
}
// One call (the version) is made, and its trace watched.
int runTrace(const Options &options)
{
    LibraryRun run;
    if (const std::optional<int> status =
            startLibraryRun(options, {.lint = RunSteps::Lint::none, .readConfiguration = false, .showTrace = false}, run))
        return *status;
    if (options.json)
        std::cout << jsonText(traceJson(run.context)) << '\n';
    else
        printTrace(std::cout, run.context);
    return kExitOk;
}

} // namespace

const Command kTraceCommand = {
    .name = "trace",
    .summary = "Where the trace goes, whether it is on, its files",
    .description =
        "Tells where log4crc.xml is looked for, whether tracing is on and where its lines went (one call\n"
        "is made, and every file its appenders name, standard error and the current folder are watched),\n"
        "the priority and rotation settings, and the trace files and backups as the run left them.",
    .examples = "tuxan trace --root /srv/brelo",
    .manual = "Where _log4crc.xml_ is looked for, whether tracing is on and what the library wrote (one\n"
              "call is made, and every file its appenders name, standard error and the current folder are\n"
              "watched): so many lines to a file, bare text, lines to standard error, or nothing to write at\n"
              "its priority; then the priority and rotation settings, and the trace files and backups as\n"
              "the run left them, with how a relative name resolves.",
    .needs = kNeedsLibrary | kNeedsTrace,
    .options = {},
    .run = runTrace};
