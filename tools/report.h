// What the three commands print: aligned text for a terminal, or one JSON
// document with stable field names.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/client.h"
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
};

using Json = nlohmann::ordered_json;

void printShow(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot);
Json showJson(const RunContext &run, const ConfigurationSnapshot &snapshot);

void printCheck(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot);
Json checkJson(const RunContext &run, const ConfigurationSnapshot &snapshot);

void printTrace(std::ostream &out, const RunContext &run);
Json traceJson(const RunContext &run);

// Whether `check` accepts the configuration: it loads, and the exports agree.
bool configurationAccepted(const ConfigurationSnapshot &snapshot);
