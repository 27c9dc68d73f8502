// tuxan log: reading the trace and its backups as calls, listed, summed up,
// followed or drawn.
#include "tools/commands/log.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/host/watch.h"
#include "tools/log/filter.h"
#include "tools/log/listing.h"
#include "tools/log/pairing.h"
#include "tools/log/stream.h"
#include "tools/log/summary.h"
#include "tools/log/svg.h"
#include "tools/text.h"
#include "tools/tracefiles.h"

namespace {

constexpr size_t kFollowFirst = 10; // calls shown before following, as tail -F shows lines
// Without change notification the files are looked at this often, so that a
// line shows within 100 ms of being written.
constexpr auto kLookWithoutNotice = std::chrono::milliseconds(50);
// The upper limit given to readCount for both --slow and -n. In milliseconds it is about 31 years,
// and it fits a long long with ample room.
constexpr long long kLargestCount = 1'000'000'000'000LL;
// What the listing says when no call or line matched, as journalctl does
// (not when following: calls may still come).
constexpr const char *kNoEntries = "-- No entries --\n";

// The ids given to --pid or --tid, each in every form it may stand for; an
// error message for one that is no id.
std::optional<std::string> readIds(const std::vector<std::string> &texts, std::vector<unsigned long> &ids,
                                   const char *option, const char *what)
{
    // Stops at the first text that is no id. Ids already added stay in `ids`, which does no harm
    // as the caller then gives up the whole request.
    for (const std::string &text : texts) {
        const std::vector<unsigned long> choices = readIdChoices(text);
        if (choices.empty())
            return std::string(option) + ": \"" + text + "\" is not a " + what +
                   " id: give it in hexadecimal as the trace writes it (1A2C) or in decimal as --json prints it "
                   "(6700)";
        // All the readings are kept, since the text alone cannot tell them apart: 6700 is process
        // 6700 in decimal, but 26368 if the digits are hexadecimal. 1A2C can only be hexadecimal,
        // and is 6700.
        ids.insert(ids.end(), choices.begin(), choices.end());
    }
    return std::nullopt;
}

// Checks the form of a time before the trace is opened, so that a mistyped one is a usage error
// and not an empty listing.
std::optional<std::string> checkTimeBound(const std::string &text, const char *option)
{
    // The zeros stand in for the present time and the trace's first day, and the value read is
    // thrown away. LogRun::setBounds reads the text again once the first day is known. An empty
    // text means the option was not given.
    if (text.empty() || readTimeBound(text, 0, 0))
        return std::nullopt;
    return std::string(option) + ": \"" + text +
           "\" is not a time: give it as the trace writes it (05/03/2024 14:07:09.120, 05/03/2024, 14:07), "
           "as --json prints it (2024-03-05T14:07:09.120), as today or yesterday, or as an age (30s, 10m, 2h, 1d)";
}

// Looks up the trace file of the category TUXAN in the installed configuration. The reason for a
// failure goes to `err` with the "tuxan: " prefix and a line end, both of which readRequest takes
// off again.
std::optional<std::string> defaultTraceFile(std::ostream &err)
{
    const TraceSetup setup = inspectTraceSetup();
    if (!setup.accepted) {
        err << "tuxan: no trace file given, and none is configured: " << setup.problem << " (" << setup.configFile
            << ")\n";
        return std::nullopt;
    }
    // The configuration was accepted, but has no TUXAN entry or one that writes to no file, so
    // there is no path to fall back on.
    if (!setup.tuxan || !setup.tuxan->writes) {
        err << "tuxan: no trace file given, and " << setup.configFile << " sends TUXAN to no file\n";
        return std::nullopt;
    }
    return setup.tuxan->path;
}

// Names the lines kept in firstUnreadable one by one, then gives the total if there were more.
// With 5 kept out of 8, five warnings are followed by one line saying 8 in all; with 5 out of 5
// there is no total.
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
               "or an age (*30s*, *10m*, *2h*, *1d*). Seconds may have a fraction (*14:07:09.5*); a date\n"
               "and time may end with an offset from UTC (*Z*, *+02:00*), read as that instant in local time."),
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
    {.name = "-g, --grep",
     .value = "PATTERN",
     .summary = N_("Only calls with a line whose message matches PATTERN (a regular expression; letter case aside "
                   "unless it holds a capital), and such lines outside calls"),
     .help = nullptr,
     .manual = verbatim("Only calls with a line (a step, a value read, an ERROR line) whose message matches _PATTERN_,\n"
               "a regular expression as in JavaScript, letter case aside unless it holds a capital letter;\n"
               "and such ERROR lines outside calls."),
     .target = [](Options &options) -> OptionTarget { return &options.log.grep; }},
    {.name = "-p, --priority",
     .value = "LEVEL",
     .summary = N_("Only calls with a line of LEVEL or more severe (a failed call counts as ERROR), and such lines "
                   "outside calls"),
     .help = nullptr,
     .manual = verbatim("Only calls with a line of _LEVEL_ or more severe (a failed call counts as an ERROR line),\n"
               "and the lines outside calls as severe (ERROR and more severe by default). _LEVEL_ is a\n"
               "priority of the trace, in any letter case: *FATAL*, *ALERT*, *CRIT*, *ERROR*, *WARN*,\n"
               "*NOTICE*, *INFO*, *DEBUG*, *TRACE*."),
     .target = [](Options &options) -> OptionTarget { return &options.log.priority; }},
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
    {.name = "--lines",
     .value = nullptr,
     .summary = N_("Print the trace's lines as written, in UTF-8 (its accents converted from Windows-1252), for "
                   "lnav, less or any viewer"),
     .help = nullptr,
     .manual = verbatim("Print the lines of the trace and its backups as written, oldest backup first, converted\n"
               "from Windows-1252 to UTF-8 and with their control bytes escaped, for viewers that\n"
               "read UTF-8 (*lnav*, *less*): *tuxan log --lines > trace.log; lnav trace.log*. With\n"
               "*--follow*, the last lines (10, or *-n* _N_), then each new one; with *-n* _N_ alone, the\n"
               "last _N_."),
     .target = [](Options &options) -> OptionTarget { return &options.log.lines; }},
};

