// Printing calls one by one, as text or NDJSON.
#include "tools/log/listing.h"

#include <cstdio>
#include <iomanip>

#include "tools/codes.h"
#include "tools/text.h"

using Json = nlohmann::ordered_json;

// Upper case without leading zeros, as the trace writes ids: 6700 gives "1A2C".
std::string hexId(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

// "?" stands for a code that is absent, which includes an exit whose code could not be read.
std::string codeText(const std::optional<uint16_t> &code)
{
    if (!code)
        return "?";
    return codeHex(*code) + " " + std::string(describeCode(*code).name);
}

std::string durationText(const std::optional<long long> &ms) { return ms ? std::to_string(*ms) + " ms" : "-"; }

Json optionalNumber(const std::optional<long long> &value) { return value ? Json(*value) : Json(nullptr); }

// Both ids or none: "-" when either is missing, as for calls read from basic lines.
std::string threadLabel(const std::optional<unsigned long> &processId, const std::optional<unsigned long> &threadId)
{
    if (!processId || !threadId)
        return "-";
    return hexId(*processId) + ":" + hexId(*threadId);
}

namespace {

// `text` in the colour of errors when `colour`.
std::string coloured(const std::string &text, bool colour)
{
    // The colour sequences add characters that take no column, so text has to be padded before it
    // is coloured.
    return colour ? kColourError + text + kColourReset : text;
}

} // namespace

void printCall(std::ostream &out, const Call &call, bool tree, bool colour)
{
    // Made in one string: a listing of calls is mostly these lines.
    const auto padded = [](std::string &line, const std::string &text, size_t width, bool right) {
        // The width is compared first because the sizes are unsigned and a negative difference
        // would wrap to a huge count. Text wider than its column is not cut; it pushes the rest of
        // the line to the right.
        if (right)
            line.append(width > text.size() ? width - text.size() : 0, ' ');
        line += text;
        if (!right)
            line.append(width > text.size() ? width - text.size() : 0, ' ');
    };
    std::string line = call.start ? formatTraceTime(*call.start) : std::string("-");
    line += "  ";
    padded(line, threadLabel(call.processId, call.threadId), 13, false);
    line += ' ';
    padded(line, call.name, 22, false);
    padded(line, call.unfinished ? std::string("unfinished") : durationText(call.durationMs()), 9, true);
    // An unfinished call shows no code. The code is the last column, so its colour disturbs no
    // padding.
    if (!call.unfinished) {
        line += "  ";
        line += coloured(codeText(call.code), colour && call.failed());
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Without the tree, only the call's errors follow its line.
    if (!tree) {
        for (const std::string &error : call.errors)
            out << "    " << coloured("ERROR", colour) << ' ' << toUtf8Shown(error) << '\n';
        return;
    }
    for (const CallItem &item : call.items) {
        // Four blanks per level, and one level more than the depth: an item at depth 0 is indented
        // by 4, at depth 2 by 12.
        out << std::string(static_cast<size_t>(item.depth + 1) * 4, ' ');
        if (item.step) {
            out << item.text;
            if (item.unfinished)
                out << "  unfinished";
            else
                out << "  " << durationText(item.durationMs) << "  "
                    << coloured(codeText(item.code), colour && item.code && *item.code != 0);
        } else {
            out << (item.error ? coloured("ERROR", colour) + " " : "") << toUtf8Shown(item.text);
        }
        out << '\n';
    }
    if (call.itemsDropped > 0)
        out << "    (" << call.itemsDropped << " more lines not shown)\n";
}

void printLooseError(std::ostream &out, const LooseError &error, bool colour)
{
    // setw holds for the next value only, but left stays set on the stream, so right is put back
    // for later output. The colour goes to priorities numbered 300 or less, the smaller being the
    // more severe.
    out << (error.time ? formatTraceTime(*error.time) : std::string("-")) << "  " << std::left << std::setw(13)
        << threadLabel(error.processId, error.threadId) << std::right << ' '
        << coloured(toUtf8Shown(error.priority), colour && error.severity <= 300) << ' ' << toUtf8Shown(error.message)
        << '\n';
}

// Each object has the same keys in the same order, with null where a value is unknown, so scripts
// need not test for a missing key.
std::string callJson(const Call &call)
{
    Json errors = Json::array();
    for (const std::string &error : call.errors)
        errors.push_back(toUtf8(error));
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
    // The indent of -1 keeps the object on one line, as NDJSON requires; `replace` writes a
    // substitute for invalid UTF-8 where dump would otherwise throw.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Calls are held back only when `last` is given, since which ones are the last is known only at
// release; otherwise they are printed as they come.
CallPrinter::CallPrinter(std::ostream &out, ListingStyle style, std::optional<size_t> last)
    : out(out), style(style), last(last), holding(last.has_value())
{
}

// Compares with the call that opened the run, not the one just before. Process, thread and times
// are left out, so equal failures from different threads fold together.
bool CallPrinter::repeats(const Call &call) const
{
    return example && call.failed() && example->name == call.name && example->code == call.code &&
           example->errors == call.errors;
}

// Ends a run: for five equal failures the first was printed in full and this writes "4 more
// alike". The count must be written before the reset; with no run open nothing is printed.
void CallPrinter::closeRepeats()
{
    if (more > 0) {
        out << "    (" << more << " more alike" << (lastStart ? ", the last begun " + formatTraceTime(*lastStart) : "")
            << ")\n";
    }
    example.reset();
    more = 0;
    lastStart.reset();
}

void CallPrinter::print(const Entry &entry)
{
    if (const LooseError *line = std::get_if<LooseError>(&entry))
        printLoose(*line);
    else
        printCall(std::get<Call>(entry));
}

void CallPrinter::printLoose(const LooseError &line)
{
    // A loose line counts as listed and ends the run, so the count of repeats stands above it.
    ++listed_;
    closeRepeats();
    if (!style.json)
        printLooseError(out, line, style.colour);
}

void CallPrinter::printCall(const Call &call)
{
    // Counted before the folding, so repeats that are not printed one by one are included.
    ++listed_;
    if (style.json) {
        out << callJson(call) << '\n';
        return;
    }
    if (style.groupRepeats && repeats(call)) {
        ++more;
        lastStart = call.start;
        return;
    }
    // The earlier run is closed before this call is printed, which keeps its count under its own
    // group.
    closeRepeats();
    ::printCall(out, call, style.tree, style.colour);
    // Only a failed call can open a run. It is copied, as the comparison outlives the call passed
    // in.
    if (style.groupRepeats && call.failed())
        example = call;
}

void CallPrinter::call(Call &&call)
{
    if (!holding) {
        printCall(call);
        return;
    }
    held.emplace_back(std::move(call));
    ++heldCalls;
    // Drops the oldest call and the loose lines after it, up to the next call. With `last` 2, the
    // queue A, line, B, C becomes B, C. A count above the limit means a call is still queued, so
    // front() is valid.
    while (last && heldCalls > *last) {
        // Takes off 1 for a call and 0 for a loose line that came before the first call.
        heldCalls -= std::holds_alternative<Call>(held.front());
        held.pop_front();
        while (!held.empty() && !std::holds_alternative<Call>(held.front()))
            held.pop_front();
    }
}

void CallPrinter::loose(LooseError &&line)
{
    // JSON output lists calls only; loose lines are neither printed nor counted there.
    if (style.json)
        return;
    if (!holding) {
        printLoose(line);
        return;
    }
    held.emplace_back(std::move(line));
}

// To be called after the last call when `last` is in use, as nothing is printed before it. The
// entries go through the usual printing in their order, so repeats fold here too; calls that come
// later are printed at once.
void CallPrinter::release()
{
    for (const Entry &entry : held)
        print(entry);
    held.clear();
    heldCalls = 0;
    holding = false;
    out.flush();
}
