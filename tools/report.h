// What the three commands print: aligned text for a terminal, or one JSON
// document with stable field names.
#pragma once

#include <optional>
#include <ostream>
#include <string>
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
};

using Json = nlohmann::ordered_json;

void printShow(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot);
Json showJson(const RunContext &run, const ConfigurationSnapshot &snapshot);

// The lint's account of the library's refusal `code`: the error finding with
// that code; none when the configuration loads or the lint saw no such fault.
std::optional<Finding> refusalFinding(const Findings &findings, uint16_t code);

void printCheck(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
                const std::optional<Finding> &refusal);
Json checkJson(const RunContext &run, const ConfigurationSnapshot &snapshot, const std::optional<Finding> &refusal);

void printTrace(std::ostream &out, const RunContext &run);
Json traceJson(const RunContext &run);

// Whether `check` accepts the configuration: it loads, and the exports agree.
bool configurationAccepted(const ConfigurationSnapshot &snapshot);
