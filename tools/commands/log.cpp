// tuxan log: reading the trace and its backups as calls, listed, summed up,
// followed or drawn.
#include "tools/commands/log.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/host/watch.h"
#include "tools/log/filter.h"
#include "tools/log/listing.h"
#include "tools/log/pairing.h"
#include "tools/log/stream.h"
#include "tools/log/summary.h"
#include "tools/log/svg.h"
#include "tools/tracefiles.h"

namespace {

constexpr size_t kFollowFirst = 10; // calls shown before following, as tail -F shows lines
// Without change notification the files are looked at this often, so that a
// line shows within 100 ms of being written.
constexpr auto kLookWithoutNotice = std::chrono::milliseconds(50);
constexpr long long kLargestCount = 1'000'000'000'000LL;

// The ids given to --pid or --tid, each in every form it may stand for; an
// error message for one that is no id.
std::optional<std::string> readIds(const std::vector<std::string> &texts, std::vector<unsigned long> &ids,
                                   const char *option, const char *what)
{
    for (const std::string &text : texts) {
        const std::vector<unsigned long> choices = readIdChoices(text);
        if (choices.empty())
            return std::string(option) + ": \"" + text + "\" is not a " + what +
                   " id: give it in hexadecimal as the trace writes it (1A2C) or in decimal as --json prints it "
                   "(6700)";
        ids.insert(ids.end(), choices.begin(), choices.end());
    }
    return std::nullopt;
}

std::optional<std::string> checkTimeBound(const std::string &text, const char *option)
{
    if (text.empty() || readTimeBound(text, 0, 0))
        return std::nullopt;
    return std::string(option) + ": \"" + text +
           "\" is not a time: give it as the trace writes it (05/03/2024 14:07:09.120, 05/03/2024, 14:07), "
           "as --json prints it (2024-03-05T14:07:09.120), as today or yesterday, or as an age (30s, 10m, 2h, 1d)";
}

std::optional<std::string> defaultTraceFile(std::ostream &err)
{
    const TraceSetup setup = inspectTraceSetup();
    if (!setup.accepted) {
        err << "tuxan: no trace file given, and none is configured: " << setup.problem << " (" << setup.configFile
            << ")\n";
        return std::nullopt;
    }
    if (!setup.tuxan || !setup.tuxan->writes) {
        err << "tuxan: no trace file given, and " << setup.configFile << " sends TUXAN to no file\n";
        return std::nullopt;
    }
    return setup.tuxan->path;
}

void reportUnreadable(const PairingIssues &issues, std::ostream &err)
{
    for (const UnreadableLine &line : issues.firstUnreadable)
        err << line.file << ':' << line.line << ": warning: not a line of the trace (torn or foreign), skipped\n";
    if (issues.unreadable > static_cast<long long>(issues.firstUnreadable.size()))
        err << "tuxan: " << issues.unreadable << " lines could not be read in all\n";
}

// The options of `log`, in the order of its help.
const OptionSpec kLogOptions[] = {
    {.name = "FILE",
     .value = nullptr,
     .summary = N_("The trace file (default: the one log4crc.xml names for TUXAN)"),
     .help = nullptr,
     .manual = nullptr,
     .completion = Completion::file,
     .target = [](Options &options) -> OptionTarget { return &options.log.file; }},
    {.name = "--tree",
     .value = nullptr,
     .summary = N_("Show the nested steps and the values read, indented"),
     .help = nullptr,
     .manual = verbatim("Every call with its nested steps, the values read and the ERROR lines, indented."),
     .target = [](Options &options) -> OptionTarget { return &options.log.tree; }},
    {.name = "--errors",
     .value = nullptr,
     .summary = N_("Only failed calls and calls with ERROR lines"),
     .help = nullptr,
     .manual = verbatim("Only failed calls and calls that wrote ERROR lines."),
     .target = [](Options &options) -> OptionTarget { return &options.log.errors; }},
    {.name = "--pid",
     .value = "ID",
     .summary = N_("Only this process (hexadecimal as in the trace, or decimal as --json prints it)"),
     .help = nullptr,
     .manual = verbatim("Only this process: its id in hexadecimal as the trace writes it, or in decimal as\n"
               "*--json* prints it; may be repeated."),
     .flags = kOptionRepeatable,
     .target = [](Options &options) -> OptionTarget { return &options.log.processIds; }},
    {.name = "--tid",
     .value = "ID",
     .summary = N_("Only this thread (hexadecimal or decimal, as --pid)"),
     .help = nullptr,
     .manual = verbatim("Only this thread (hexadecimal or decimal, as *--pid*); may be repeated."),
     .flags = kOptionRepeatable,
     .target = [](Options &options) -> OptionTarget { return &options.log.threadIds; }},
    {.name = "--call",
     .value = "NAME",
     .summary = N_("Only calls of this export (any letter case)"),
     .help = nullptr,
     .manual = verbatim("Only calls of this export, in any letter case; may be repeated."),
     .completion = Completion::exportName,
     .flags = kOptionRepeatable,
     .target = [](Options &options) -> OptionTarget { return &options.log.calls; }},
    {.name = "--since",
     .value = "TIME",
     .summary = N_("Calls begun at or after TIME (trace time, ISO 8601, today, yesterday, or an age: 10m, 2h, 1d)"),
     .help = nullptr,
     .manual = verbatim("Calls begun at or after _TIME_: a trace time (*05/03/2024 14:07:09.120*, *05/03/2024*,\n"
               "*14:07*), a time as *--json* prints it (*2024-03-05T14:07:09.120*), *today*, *yesterday*,\n"
               "or an age (*30s*, *10m*, *2h*, *1d*)."),
     .target = [](Options &options) -> OptionTarget { return &options.log.since; }},
    {.name = "--until",
     .value = "TIME",
     .summary = N_("Calls begun at or before TIME"),
     .help = nullptr,
     .manual = verbatim("Calls begun at or before _TIME_, written as for *--since*."),
     .target = [](Options &options) -> OptionTarget { return &options.log.until; }},
    {.name = "--slow",
     .value = "MS",
     .summary = N_("Only calls that took at least MS milliseconds"),
     .help = nullptr,
     .manual = verbatim("Only calls that took at least _MS_ milliseconds."),
     .target = [](Options &options) -> OptionTarget { return &options.log.slow; }},
    {.name = "--follow",
     .value = nullptr,
     .summary = N_("Show the last calls (10, or -n N), then each new one as it ends, across rotations (like tail -F)"),
     .help = nullptr,
     .manual = verbatim("Show the last calls (10, or *-n* _N_), then each new one as it ends, across rotations\n"
               "(like *tail -F*)."),
     .target = [](Options &options) -> OptionTarget { return &options.log.follow; }},
    {.name = "-n",
     .value = "N",
     .summary = N_("Only the last N calls"),
     .help = nullptr,
     .manual = verbatim("Only the last _N_ calls (with *--follow*, the calls shown before following)."),
     .target = [](Options &options) -> OptionTarget { return &options.log.last; }},
    {.name = "--summary",
     .value = nullptr,
     .summary = N_("Per export: calls, failures by code, median, 95th percentile and longest duration"),
     .help = nullptr,
     .manual = verbatim("Per export: calls, failures by code, median, 95th percentile and longest\n"
               "duration; per process: first and last call."),
     .excludes = "--follow -n",
     .target = [](Options &options) -> OptionTarget { return &options.log.summary; }},
    {.name = "--svg",
     .value = "FILE",
     .summary = N_("Draw the calls as a timeline picture into FILE"),
     .help = nullptr,
     .manual = verbatim("Draw the calls as a timeline picture into _FILE_."),
     .completion = Completion::file,
     .excludes = "--follow -n",
     .target = [](Options &options) -> OptionTarget { return &options.log.svg; }},
};

void reportIssues(const PairingIssues &issues, std::ostream &err)
{
    reportUnreadable(issues, err);
    if (issues.droppedEntries > 0)
        err << "tuxan: " << issues.droppedEntries
            << " entries never closed were dropped (a thread keeps its newest open entries only)\n";
}

// The listing's lines, all of them or the last calls' only: a call and the
// ERROR lines outside calls that follow it.
class Listing {
public:
    Listing(std::ostream &out, std::optional<size_t> last) : out(out), last(last) {}
    void add(std::string text, bool call)
    {
        if (!holding) {
            out << text;
            return;
        }
        held.push_back({std::move(text), call});
        calls += call;
        while (last && calls > *last) {
            calls -= held.front().call;
            held.pop_front();
            while (!held.empty() && !held.front().call)
                held.pop_front();
        }
    }
    // Prints what is held; from then on every line goes out as it comes.
    void release()
    {
        for (const Entry &entry : held)
            out << entry.text;
        held.clear();
        holding = false;
        out.flush();
    }

private:
    struct Entry {
        std::string text;
        bool call;
    };
    std::ostream &out;
    std::optional<size_t> last;
    bool holding = true;
    std::deque<Entry> held;
    size_t calls = 0;
};

} // namespace