// The closing account of a reading that ends, called by reportRun. followTrace does not come here:
// it prints the unreadable lines itself as they turn up.
void reportIssues(const PairingIssues &issues, std::ostream &err)
{
    reportUnreadable(issues, err);
    if (issues.droppedEntries > 0)
        err << "tuxan: " << issues.droppedEntries
            << " entries never closed were dropped (a thread keeps its newest open entries only)\n";
    // These calls were shown, but as unfinished, because the limit on open entries over all
    // threads was reached. The limit is printed so that the reader can tell this from a call that
    // truly never ended.
    if (issues.callsLetGo > 0)
        err << "tuxan: " << issues.callsLetGo << " calls still open were shown unfinished: the threads together had "
            << kMostOpenEntriesInAll << " entries open\n";
}

// What the command line asks for, checked.
struct LogRequest {
    // Complete except for `since` and `until`, which LogRun::setBounds fills in on its own copy.
    CallFilter filter;
    // The pattern of --grep. It is matched by the pairer, which sees the messages; the filter is
    // told merely that a match was asked for.
    std::optional<TextPattern> text;
    // How many calls, or lines with --lines, to keep from the end. No value means all of them.
    std::optional<size_t> last;
    std::string path;
};

// The options read into `request`; why not, as the usage error to give.
std::optional<std::string> readRequest(const LogOptions &options, LogRequest &request)
{
    // The options are checked in a fixed order and the first mistake is returned, leaving
    // `request` half filled; readLog then drops it. The trace file is looked up last, so a
    // mistyped option is reported even where no trace is configured.
    CallFilter &filter = request.filter;
    filter.errorsOnly = options.errors;
    for (const std::string &name : options.calls) {
        std::string problem;
        const std::optional<std::string> known = readExportName(name, problem);
        if (!known)
            return "--call: " + problem;
        // The name stored is the one readExportName gives back, not the user's spelling, so the
        // letter case typed does not matter later.
        filter.names.push_back(*known);
    }
    if (const auto problem = readIds(options.processIds, filter.processIds, "--pid", "process"))
        return problem;
    if (const auto problem = readIds(options.threadIds, filter.threadIds, "--tid", "thread"))
        return problem;
    if (const auto problem = checkTimeBound(options.since, "--since"))
        return problem;
    if (const auto problem = checkTimeBound(options.until, "--until"))
        return problem;
    if (!options.slow.empty()) {
        // Tested as an optional, not as a number, so a count of 0 is not mistaken for a failed
        // reading.
        filter.slowMs = readCount(options.slow, kLargestCount);
        if (!filter.slowMs)
            return "--slow: \"" + options.slow + "\" is not a number of milliseconds (for example 50)";
    }
    if (!options.priority.empty()) {
        filter.severity = readPriorityName(options.priority);
        if (!filter.severity)
            return "--priority: \"" + options.priority +
                   "\" is not a priority of the trace (FATAL, ALERT, CRIT, ERROR, WARN, NOTICE, INFO, DEBUG, TRACE)";
    }
    if (!options.grep.empty()) {
        std::string problem;
        request.text = TextPattern::read(options.grep, problem);
        if (!request.text)
            return "--grep: \"" + options.grep + "\" is not a regular expression (" + problem + ")";
        // Without this flag the filter would not know that a call needs a matching line, as the
        // pattern itself stays outside it.
        filter.textAsked = true;
    }
    if (!options.last.empty()) {
        const std::optional<long long> count = readCount(options.last, kLargestCount);
        if (!count)
            return "-n: \"" + options.last + "\" is not a number of calls (for example 10)";
        request.last = static_cast<size_t>(*count);
    } else if (options.follow) {
        // Only when -n is absent. Without --follow and without -n, `last` stays empty and the
        // listing is not cut.
        request.last = kFollowFirst;
    }
    request.path = options.file;
    if (request.path.empty()) {
        // The reason is caught in a string rather than sent to the error stream, so that readLog
        // can report it through failOnto like the other usage errors, also with --json.
        std::ostringstream why;
        const std::optional<std::string> configured = defaultTraceFile(why);
        if (!configured) {
            std::string message = why.str();
            // rfind from position 0 matches at the very start or not at all; 7 is the length of
            // "tuxan: ".
            if (message.rfind("tuxan: ", 0) == 0)
                message.erase(0, 7);
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            return message;
        }
        request.path = *configured;
    }
    return std::nullopt;
}

