// What a lint of brelo.ini or log4crc.xml found, one finding per mistake, in
// the compilers' convention that editors and CI annotate.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

enum class Severity { warning, error };

struct Finding {
    Severity severity = Severity::warning;
    std::string kind;    // stable identifier of the mistake, e.g. "unknown-key"
    std::string file;    // as the user named it
    int line = 0;        // 1-based; 0 when the mistake has no line (a missing section)
    std::string section; // without brackets; empty when none applies
    std::string key;     // empty when none applies
    std::optional<std::string> value; // the text as written; none when missing or not applicable
    std::string message; // plain words, texts of the file as Windows-1252 bytes
    std::optional<uint16_t> code; // the library's return code, for a refusal
};

using Findings = std::vector<Finding>;

// "FILE:LINE: warning: TEXT" (or "FILE: error: TEXT" without a line), one per
// line, names converted from Windows-1252 to UTF-8; with `colour`, the
// severity in the colours compilers give it on a terminal.
void printFindings(std::ostream &out, const Findings &findings, bool colour = false);

// A JSON document as text that is always valid JSON: a text that is still not
// UTF-8 has its bad bytes replaced rather than throwing.
std::string jsonText(const nlohmann::ordered_json &document, int indent = 2);

nlohmann::ordered_json findingJson(const Finding &finding);
nlohmann::ordered_json findingsJson(const Findings &findings);

// An error finding for a whole file that cannot be read: `message` says why.
Finding unreadableFile(const std::string &file, std::string message);

// An error finding for a configuration file (`path` in UTF-8) that the
// library would not read, as another user could have put or changed it
// (untrustedConfiguration says why and how to install it); none when the
// library would read it.
std::optional<Finding> untrustedFile(const std::string &path, const std::string &shown);

bool hasErrors(const Findings &findings);

// The findings of one file in the order of their lines, those without a line first.
void sortByLine(Findings &findings);
