// tuxan log: the trace read as calls.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

struct LogOptions {
    std::string file; // empty: the file log4crc.xml names for TUXAN
    bool tree = false;
    bool errors = false;
    bool follow = false;
    bool summary = false;
    std::string svg;
    std::vector<std::string> processIds; // hexadecimal, as the trace writes them
    std::vector<std::string> threadIds;
    std::vector<std::string> calls;
    std::string since;
    std::string until;
    std::optional<long long> slowMs;
};

// Adds the subcommand and its options; `chosen` runs when it is on the command line.
CLI::App *addLogCommand(CLI::App &app, LogOptions &options, std::function<void()> chosen);

// Runs it; `json` is the tool's --json. Returns the tool's exit status.
int runLog(const LogOptions &options, bool json, std::ostream &out, std::ostream &err);
