// Printing calls one by one, as text or NDJSON.
#include "tools/log/listing.h"

#include <cstdio>
#include <iomanip>

#include "tools/codes.h"
#include "tools/text.h"

using Json = nlohmann::ordered_json;

// Renders calls and loose errors as aligned text on a stream, or a call as one JSON object in a
// string. The small formatters here are shared by the text output and write "-" or "?" for a value
// the trace did not give, where the JSON has null. Messages go through toUtf8 on the way out,
// while call and step names are printed as they are, since readCallMark admits only ASCII letters,
// digits and underscores in them.
std::string hexId(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

std::string codeText(const std::optional<uint16_t> &code)
{
    if (!code)
        return "?";
    return codeHex(*code) + " " + std::string(describeCode(*code).name);
}

std::string durationText(const std::optional<long long> &ms) { return ms ? std::to_string(*ms) + " ms" : "-"; }

Json optionalNumber(const std::optional<long long> &value) { return value ? Json(*value) : Json(nullptr); }

std::string threadLabel(const std::optional<unsigned long> &processId, const std::optional<unsigned long> &threadId)
{
    // One id alone does not identify a thread, so either one missing gives "-".
    if (!processId || !threadId)
        return "-";
    return hexId(*processId) + ":" + hexId(*threadId);
}

void printCall(std::ostream &out, const Call &call, bool tree)
{
    // setw holds for the next item only, but left and right stay set on the stream, so the
    // alignment is switched back for the duration column. Widths are minimums: a longer name
    // shifts the columns after it and is not cut.
    out << (call.start ? formatTraceTime(*call.start) : std::string("-")) << "  " << std::left << std::setw(13)
        << threadLabel(call.processId, call.threadId) << ' ' << std::setw(22) << call.name << std::right << std::setw(9)
        << (call.unfinished ? std::string("unfinished") : durationText(call.durationMs()));
    // An unfinished call has no exit line; the "?" of codeText would suggest an exit with an
    // unreadable code.
    if (!call.unfinished)
        out << "  " << codeText(call.code);
    out << '\n';
    // In the tree the ERROR lines appear among the items, at their place in the call, so the
    // separate list is printed only without it.
    if (!tree) {
        for (const std::string &error : call.errors)
            out << "    ERROR " << toUtf8(error) << '\n';
        return;
    }
    for (const CallItem &item : call.items) {
        // Depth 0 is directly inside the call and gets 4 blanks, depth 2 gets 12.
        out << std::string(static_cast<size_t>(item.depth + 1) * 4, ' ');
        if (item.step) {
            out << item.text;
            if (item.unfinished)
                out << "  unfinished";
            else
                out << "  " << durationText(item.durationMs) << "  " << codeText(item.code);
        } else {
            out << (item.error ? "ERROR " : "") << toUtf8(item.text);
        }
        out << '\n';
    }
    if (call.itemsDropped > 0)
        out << "    (" << call.itemsDropped << " more lines not shown)\n";
}

void printLooseError(std::ostream &out, const LooseError &error)
{
    // Uses the same time and thread columns as printCall, so both kinds of line align in one
    // listing.
    out << (error.time ? formatTraceTime(*error.time) : std::string("-")) << "  " << std::left << std::setw(13)
        << threadLabel(error.processId, error.threadId) << std::right << " ERROR " << toUtf8(error.message) << '\n';
}

std::string callJson(const Call &call)
{
    // Created as an array, so that a call without errors gives [] and not null.
    Json errors = Json::array();
    for (const std::string &error : call.errors)
        errors.push_back(toUtf8(error));
    // Every key is present in each object, with null for an unknown value. Ids are numbers here,
    // so the trace's 1A2C appears as 6700.
    Json line = {
        {"pid", call.processId ? Json(*call.processId) : Json(nullptr)},
        {"tid", call.threadId ? Json(*call.threadId) : Json(nullptr)},
        {"call", call.name},
        {"start", call.start ? Json(isoTraceTime(*call.start)) : Json(nullptr)},
        {"end", call.end ? Json(isoTraceTime(*call.end)) : Json(nullptr)},
        {"durationMs", optionalNumber(call.durationMs())},
        {"code", call.code ? Json(*call.code) : Json(nullptr)},
        {"codeHex", call.code ? Json(codeHex(*call.code)) : Json(nullptr)},
        {"codeName", call.code ? Json(std::string(describeCode(*call.code).name)) : Json(nullptr)},
        {"errors", errors},
        {"unfinished", call.unfinished},
    };
    // An indent of -1 keeps the object on one line, as NDJSON needs; the line end is left to the
    // caller. With `replace`, bytes that are not valid UTF-8 become U+FFFD, where the default
    // handler would throw.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}