// One reading of the trace: lines paired into calls, each call as it ends
// filtered, then listed, summed up or placed on the timeline.
class LogRun {
public:
    // Members are built in the order of their declaration, not of this list. `options` and `out`
    // are kept as references and must outlive the run. The handlers capture `this`, so the object
    // must stay where it was built. With neither --since nor --until, boundsSet starts true and
    // setBounds has nothing to do.
    LogRun(const LogOptions &options, const LogRequest &request, bool json, std::ostream &out)
        : options(options), filter(request.filter), out(out), printer(out, style(options, json), request.last),
          listing(!options.summary && options.svg.empty()), follow(options.follow),
          pairer(pairingOptions(options, request), handlers()), stream(request.path), now(localNow()),
          boundsSet(options.since.empty() && options.until.empty()), lastLines(request.last),
          holdingLines(request.last.has_value())
    {
    }

    // Where the trace stream sends each line: straight to the output with --lines, else to the
    // pairer, which calls back into call() and loose(). With --lines no call is ever formed. The
    // sink captures `this` and must not outlive the run.
    TraceStream::Sink sink()
    {
        if (options.lines)
            return [this](std::string_view line, const std::string &, long long) { this->line(line); };
        return [this](std::string_view line, const std::string &file, long long number) {
            pairer.line(line, file, number);
        };
    }
    // --lines: what -n holds is printed; from then on each line as it comes.
    void releaseLines()
    {
        // Printed oldest first. The deque is then emptied and the holding ended, so a second call
        // prints nothing twice, and it is harmless when -n or --lines was not given.
        for (const std::string &held : heldLines)
            out << held;
        heldLines.clear();
        holdingLines = false;
        out.flush();
    }
    TraceStream &trace() { return stream; }
    CallPairer &pairing() { return pairer; }
    CallPrinter &listed() { return printer; }
    const CallSummary &summed() const { return summary; }
    const Timeline &timeline() const { return placed; }
    // Whether calls are being listed at all. reportRun asks this before it says that there were no
    // entries, which would be wrong beside a summary or a picture.
    bool lists() const { return listing && !options.lines; }

private:
    static ListingStyle style(const LogOptions &options, bool json)
    {
        // JSON output never carries colour, whatever the caller decided for the terminal.
        return {json, options.tree, options.colour && !json, options.errors};
    }
    static CallPairer::Options pairingOptions(const LogOptions &options, const LogRequest &request)
    {
        CallPairer::Options chosen;
        // Nested steps are kept only for a listing with --tree; the summary and the picture do
        // without them, which spares memory on a long trace.
        chosen.keepTree = options.tree && options.summary == false && options.svg.empty();
        chosen.priorities = request.filter.severity.has_value();
        // With --priority the same level decides which lines outside calls are passed on; without
        // it the pairer's own default stands.
        chosen.looseSeverity = request.filter.severity.value_or(chosen.looseSeverity);
        // The pattern is copied into the function, which therefore does not depend on the request
        // staying alive.
        if (request.text)
            chosen.text = [pattern = *request.text](std::string_view message) { return pattern.found(message); };
        return chosen;
    }
    CallPairer::Handlers handlers()
    {
        CallPairer::Handlers given;
        // Both handlers take what they are given by rvalue and move it on, so a call with a large
        // tree is not copied on its way to the printer.
        given.call = [this](Call &&call) { this->call(std::move(call)); };
        given.looseError = [this](LooseError &&line) { this->loose(std::move(line)); };
        return given;
    }
    // Times of day are on the trace's first day, known once a line is read.
    void setBounds()
    {
        // Runs once, at the first call or loose line, as a time of day needs the day on which the
        // trace begins.
        if (boundsSet)
            return;
        boundsSet = true;
        // For --since 14:07 the day comes from pairer.firstDay(): if the trace begins on
        // 05/03/2024, the bound is 14:07 on that day. An age such as 10m counts back from `now`,
        // taken when the run was built, so it does not slide forward under --follow.
        if (!options.since.empty())
            filter.since = readTimeBound(options.since, now, pairer.firstDay());
        if (!options.until.empty())
            filter.until = readTimeBound(options.until, now, pairer.firstDay());
    }
    void call(Call &&call)
    {
        // Must come before the filter is asked: until then `since` and `until` are empty and
        // earlier calls would pass.
        setBounds();
        if (!filter.matches(call))
            return;
        // The summary and the timeline look at the call first, because the printer takes it by
        // move and nothing may use it afterwards. Both can be asked for together.
        if (options.summary)
            summary.add(call);
        if (!options.svg.empty())
            placed.add(call);
        if (listing)
            printer.call(std::move(call));
        // While following, each call must show at once and not wait for the buffer to fill. In a
        // plain reading the stream buffers as usual, which is faster.
        if (follow)
            out.flush();
        if (!out)
            stream.stop(); // nobody reads on (a closed pipe)
    }
    void line(std::string_view text)
    {
        // Traces with Windows line ends leave a carriage return at the end of the line; it is
        // dropped before the conversion, so that it is not shown as an escaped control byte.
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        std::string shown = toUtf8Shown(text);
        shown += '\n';
        // Without -n, or once releaseLines has run, lines go straight out. Until then they are
        // held, since which ones are the last is known only at the end.
        if (!holdingLines) {
            out << shown;
            if (follow)
                out.flush();
        } else {
            heldLines.push_back(std::move(shown));
            if (heldLines.size() > *lastLines)
                heldLines.pop_front();
        }
        if (!out)
            stream.stop();
    }
    void loose(LooseError &&line)
    {
        // A loose line may come before the first call, so the bounds are set here as well.
        setBounds();
        if (!filter.matches(line))
            return;
        // Counted in the summary but not drawn: a line outside calls has no place on the timeline
        // of calls.
        if (options.summary)
            summary.addLooseError();
        if (listing)
            printer.loose(std::move(line));
    }