int readLog(const LogOptions &options, bool json, std::ostream &out, std::ostream &err, const FollowControl &control)
{
    const auto usage = [&](const std::string &message) { return failOnto(out, err, json, kExitUsage, message); };
    CallFilter filter;
    filter.errorsOnly = options.errors;
    for (const std::string &name : options.calls) {
        std::string problem;
        const std::optional<std::string> known = readExportName(name, problem);
        if (!known)
            return usage("--call: " + problem);
        filter.names.push_back(*known);
    }
    if (const auto problem = readIds(options.processIds, filter.processIds, "--pid", "process"))
        return usage(*problem);
    if (const auto problem = readIds(options.threadIds, filter.threadIds, "--tid", "thread"))
        return usage(*problem);
    if (const auto problem = checkTimeBound(options.since, "--since"))
        return usage(*problem);
    if (const auto problem = checkTimeBound(options.until, "--until"))
        return usage(*problem);
    if (!options.slow.empty()) {
        filter.slowMs = readCount(options.slow, kLargestCount);
        if (!filter.slowMs)
            return usage("--slow: \"" + options.slow + "\" is not a number of milliseconds (for example 50)");
    }
    std::optional<size_t> last;
    if (!options.last.empty()) {
        const std::optional<long long> count = readCount(options.last, kLargestCount);
        if (!count)
            return usage("-n: \"" + options.last + "\" is not a number of calls (for example 10)");
        last = static_cast<size_t>(*count);
    } else if (options.follow) {
        last = kFollowFirst;
    }
    std::string path = options.file;
    if (path.empty()) {
        std::ostringstream why;
        const std::optional<std::string> configured = defaultTraceFile(why);
        if (!configured) {
            std::string message = why.str();
            if (message.rfind("tuxan: ", 0) == 0)
                message.erase(0, 7);
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            return usage(message);
        }
        path = *configured;
    }

    const long long now = localNow();
    bool boundsSet = options.since.empty() && options.until.empty();
    CallSummary summary;
    Timeline timeline;
    const bool listing = !options.summary && options.svg.empty();
    Listing lines(out, last);
    CallPairer *pairerRef = nullptr;
    // Times of day are on the trace's first day, known once a line is read.
    const auto setBounds = [&] {
        if (boundsSet)
            return;
        boundsSet = true;
        if (!options.since.empty())
            filter.since = readTimeBound(options.since, now, pairerRef->firstDay());
        if (!options.until.empty())
            filter.until = readTimeBound(options.until, now, pairerRef->firstDay());
    };
    CallPairer::Handlers handlers;
    handlers.call = [&](Call &&call) {
        setBounds();
        if (!filter.matches(call))
            return;
        if (options.summary)
            summary.add(call);
        if (!options.svg.empty())
            timeline.add(call);
        if (listing) {
            std::ostringstream text;
            if (json)
                text << callJson(call) << '\n';
            else
                printCall(text, call, options.tree);
            lines.add(text.str(), true);
            if (options.follow)
                out.flush();
        }
    };
    handlers.looseError = [&](LooseError &&error) {
        setBounds();
        if (!filter.matches(error))
            return;
        if (options.summary)
            summary.addLooseError();
        if (listing && !json) {
            std::ostringstream text;
            printLooseError(text, error);
            lines.add(text.str(), false);
        }
    };
    CallPairer pairer(options.tree, std::move(handlers));
    pairerRef = &pairer;
    TraceStream stream(path);
    const TraceStream::Sink sink = [&](std::string_view line, const std::string &file, long long number) {
        pairer.line(line, file, number);
    };
    if (!stream.readAll(sink) && !options.follow)
        return usage("cannot read " + path + " or any of its backups");

    if (options.follow) {
        lines.release();
        PlatformWatch *watch = platform_watch_open(path.c_str());
        size_t reported = 0;
        long long rotatedAway = 0;
        while (!control.keepFollowing || control.keepFollowing()) {
            const PairingIssues &issues = pairer.issues();
            for (; reported < issues.firstUnreadable.size(); ++reported) {
                err << issues.firstUnreadable[reported].file << ':' << issues.firstUnreadable[reported].line
                    << ": warning: not a line of the trace (torn or foreign), skipped\n";
            }
            if (stream.rotatedAway() > rotatedAway) {
                rotatedAway = stream.rotatedAway();
                err << path << ": warning: the trace rotated past its last backup before it was read again: "
                    << "calls may be missing\n";
            }
            if (watch != nullptr)
                platform_watch_wait(watch, control.fallbackMilliseconds);
            else
                std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
                    kLookWithoutNotice, std::chrono::milliseconds(control.fallbackMilliseconds)));
            stream.poll(sink);
            out.flush();
        }
        platform_watch_close(watch);
        return kExitOk;
    }

    pairer.finish();
    lines.release();
    if (options.summary) {
        if (json)
            out << summary.json(pairer.issues()) << '\n';
        else
            summary.print(out, pairer.issues());
    }
    if (!options.svg.empty()) {
        std::ofstream picture(options.svg, std::ios::binary);
        if (!picture)
            return usage("--svg: cannot write " + options.svg);
        if (!timeline.write(picture))
            return usage("--svg: no call with a time to draw (the basic layout writes none)");
        out << options.svg << ": " << timeline.placed() << " calls in " << timeline.laneCount() << " lanes\n";
    }
    reportIssues(pairer.issues(), err);
    return kExitOk;
}

