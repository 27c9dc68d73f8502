// What a lint of brelo.ini or log4crc.xml found, one finding per mistake, in
// the compilers' convention that editors and CI annotate.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

enum class Severity { warning, error };

// A change of bytes on one line of a file, named by its number (1-based) as
// the file reads before any edit. Texts are Windows-1252, written in the
// file's own encoding when applied; everything else on the line and in the
// file is kept.
struct Edit {
    enum class Kind : uint8_t {
        replace,     // the first `from` on the line becomes `to`
        insertAfter, // a new line `to` after the line (0: before the first)
        remove,      // the line, with its line end
        join,        // the line end between the line and the next goes
    };
    Kind kind = Kind::replace;
    int line = 0;
    std::string from;
    std::string to;
};

// What mends a finding: its edits, and what they do in words ("rename
// [Canal1.PAD1.LDA1] to [Canal1.PAD1.LAD1]").
struct Fix {
    std::vector<Edit> edits;
    std::string words;
};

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
    // The fixes a lint proposes, best first; once proved, the one kept
    // (empty when none is proved), its words written into the message.
    std::vector<Fix> fixes;
    bool proved = false;
    std::string next; // the fault the file then stops at, once the fix is applied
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

// The one way a lint makes a finding: severity, identifier, file, line,
// section, key and value as written, and the message.
Finding makeFinding(Severity severity, std::string kind, std::string file, int line, std::string section,
                    std::string key, std::optional<std::string> value, std::string message);

// Where a lint puts what it finds, under the name the user gave its file.
class FindingSink {
public:
    explicit FindingSink(std::string shown) : shown_(std::move(shown)) {}
    Finding &add(Severity severity, const char *kind, int line, std::string section, std::string key,
                 std::optional<std::string> value, std::string message);
    const std::string &shown() const { return shown_; }
    Findings &findings() { return findings_; }
    Findings take() { return std::move(findings_); }

private:
    std::string shown_;
    Findings findings_;
};

// `message` followed by the sentence that says what to do: after a question,
// a sentence of its own.
std::string withWhatToDo(const std::string &message, std::string todo);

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