    const LogOptions &options;
    // A copy and not a reference, because setBounds writes the time bounds into it.
    CallFilter filter;
    std::ostream &out;
    CallPrinter printer;
    CallSummary summary;
    Timeline placed;
    // False with --summary or --svg, which take the place of the listing.
    bool listing;
    bool follow;
    // Declared after the printer, the summary and the timeline that its handlers write to, so it
    // is destroyed before them.
    CallPairer pairer;
    TraceStream stream;
    // One reading of the clock for the whole run, so that --since and --until are measured from
    // the same moment.
    long long now;
    bool boundsSet;
    std::optional<size_t> lastLines;
    // True from the start when -n is given or --follow implies it, and false for good after
    // releaseLines.
    bool holdingLines;
    std::deque<std::string> heldLines;
};

// --follow: each new call as it ends, across rotations, until told to stop.
int followTrace(LogRun &run, const std::string &path, std::ostream &out, std::ostream &err,
                const FollowControl &control)
{
    // What was held during the first reading is let out before the waiting begins. Both are called
    // whatever the mode, as the one that does not apply holds nothing. From here on calls and
    // lines print as they come.
    run.listed().release();
    run.releaseLines();
    PlatformWatch *watch = platform_watch_open(path.c_str());
    // How many entries of firstUnreadable have been told. It starts at 0, so the first round also
    // reports the lines met while the existing trace was read.
    size_t reported = 0;
    // The count already warned about. The stream's figure only has to rise above it for a new
    // warning, so one loss is not reported again on each round.
    long long rotatedAway = 0;
    const TraceStream::Sink sink = run.sink();
    // Without a keepFollowing function the loop has no end of its own, and the command runs until
    // the process is stopped. With one, it is asked before each round.
    while (!control.keepFollowing || control.keepFollowing()) {
        const PairingIssues &issues = run.pairing().issues();
        for (; reported < issues.firstUnreadable.size(); ++reported) {
            err << issues.firstUnreadable[reported].file << ':' << issues.firstUnreadable[reported].line
                << ": warning: not a line of the trace (torn or foreign), skipped\n";
        }
        if (run.trace().rotatedAway() > rotatedAway) {
            rotatedAway = run.trace().rotatedAway();
            err << path << ": warning: the trace rotated past its last backup before it was read again: "
                << "calls may be missing\n";
        }
        // With a watch, the wait can end early on a change, and fallbackMilliseconds bounds it.
        // Without one, the sleep is the shorter of 50 ms and the fallback: a fallback of 1000
        // gives 50, one of 20 gives 20.
        if (watch != nullptr)
            platform_watch_wait(watch, control.fallbackMilliseconds);
        else
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
                kLookWithoutNotice, std::chrono::milliseconds(control.fallbackMilliseconds)));
        // Uses the same sink as the first reading, so a call whose start was read before following
        // began is still paired with its end.
        run.trace().poll(sink);
        // Done on each round, so that a run of like failures under --errors has its count shown
        // now and not only when a different call arrives.
        run.listed().closeRepeats();
        out.flush();
    }
    platform_watch_close(watch);
    return kExitOk;
}

