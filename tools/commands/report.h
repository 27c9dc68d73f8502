// What show, check and trace print share: aligned text for a terminal, or
// one JSON document with stable field names.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/client.h"
#include "tools/findings.h"
#include "tools/run_watch.h"
#include "tools/tracefiles.h"

// What a run found besides the library's answers.
struct RunContext {
    std::string libraryPath;
    std::string configurationFile;     // where the library reads brelo.ini
    bool temporaryLocation = false;    // --ini: the location is removed at exit
    TraceSetup trace;                  // log4crc.xml, read after the calls (the installed one, for a private copy)
    TraceSetup used;                   // the log4crc.xml the library read in this run (a private copy's own)
    bool traceWatched = false;         // a trace file of the category TUXAN was watched
    std::vector<TraceLine> traceLines; // the lines this run added to it
    bool showTrace = false;            // print those lines (--ini with --log-config)
    bool live = false;                 // --live: the run traced into the installed trace files
    std::string ownTrace;              // the file this run's own trace went to, when it made one
    bool machineWideUnset = false;     // ALLUSERSPROFILE was not set: neither file can be found machine-wide
    RunObservation observed;           // every place the library wrote during the run
};

// "ALLUSERSPROFILE is not set: ..." when it is the cause, else empty.
std::string machineWideNote(const RunContext &run);

using Json = nlohmann::ordered_json;

// `text` padded with blanks to `width`.
std::string padded(std::string text, size_t width);
// "LABEL              VALUE", the label in a column of its own.
void field(std::ostream &out, const std::string &label, const std::string &value);
std::string sizeText(long size);

// The library and brelo.ini the run used.
void printHeader(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot);
// The code of a refusal, its meaning, the failing check from the trace and,
// when the lint saw it, the lint's account of it.
void printRefusal(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
                  const std::optional<Finding> &refusal = std::nullopt);
// Where this run's own trace went.
void printOwnTrace(std::ostream &out, const RunContext &run);
// A titled list, nothing when empty.
void printList(std::ostream &out, const char *title, const std::vector<std::string> &items);
// The lines this run traced, when they are to be shown; else, when there is a
// log4crc.xml, what the library did with its trace.
void printTraceLines(std::ostream &out, const RunContext &run);

Json traceLinesJson(const RunContext &run);
// The tracing account as JSON: on, priority, destination, writtenTo, linesWritten, bytesWritten, account.
Json tracingJson(const RunContext &run);
Json stringList(const std::vector<std::string> &items);
// The fields that show and check share: where, which library, and the outcome
// (with the warnings that only the library's answers show; those of the lint
// are its findings).
Json statusJson(const RunContext &run, const ConfigurationSnapshot &snapshot);
// A resource record as the exports hand it out.
Json recordJson(const ResourceRecord &record);

// What the library did with its trace during the run, as observed: off (and
// why), or on and where its lines went, how many, or that it had nothing to
// write at its priority.
struct TracingAccount {
    bool on = false;
    // "file", "bareFile" (text without line ends), "standardError", "nowhere"
    // (on, nothing written), or "off".
    std::string destination = "off";
    std::string writtenTo; // the file written, the library's syntax; empty when none
    size_t lines = 0;      // lines written by this run
    long long bytes = 0;   // bytes written by this run
    std::string text;      // "on: 1454 lines to X", "off: ..." (in the language in force)
    std::string reason;    // when off: why, the text after "off: "
};
TracingAccount tracingAccount(const RunContext &run);
// The account's text, with where the file it names lies when that is not
// the file itself (a private copy of an installed one).
std::string accountText(const RunContext &run, const TracingAccount &account);

// How a trace file's name resolves: for one relative to the current folder,
// that each module writes it in its own, and where this run did; empty for
// an absolute one.
std::string relativeNameNote(const RunContext &run, const std::string &path);

// Whether `check` accepts the configuration: it loads, and the exports agree.
bool configurationAccepted(const ConfigurationSnapshot &snapshot);
