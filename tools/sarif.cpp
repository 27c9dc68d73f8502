// The SARIF log of the findings.
#include "tools/sarif.h"

#include <cstdio>
#include <map>

#include "tools/codes.h"
#include "tools/finding_kinds.h"
#include "tools/messages.h"
#include "tools/text.h"

namespace {

using Json = nlohmann::ordered_json;

const char *level(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

// The level here is the kind's default; result() gives each finding its own level from its
// severity, so the two may differ for one kind.
Json rule(const FindingKind &kind)
{
    return {{"id", kind.kind},
            {"shortDescription", {{"text", tr(kind.title)}}},
            {"fullDescription", {{"text", tr(kind.help)}}},
            {"help", {{"text", tr(kind.help)}}},
            {"defaultConfiguration", {{"level", kind.error ? "error" : "warning"}}}};
}

// `ruleIndex` must be the position of the finding's kind in the run's rules array, because a SARIF
// reader looks the rule up there. sarifLog() provides it.
Json result(const Finding &finding, size_t ruleIndex)
{
    Json location = {{"physicalLocation", {{"artifactLocation", {{"uri", fileUri(finding.file)}}}}}};
    // SARIF counts lines from 1, so a finding whose line is 0 or less names its file without a
    // region.
    if (finding.line > 0)
        location["physicalLocation"]["region"] = {{"startLine", finding.line}};
    // Collects only what the finding carries. Section, key and value go through toUtf8() because
    // the JSON library refuses to write out strings that are not UTF-8.
    Json properties = Json::object();
    if (!finding.section.empty())
        properties["section"] = toUtf8(finding.section);
    if (!finding.key.empty())
        properties["key"] = toUtf8(finding.key);
    if (finding.value)
        properties["value"] = toUtf8(*finding.value);
    if (finding.code) {
        const ReturnCode code = describeCode(*finding.code);
        properties["code"] = code.value;
        properties["codeHex"] = codeHex(code.value);
        properties["codeName"] = std::string(code.name);
    }
    Json object = {{"ruleId", finding.kind},
                   {"ruleIndex", ruleIndex},
                   {"level", level(finding.severity)},
                   {"message", {{"text", toUtf8(finding.message)}}},
                   {"locations", Json::array({location})}};
    // A finding with no section, key, value or code gets no "properties" member at all, rather
    // than an empty one.
    if (!properties.empty())
        object["properties"] = properties;
    return object;
}

bool uriPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

} // namespace

std::string fileUri(const std::string &path)
{
    // Must come first: the percent-encoding below works byte by byte, so the bytes have to be
    // UTF-8 already.
    std::string text = hostText(path);
    for (char &c : text)
        if (c == '\\')
            c = '/';
    std::string uri;
    // "/srv/x" and "C:/x" are absolute; "//server/share/x" keeps its server as the URI's authority.
    const bool drive = text.size() >= 3 && text[1] == ':' && text[2] == '/';
    if (text.rfind("//", 0) == 0)
        uri = "file:";
    else if (!text.empty() && text[0] == '/')
        uri = "file://";
    else if (drive) {
        uri = "file:///" + text.substr(0, 2);
        text.erase(0, 2);
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (uriPlain(byte)) {
            uri += c;
        } else {
            char escaped[4];
            // `byte` is unsigned, so the result is two digits at most: with the percent sign and
            // the terminator it fills the four chars exactly.
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

Json sarifLog(const Findings &findings)
{
    Json rules = Json::array();
    std::map<std::string, size_t> ruleIndex;
    for (const FindingKind &kind : findingKinds()) {
        // Taken before the push, so the size is the index the rule is about to get. The same order
        // holds for the kinds added below.
        ruleIndex[kind.kind] = rules.size();
        rules.push_back(rule(kind));
    }
    Json results = Json::array();
    for (const Finding &finding : findings) {
        auto known = ruleIndex.find(finding.kind);
        if (known == ruleIndex.end()) {
            // A kind without its entry still makes a valid log, its rule named only.
            known = ruleIndex.emplace(finding.kind, rules.size()).first;
            rules.push_back({{"id", finding.kind}, {"shortDescription", {{"text", finding.kind}}}});
        }
        results.push_back(result(finding, known->second));
    }
    Json driver = {{"name", "tuxan"},
                   {"version", TUXAN_TOOL_VERSION},
                   {"semanticVersion", TUXAN_TOOL_VERSION},
                   {"rules", rules}};
    Json run = {{"tool", {{"driver", driver}}}, {"results", results}, {"columnKind", "unicodeCodePoints"}};
    return {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", Json::array({run})}};
}