// What the reading ends with: the listing's last calls, the summary or the
// picture, and the lines that could not be read.
int reportRun(LogRun &run, const LogOptions &options, bool json, std::ostream &out, std::ostream &err)
{
    // Comes before the return below, because with --lines and -n the last lines are still held at
    // this point and would be lost.
    run.releaseLines();
    if (options.lines)
        return kExitOk;
    // Ends the pairing before the printer is released, so that whatever finish() still hands over
    // is counted among the last N calls. closeRepeats comes last, when no further call can join
    // the repeats.
    run.pairing().finish();
    run.listed().release();
    run.listed().closeRepeats();
    // With --json an empty result prints nothing, so that a program reading one object per call
    // does not meet a line of plain text.
    if (run.lists() && run.listed().listed() == 0 && !json)
        out << kNoEntries;
    // The pairing issues go into the summary itself, in both forms, as they tell how far its
    // figures can be relied on.
    if (options.summary) {
        if (json)
            out << run.summed().json(run.pairing().issues()) << '\n';
        else
            run.summed().print(out, run.pairing().issues());
    }
    if (!options.svg.empty()) {
        // Binary, so that the bytes reach the file as written, without line ends being converted
        // on Windows.
        std::ofstream picture(options.svg, std::ios::binary);
        if (!picture)
            return failOnto(out, err, json, kExitUsage, "--svg: cannot write " + options.svg);
        // False here means that no call had a time to place, as with a trace whose layout writes
        // none. It is reported as a usage error.
        if (!run.timeline().write(picture))
            return failOnto(out, err, json, kExitUsage,
                            "--svg: no call with a time to draw (the basic layout writes none)");
        if (json) {
            // The ordered form of the JSON type keeps the keys as written here: svg, calls, lanes.
            // The default type would sort them by name.
            const nlohmann::ordered_json drawn = {{"svg", hostText(options.svg)},
                                                  {"calls", run.timeline().placed()},
                                                  {"lanes", run.timeline().laneCount()}};
            out << drawn.dump(2) << '\n';
        } else {
            out << options.svg << ": " << run.timeline().placed() << " calls in " << run.timeline().laneCount()
                << " lanes\n";
        }
    }
    // Last and on the error stream, so the warnings neither mix with the results nor break JSON
    // read from standard output.
    reportIssues(run.pairing().issues(), err);
    return kExitOk;
}

} // namespace

