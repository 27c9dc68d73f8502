// Findings as a SARIF 2.1.0 log, the form code-scanning services read: the
// tool with its rules (one per kind of finding), each finding a result.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tools/findings.h"

// The SARIF log of one run of the tool over `findings`.
nlohmann::ordered_json sarifLog(const Findings &findings);

// The URI of a file named `path` on the command line: relative paths stay
// relative (to the directory the tool ran in), absolute ones become file:
// URIs; separators are '/', and bytes outside a URI's plain characters are
// percent-encoded (as UTF-8).
std::string fileUri(const std::string &path);