namespace {

// Reads the trace, loads no library.
int runLog(const Options &options) { return readLog(options.log, options.json, std::cout, std::cerr); }

} // namespace

const Command kLogCommand = {
    .name = "log",
    .summary = N_("The trace read as calls: who called what, how long, what failed"),
    .description =
        N_("The log and its backups are read as one stream, oldest backup first. Lines that are\n"
        "not the library's are skipped and reported. With --json: one JSON object per call\n"
        "and line (pid, tid, call, start, end, durationMs, code, codeHex, codeName, errors, unfinished).\n"
        "--follow shows the last 10 calls (or -n N), then each call as it ends."),
    .examples = verbatim("tuxan log --errors --since 1h\n"
                "tuxan log --call LitTableResources --slow 50 --tree\n"
                "tuxan log --summary trace/tuxan.log\n"
                "tuxan log --follow --pid 1A2C\n"
                "tuxan log --svg calls.svg"),
    .manual = verbatim("The trace and its backups read as one stream of calls: who called what, when,\n"
              "how long it took, what it returned and which ERROR lines it wrote. Without _FILE_\n"
              "it reads the file that the installed _log4crc.xml_ names for the category TUXAN."),
    .needs = kNeedsTrace,
    .options = kLogOptions,
    .run = runLog};