// Checks the request, reads the trace with its backups through one LogRun, then either follows it
// or reports what was found. Output goes to the streams passed in, and the colour must already be
// decided in `options`, since this function does not look at the terminal.
int readLog(const LogOptions &options, bool json, std::ostream &out, std::ostream &err, const FollowControl &control)
{
    LogRequest request;
    if (const std::optional<std::string> problem = readRequest(options, request))
        return failOnto(out, err, json, kExitUsage, *problem);
    // These checks come before LogRun is built, so a refused combination reads nothing from the
    // trace.
    if (options.lines && json)
        return failOnto(out, err, json, kExitUsage, "--lines: the lines are text; without --lines, --json lists calls");
    // Said here rather than as each option's excludes, which the help would
    // repeat under every one of them.
    const bool callOptions = options.tree || options.errors || options.summary || !options.svg.empty() ||
                             !options.processIds.empty() || !options.threadIds.empty() || !options.calls.empty() ||
                             !options.since.empty() || !options.until.empty() || !options.slow.empty() ||
                             !options.grep.empty() || !options.priority.empty();
    // --follow and -n are left out of callOptions on purpose: LogRun::line honours both for plain
    // lines.
    if (options.lines && callOptions)
        return failOnto(out, err, json, kExitUsage,
                        "--lines prints the trace's lines: the options that choose or draw calls do not go with it");
    LogRun run(options, request, json, out);
    // Nothing readable is an error for a single reading, but not with --follow, where the file may
    // still be created and the loop goes on looking for it.
    if (!run.trace().readAll(run.sink()) && !options.follow)
        return failOnto(out, err, json, kExitUsage, "cannot read " + request.path + " or any of its backups");
    if (options.follow)
        return followTrace(run, request.path, out, err, control);
    return reportRun(run, options, json, out, err);
}

namespace {

// Reads the trace, loads no library.
int runLog(const Options &options)
{
    // A copy, because the options come in as const and the colour has to be filled in from the
    // terminal and --color.
    LogOptions log = options.log;
    log.colour = colourOnStandardOutput(options);
    return readLog(log, options.json, std::cout, std::cerr);
}

} // namespace

// `needs` is kNeedsTrace, where lint has 0: without FILE the path comes from the installed
// log4crc.xml.
const Command kLogCommand = {
    .name = "log",
    .summary = N_("The trace read as calls: who called what, how long, what failed"),
    .description =
        N_("The log and its backups are read as one stream, oldest backup first. Lines that are\n"
        "not the library's are skipped and reported. With --json: one JSON object per call\n"
        "and line (pid, tid, call, start, end, durationMs, code, codeHex, codeName, errors, unfinished).\n"
        "--follow shows the last 10 calls (or -n N), then each call as it ends. Each call is\n"
        "printed as it ends; failed calls are coloured on a terminal (see --color). When nothing\n"
        "matches, the listing says \"-- No entries --\". Under --errors, failures alike that follow\n"
        "one another are shown once, with how many more there were."),
    .examples = verbatim("tuxan log --errors --since 1h\n"
                "tuxan log -p WARN -g 'brelo|PAD' --since 2024-03-05T14:07:09.5+01:00\n"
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
