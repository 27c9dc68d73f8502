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
    // An empty section or key means "none" and becomes null. The value does not go through here:
    // it is optional, so a value written empty stays "" and only a missing one is null.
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
    // Only a proved fix is ever shown.
    if (finding.proved && !finding.fixes.empty()) {
        // Indexed by the number of Edit::Kind, so the names must follow the order of its
        // enumerators.
        static constexpr const char *kKinds[] = {"replace", "insertAfter", "remove", "join"};
        const Fix &fix = finding.fixes.front();
        Json edits = Json::array();
        for (const Edit &edit : fix.edits) {
            Json one = {{"kind", kKinds[static_cast<size_t>(edit.kind)]}, {"line", edit.line}};
            // An edit carries only the texts its kind uses: replace has both, insertAfter only
            // "to", remove and join neither.
            if (edit.kind == Edit::Kind::replace)
                one["from"] = toUtf8(edit.from);
            if (edit.kind == Edit::Kind::replace || edit.kind == Edit::Kind::insertAfter)
                one["to"] = toUtf8(edit.to);
            edits.push_back(std::move(one));
        }
        object["fix"] = {{"message", toUtf8(fix.words)},
                         {"edits", std::move(edits)},
                         {"next", finding.next.empty() ? Json(nullptr) : Json(toUtf8(finding.next))}};
    } else {
        object["fix"] = nullptr;
    }
    return object;
}

nlohmann::ordered_json findingsJson(const Findings &findings)
{
    // Made an array explicitly, so that no findings give [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Finding &finding : findings)
        list.push_back(findingJson(finding));
    return list;
}

Finding makeFinding(Severity severity, std::string kind, std::string file, int line, std::string section,
                    std::string key, std::optional<std::string> value, std::string message)
{
    Finding finding;
    finding.severity = severity;
    finding.kind = std::move(kind);
    finding.file = std::move(file);
    finding.line = line;
    finding.section = std::move(section);
    finding.key = std::move(key);
    finding.value = std::move(value);
    finding.message = std::move(message);
    return finding;
}

Finding &FindingSink::add(Severity severity, const char *kind, int line, std::string section, std::string key,
                          std::optional<std::string> value, std::string message)
{
    // The reference returned points into the vector: the next add may move the elements, so a
    // caller must fill in code or fixes before adding another.
    findings_.push_back(makeFinding(severity, kind, shown_, line, std::move(section), std::move(key), std::move(value),
                                    std::move(message)));
    return findings_.back();
}

std::string withWhatToDo(const std::string &message, std::string todo)
{
    if (todo.empty())
        return message;
    // Thus "no such key" and "remove it" give "no such key; remove it", while a message ending in
    // "did you mean PAD1?" is followed by " Remove it".
    if (message.empty() || message.back() != '?')
        return message + "; " + todo;
    if (todo[0] >= 'a' && todo[0] <= 'z')
        todo[0] = static_cast<char>(todo[0] - 'a' + 'A');
    return message + " " + todo;
}

Finding unreadableFile(const std::string &file, std::string message)
{
    return makeFinding(Severity::error, "unreadable", file, 0, "", "", std::nullopt, std::move(message));
}

std::optional<Finding> untrustedFile(const std::string &path, const std::string &shown)
{
    std::string ansi;
    platform_ansi_from_utf8(path, ansi);
    std::optional<std::string> why = untrustedConfiguration(ansi);
    if (!why)
        return std::nullopt;
    // The reason completes a sentence begun with "is". Going through unreadableFile gives the
    // finding its error severity and no line; only the kind then differs.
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
    // Stable, so findings on the same line keep the order in which they were added.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding &a, const Finding &b) { return a.line < b.line; });
}
