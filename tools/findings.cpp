// Text and JSON forms of findings.
#include "tools/findings.h"

#include <algorithm>

#include "platform/host/files.h"
#include "tools/codes.h"
#include "tools/files.h"
#include "tools/text.h"

void printFindings(std::ostream &out, const Findings &findings, bool colour)
{
    constexpr const char *kError = kColourError, *kWarning = kColourWarning, *kBold = kColourBold,
                         *kReset = kColourReset;
    for (const Finding &finding : findings) {
        const bool error = finding.severity == Severity::error;
        out << (colour ? kBold : "") << hostText(finding.file);
        if (finding.line > 0)
            out << ':' << finding.line;
        out << ": " << (colour ? kReset : "") << (colour ? (error ? kError : kWarning) : "")
            << (error ? "error:" : "warning:") << (colour ? kReset : "") << ' ' << toUtf8(finding.message) << '\n';
    }
}

std::string jsonText(const nlohmann::ordered_json &document, int indent)
{
    return document.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json findingJson(const Finding &finding)
{
    using Json = nlohmann::ordered_json;
    const auto text = [](const std::string &value) { return value.empty() ? Json(nullptr) : Json(toUtf8(value)); };
    Json object;
    object["severity"] = finding.severity == Severity::error ? "error" : "warning";
    object["file"] = hostText(finding.file);
    object["line"] = finding.line > 0 ? Json(finding.line) : Json(nullptr);
    object["section"] = text(finding.section);
    object["key"] = text(finding.key);
    object["value"] = finding.value ? Json(toUtf8(*finding.value)) : Json(nullptr);
    object["message"] = toUtf8(finding.message);
    object["kind"] = finding.kind;
    if (finding.code) {
        const ReturnCode code = describeCode(*finding.code);
        object["code"] = code.value;
        object["codeHex"] = codeHex(code.value);
        object["codeName"] = std::string(code.name);
    } else {
        object["code"] = nullptr;
        object["codeHex"] = nullptr;
        object["codeName"] = nullptr;
    }
    return object;
}

nlohmann::ordered_json findingsJson(const Findings &findings)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Finding &finding : findings)
        list.push_back(findingJson(finding));
    return list;
}

Finding unreadableFile(const std::string &file, std::string message)
{
    Finding finding;
    finding.severity = Severity::error;
    finding.kind = "unreadable";
    finding.file = file;
    finding.message = std::move(message);
    return finding;
}

std::optional<Finding> untrustedFile(const std::string &path, const std::string &shown)
{
    std::string ansi;
    platform_ansi_from_utf8(path, ansi);
    std::optional<std::string> why = untrustedConfiguration(ansi);
    if (!why)
        return std::nullopt;
    Finding finding = unreadableFile(shown, "is " + *why);
    finding.kind = "untrusted-file";
    return finding;
}

bool hasErrors(const Findings &findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding &finding) { return finding.severity == Severity::error; });
}

void sortByLine(Findings &findings)
{
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding &a, const Finding &b) { return a.line < b.line; });
}
