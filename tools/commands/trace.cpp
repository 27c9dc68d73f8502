// tuxan trace: where the library's trace goes, whether it is on, its files.
#include <algorithm>
#include <iostream>

#include "platform/process.h"
#include "support/rules.h"
#include "tools/commands/command.h"
#include "tools/commands/library_run.h"
#include "tools/commands/report.h"
#include "tools/text.h"

namespace {

// The file this run's lines went to: the private copy of the trace file,
// or with --live (or --ini) the file itself.
std::string writtenTo(const RunContext &run)
{
    return !run.ownTrace.empty() ? run.ownTrace : run.trace.tuxan ? run.trace.tuxan->path : std::string();
}

std::string writtenWhere(const RunContext &run)
{
    if (run.live)
        return " (the installed file)";
    if (run.temporaryLocation)
        return " (in the temporary location)";
    return " (a private copy, removed at exit; the installed " + hostText(platform_native_path(run.trace.tuxan->path)) +
           " is untouched: --live writes there)";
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
    const auto [on, reason] = tracingState(run);
    field(out, "Tracing",
          on ? "on: this run wrote " + plural(run.traceLines.size(), "line", "lines") + " to " +
                   hostText(platform_native_path(writtenTo(run))) + writtenWhere(run)
             : "off: " + hostText(reason));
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
    out << "\nTrace files\n";
    for (const TraceFile &file : trace.files) {
        const bool tuxan = trace.tuxan && trace.tuxan->appender == file.appender;
        out << "  " << hostText(file.path) << '\n';
        field(out, "    appender", toUtf8(file.appender) + (tuxan ? " (category TUXAN)" : ""));
        field(out, "    type",
              toUtf8(file.type) + ", layout " + toUtf8(file.layout) + (file.writes ? "" : ": writes nothing"));
        if (!file.writes)
            continue;
        field(out, "    file", file.size < 0 ? "absent" : "present, " + sizeText(file.size));
        if (file.backups.empty())
            field(out, "    backups", "none");
        for (const TraceFile::Backup &backup : file.backups) {
            field(out, "    backup " + std::to_string(backup.number),
                  hostText(backup.path) + ", " + sizeText(backup.size));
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
    if (run.machineWideUnset)
        document["note"] = machineWideNote(run);
    document["temporaryLocation"] = run.temporaryLocation;
    document["configurationFile"] = {
        {"path", hostText(trace.configFile)},
        {"present", trace.configSize >= 0},
        {"size", trace.configSize >= 0 ? Json(trace.configSize) : Json(nullptr)},
        {"accepted", trace.accepted},
        {"problem", trace.problem.empty() ? Json(nullptr) : Json(hostText(trace.problem))}};
    document["tracing"] = {{"on", on},
                           {"file", trace.tuxan ? Json(hostText(trace.tuxan->path)) : Json(nullptr)},
                           {"writtenTo", on ? Json(hostText(platform_native_path(writtenTo(run)))) : Json(nullptr)},
                           {"privateCopy", on && !run.live && !run.temporaryLocation},
                           {"linesWritten", run.traceLines.size()},
                           {"reason", on ? Json(nullptr) : Json(hostText(reason))}};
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
        "Tells where log4crc.xml is looked for, whether tracing is on (one call is made and its trace\n"
        "watched), the rotation settings, and which trace files and backups exist.",
    .examples = "tuxan trace --root /srv/brelo",
    .manual = "Where _log4crc.xml_ is looked for, whether tracing is on (one call is made and its\n"
              "trace watched), which file this run wrote, the rotation settings, and which trace\n"
              "files and backups exist.",
    .needs = kNeedsLibrary | kNeedsTrace,
    .options = {},
    .run = runTrace};
