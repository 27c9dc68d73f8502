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
    // A folder is tested first, as it is present yet cannot serve as a trace file. A size below 0
    // means absent, so an empty file still reads as present with 0 bytes.
    if (state.folder)
        return tr("a folder: no file can be opened there");
    return state.size < 0 ? tr("absent") : say("present, {1}", {sizeText(static_cast<long>(state.size))});
}

Json fileJson(const TraceFile &file, bool tuxan)
{
    Json backups = Json::array();
    for (const TraceFile::Backup &backup : file.backups) {
        backups.push_back({{"number", backup.number}, {"path", hostText(backup.path)}, {"size", backup.size}});
    }
    // present and size come from what the setup has stored, folder from a look at the disk now. An
    // absent file has size null, which keeps it apart from an empty one with 0.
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

// The settings and the file list come from run.trace, while the account comes from run.used by way
// of tracingAccount; with a private copy these are two setups.
void printTrace(std::ostream &out, const RunContext &run)
{
    const TraceSetup &trace = run.trace;
    field(out, tr("Looked for in"), kTraceDirectory);
    // The directory stands above as it is configured, and its expansion here under it: the empty
    // label puts it in the value column.
    field(out, "", "= " + hostText(trace.directory) + (run.temporaryLocation ? tr(" (temporary)") : ""));
    if (run.machineWideUnset)
        field(out, "", "(" + machineWideNote(run) + ")");
    field(out, "log4crc.xml", trace.configSize < 0 ? tr("absent") : say("present, {1}", {sizeText(trace.configSize)}));
    const TracingAccount account = tracingAccount(run);
    field(out, tr("Tracing"), accountText(run, account));
    for (const std::string &reported : run.observed.reports)
        field(out, tr("Library reported"), hostText(reported));
    // Everything below reads settings that only an accepted setup provides. The account above is
    // printed first, so a refused setup still shows why tracing is off.
    if (!trace.accepted)
        return;
    // Both values must be above 0 for rotation. The count shown is capped: nbmaxfile 12 reads as 9
    // backups and nbmaxfile 3 as 3, while traceJson gives the number as configured.
    if (trace.filesize > 0 && trace.nbmaxfile > 0) {
        field(out, tr("Rotation"),
              say("past {1}, keeping {2}",
                  {sizeText(trace.filesize),
                   trPlural("{1} backup", "{1} backups", static_cast<size_t>(std::min(trace.nbmaxfile, 9)))}));
    } else {
        field(out, tr("Rotation"),
              say("off (nbmaxfile {1}, filesize {2})",
                  {std::to_string(trace.nbmaxfile), std::to_string(trace.filesize)}));
    }
    std::string unit = tr("none");
    // No value prints as none; an empty string prints as an empty pair of quotes. Tabs are written
    // as a backslash and a t so that they can be seen: a tab and a blank come out as three
    // characters between the quotes.
    if (trace.indentation) {
        std::string written;
        for (char c : *trace.indentation)
            written += c == '\t' ? std::string("\\t") : std::string(1, c);
        unit = say("\"{1}\" per level", {written});
    }
    field(out, tr("Indentation"), unit);
    field(out, tr("Priority"), say("{1} (category TUXAN)", {trace.priority}));
    out << '\n' << tr("Trace files") << '\n';
    for (const TraceFile &file : trace.files) {
        const bool tuxan = trace.tuxan && trace.tuxan->appender == file.appender;
        out << "  " << hostText(file.path) << '\n';
        field(out, std::string("    ") + tr("appender"), tuxan ? say("{1} (category TUXAN)", {toUtf8(file.appender)})
                                                                 : toUtf8(file.appender));
        field(out, std::string("    ") + tr("type"),
              file.writes ? say("{1}, layout {2}", {toUtf8(file.type), toUtf8(file.layout)})
                          : say("{1}, layout {2}: writes nothing", {toUtf8(file.type), toUtf8(file.layout)}));
        // An appender that writes nothing has no file state, resolution or backups to tell of.
        if (!file.writes)
            continue;
        field(out, std::string("    ") + tr("file"), stateText(fileStateOf(file.path)));
        if (const std::string note = relativeNameNote(run, file.path); !note.empty())
            field(out, std::string("    ") + tr("resolves"), hostText(note));
        if (file.backups.empty())
            field(out, std::string("    ") + tr("backups"), tr("none"));
        for (const TraceFile::Backup &backup : file.backups) {
            field(out, "    " + say("backup {1}", {std::to_string(backup.number)}),
                  hostText(backup.path) + ", " + sizeText(backup.size));
        }
    }
    // An entry with no appender is a file that none of the configured appenders names, made during
    // the run. One that is gone by the end of the run is left out.
    for (const WrittenFile &file : run.observed.files) {
        if (!file.appender.empty() || !file.after.present)
            continue;
        out << "  " << hostText(platform_native_path(file.path)) << '\n';
        field(out, std::string("    ") + tr("new"),
              say("made in the current folder during this run, {1}", {stateText(file.after)}));
    }
}

// Unlike printTrace it does not stop at a refused setup: the same keys are written, with null
// where a value is missing, so a reader can count on them. Just note depends on the run.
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
    // writtenTo is filled only for the destinations "file" and "bareFile".
    const bool wrote = !account.writtenTo.empty();
    // file is the path configured in run.trace, writtenTo the file this run wrote; they can differ
    // with a private copy. privateCopy is true in the same cases in which accountText adds its
    // remark about the copy.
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
        {"reason", account.on ? Json(nullptr) : Json(account.reason)}};
    Json reported = Json::array();
    for (const std::string &line : run.observed.reports)
        reported.push_back(hostText(line));
    document["libraryErrors"] = reported;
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
    // Only run.context is used afterwards, so neither the lint nor a reading of the configuration
    // is asked for.
    if (const std::optional<int> status =
            startLibraryRun(options, {.lint = RunSteps::Lint::none, .readConfiguration = false, .showTrace = false}, run))
        return *status;
    if (options.json)
        std::cout << jsonText(traceJson(run.context)) << '\n';
    else
        printTrace(std::cout, run.context);
    // Tracing that is off, or a refused setup, is an answer and not a failure: once the run has
    // started, the status is kExitOk.
    return kExitOk;
}

} // namespace

// The needs leave out kNeedsConfiguration, in keeping with readConfiguration = false in runTrace;
// the two should change together.
const Command kTraceCommand = {
    .name = "trace",
    .summary = N_("Where the trace goes, whether it is on, its files"),
    .description =
        N_("Tells where log4crc.xml is looked for, whether tracing is on and where its lines went (one call\n"
           "is made, and every file its appenders name, standard error and the current folder are watched),\n"
           "what the library reported meanwhile (a rotation it cannot make, and why), the priority and\n"
           "rotation settings, and the trace files and backups as the run left them."),
    .examples = verbatim("tuxan trace --root /srv/brelo"),
    .manual = verbatim("Where _log4crc.xml_ is looked for, whether tracing is on and what the library wrote (one\n"
                       "call is made, and every file its appenders name, standard error and the current folder are\n"
                       "watched): so many lines to a file, bare text, lines to standard error, or nothing to write at\n"
                       "its priority; what the library reported meanwhile (a rotation it cannot make, and why);\n"
                       "then the priority and rotation settings, and the trace files and backups as the run left\n"
                       "them, with how a relative name resolves."),
    .needs = kNeedsLibrary | kNeedsTrace,
    .options = {},
    .run = runTrace};
