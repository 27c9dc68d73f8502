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
#include "tools/tracefiles.h"

// What a run found besides the library's answers.
struct RunContext {
    std::string libraryPath;
    std::string configurationFile;     // where the library reads brelo.ini
    bool temporaryLocation = false;    // --ini: the location is removed at exit
    TraceSetup trace;                  // log4crc.xml, read after the calls
    bool traceWatched = false;         // a trace file of the category TUXAN was watched
    std::vector<TraceLine> traceLines; // the lines this run added to it
    bool showTrace = false;            // print those lines (--ini with --log-config)
    bool live = false;                 // --live: the run traced into the installed trace files
    std::string ownTrace;              // the file this run's own trace went to, when it made one
    bool machineWideUnset = false;     // ALLUSERSPROFILE was not set: neither file can be found machine-wide
    std::vector<std::string> libraryErrors; // what the library reported during the run (sd_error), line by line
};

// "ALLUSERSPROFILE is not set: ..." when it is the cause, else empty.
std::string machineWideNote(const RunContext &run);

using Json = nlohmann::ordered_json;

// `text` padded with blanks to `width`.
std::string padded(std::string text, size_t width);
// "LABEL              VALUE", the label in a column of its own.
void field(std::ostream &out, const std::string &label, const std::string &value);
// "1 line", "3 lines".
std::string plural(size_t count, const char *one, const char *many);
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
// The lines this run traced, when they are to be shown.
void printTraceLines(std::ostream &out, const RunContext &run);

Json traceLinesJson(const RunContext &run);
Json stringList(const std::vector<std::string> &items);
// The fields that show and check share: where, which library, and the outcome
// (with the warnings that only the library's answers show; those of the lint
// are its findings).
Json statusJson(const RunContext &run, const ConfigurationSnapshot &snapshot);

// Whether tracing is on, from what this run's call wrote; the reason when off.
std::pair<bool, std::string> tracingState(const RunContext &run);

// Whether `check` accepts the configuration: it loads, and the exports agree.
bool configurationAccepted(const ConfigurationSnapshot &snapshot);
