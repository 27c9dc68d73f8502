// tuxan log: reading the trace and its backups as calls, listed, summed up,
// followed or drawn.
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "tools/commands/command.h"
#include "tools/log/filter.h"
#include "tools/log/listing.h"
#include "tools/log/pairing.h"
#include "tools/log/stream.h"
#include "tools/log/summary.h"
#include "tools/log/svg.h"
#include "tools/tracefiles.h"

namespace {

constexpr auto kFollowPause = std::chrono::milliseconds(250);

std::optional<unsigned long> readId(const std::string &text)
{
    std::string_view digits = text;
    if (digits.size() > 2 && (digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X"))
        digits.remove_prefix(2);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : digits) {
        const char upper = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
        const int digit = upper >= '0' && upper <= '9'   ? upper - '0'
                          : upper >= 'A' && upper <= 'F' ? upper - 'A' + 10
                                                         : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return value;
}

bool readIds(const std::vector<std::string> &texts, std::vector<unsigned long> &ids, const char *option,
             std::ostream &err)
{
    for (const std::string &text : texts) {
        const std::optional<unsigned long> id = readId(text);
        if (!id) {
            err << "tuxan: " << option << ": \"" << text
                << "\" is not an identifier in hexadecimal as the trace writes it (for example 1A2C)\n";
            return false;
        }
        ids.push_back(*id);
    }
    return true;
}

bool checkTimeBound(const std::string &text, const char *option, std::ostream &err)
{
    if (text.empty() || readTimeBound(text, 0, 0))
        return true;
    err << "tuxan: " << option << ": \"" << text
        << "\" is neither a time as the trace writes it (05/03/2024 14:07:09.120, 05/03/2024, 14:07) "
           "nor an age (30s, 10m, 2h, 1d)\n";
    return false;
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

void addLogOptions(CLI::App &log, LogOptions &options)
{
    // A path such as /logs/tuxan.log is a file, never a /option.
    log.allow_windows_style_options(false);
    log.add_option("FILE", options.file, "The trace file (default: the one log4crc.xml names for TUXAN)");
    log.add_flag("--tree", options.tree, "Show the nested steps and the values read, indented");
    log.add_flag("--errors", options.errors, "Only failed calls and calls with ERROR lines");
    log.add_option("--pid", options.processIds, "Only this process (hexadecimal, as in the trace)")
        ->type_name("ID")
        ->allow_extra_args(false);
    log.add_option("--tid", options.threadIds, "Only this thread (hexadecimal, as in the trace)")
        ->type_name("ID")
        ->allow_extra_args(false);
    log.add_option("--call", options.calls, "Only calls of this export")->type_name("NAME")->allow_extra_args(false);
    log.add_option("--since", options.since, "Calls begun at or after TIME (trace time, or an age: 10m, 2h, 1d)")
        ->type_name("TIME");
    log.add_option("--until", options.until, "Calls begun at or before TIME")->type_name("TIME");
    log.add_option("--slow", options.slowMs, "Only calls that took at least MS milliseconds")
        ->type_name("MS")
        ->check(CLI::NonNegativeNumber);
    CLI::Option *follow =
        log.add_flag("--follow", options.follow, "Keep printing calls as they end, across rotations (like tail -F)");
    log.add_flag("--summary", options.summary,
                 "Per export: calls, failures by code, median, 95th percentile and longest duration")
        ->excludes(follow);
    log.add_option("--svg", options.svg, "Draw the calls as a timeline picture into FILE")
        ->type_name("FILE")
        ->excludes(follow);
}

int readLog(const LogOptions &options, bool json, std::ostream &out, std::ostream &err)
{
    CallFilter filter;
    filter.names = options.calls;
    filter.errorsOnly = options.errors;
    filter.slowMs = options.slowMs;
    if (!readIds(options.processIds, filter.processIds, "--pid", err) ||
        !readIds(options.threadIds, filter.threadIds, "--tid", err) || !checkTimeBound(options.since, "--since", err) ||
        !checkTimeBound(options.until, "--until", err)) {
        return kExitUsage;
    }
    std::string path = options.file;
    if (path.empty()) {
        const std::optional<std::string> configured = defaultTraceFile(err);
        if (!configured)
            return kExitUsage;
        path = *configured;
    }

    const long long now = localNow();
    bool boundsSet = options.since.empty() && options.until.empty();
    CallSummary summary;
    Timeline timeline;
    const bool listing = !options.summary && options.svg.empty();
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
            if (json)
                out << callJson(call) << '\n';
            else
                printCall(out, call, options.tree);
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
        if (listing && !json)
            printLooseError(out, error);
    };
    CallPairer pairer(options.tree, std::move(handlers));
    pairerRef = &pairer;
    TraceStream stream(path);
    const TraceStream::Sink sink = [&](std::string_view line, const std::string &file, long long number) {
        pairer.line(line, file, number);
    };
    if (!stream.readAll(sink) && !options.follow) {
        err << "tuxan: cannot read " << path << " or any of its backups\n";
        return kExitUsage;
    }

    if (options.follow) {
        size_t reported = 0;
        for (;;) {
            const PairingIssues &issues = pairer.issues();
            for (; reported < issues.firstUnreadable.size(); ++reported) {
                err << issues.firstUnreadable[reported].file << ':' << issues.firstUnreadable[reported].line
                    << ": warning: not a line of the trace (torn or foreign), skipped\n";
            }
            std::this_thread::sleep_for(kFollowPause);
            stream.poll(sink);
        }
    }

    pairer.finish();
    if (options.summary) {
        if (json)
            out << summary.json(pairer.issues()) << '\n';
        else
            summary.print(out, pairer.issues());
    }
    if (!options.svg.empty()) {
        std::ofstream picture(options.svg, std::ios::binary);
        if (!picture) {
            err << "tuxan: --svg: cannot write " << options.svg << '\n';
            return kExitUsage;
        }
        if (!timeline.write(picture)) {
            err << "tuxan: --svg: no call with a time to draw (the basic layout writes none)\n";
            return kExitUsage;
        }
        out << options.svg << ": " << timeline.placed() << " calls in " << timeline.laneCount() << " lanes\n";
    }
    reportUnreadable(pairer.issues(), err);
    return kExitOk;
}

// Reads the trace, loads no library.
int runLog(const Options &options) { return readLog(options.log, options.json, std::cout, std::cerr); }

} // namespace

const Command kLogCommand = {
    "log",
    "The trace read as calls: who called what, how long, what failed",
    "The log and its backups are read as one stream, oldest backup first. Lines that are\n"
    "not the library's are skipped and reported. With --json: one JSON object per call\n"
    "and line (pid, tid, call, start, end, durationMs, code, codeHex, codeName, errors, unfinished).\n\n"
    "Examples:\n"
    "  tuxan log --errors --since 1h\n"
    "  tuxan log --call LitTableResources --slow 50 --tree\n"
    "  tuxan log --summary trace/tuxan.log\n"
    "  tuxan log --follow --pid 1A2C\n"
    "  tuxan log --svg calls.svg",
    kNeedsTrace,
    [](CLI::App &command, Options &options) { addLogOptions(command, options.log); },
    runLog};
