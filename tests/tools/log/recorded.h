// The recorded traces under tests/tools/traces/, read into calls, and their
// shape in a form a test can compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/log/pairing.h"

namespace tuxantest {

// The path of the recorded trace `name`.
std::string recordedTrace(const std::string &name);

struct Read {
    std::vector<Call> calls;
    std::vector<LooseError> loose;
    PairingIssues issues;
};

// The trace at `path` and its backups read as one stream and paired.
Read readTrace(const std::string &path, bool tree = true);

// name@pid:tid duration code, or "unfinished": the shape of a listing.
std::vector<std::string> shape(const std::vector<Call> &calls);

// depth:text duration/code, for the tree of one call.
std::vector<std::string> tree(const Call &call);

// A call of `name` by process and thread `pid`, from `start` (trace time) for `duration` ms.
Call timed(const char *name, unsigned long pid, long long start, long long duration, uint16_t code);

} // namespace tuxantest
