// tuxan log, callable in process: what a test needs to follow a trace and
// stop.
#pragma once

#include <functional>
#include <ostream>

#include "tools/commands/command.h"

// How --follow waits and ends.
struct FollowControl {
    // Asked after each look at the files; false ends the follow (never, by
    // default: an operator ends it with Ctrl-C).
    std::function<bool()> keepFollowing;
    // The longest wait between two looks when no change is told (or the
    // system tells none).
    int fallbackMilliseconds = 1000;
};

// Reads the trace as `options` say, the listing on `out`, findings and
// errors on `err` (errors on `out` as JSON under `json`). Returns the exit
// status.
int readLog(const LogOptions &options, bool json, std::ostream &out, std::ostream &err,
            const FollowControl &control = {});
