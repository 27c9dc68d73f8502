// The tool's trace reader on an arbitrary log and backups: the stream gives
// every file's lines, oldest backup first, numbered from 1, and they rebuild
// the file; every line reads the same through the in-place and the copying
// reader, a time read from it writes back to the same time; the pairing
// gives the same calls whether it keeps their trees or not, and the summary
// of those calls is valid JSON.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/sandbox.h"
#include "tools/log/line.h"
#include "tools/log/pairing.h"
#include "tools/log/stream.h"
#include "tools/log/summary.h"
#include "tools/tracefiles.h"

namespace {

// Aborting is what turns a broken rule into a crash the fuzzer records along with its input.
void check(bool condition)
{
    if (!condition)
        abort();
}

// Compares addresses, not contents, to show that part is a slice of whole. An empty part passes
// wherever it points, as it may have no data pointer at all.
bool within(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Reads the line both ways and compares them. A line that neither reader accepts is fine; one that
// only a single reader accepts is not.
void checkLine(std::string_view text)
{
    TraceLineView view;
    const bool read = readTraceLine(text, view);
    const std::optional<TraceLine> copied = parseTraceLine(std::string(text));
    check(read == copied.has_value());
    if (!read)
        return;
    // The view's fields must point into the line itself, as they own no bytes.
    check(within(view.priority, text) && within(view.category, text) && within(view.message, text));
    check(copied->text == text && copied->processId == view.processId && copied->priority == view.priority &&
          copied->message == view.message);
    if (view.time) {
        const std::string written = formatTraceTime(*view.time);
        // Compares the time values, not the text, so the line may have written its time in another
        // form than formatTraceTime does.
        check(readTraceTime(written) == view.time);
    }
    if (std::optional<CallMark> mark = readCallMark(view.message))
        check(within(mark->name, view.message));
}

// What the two pairings must agree on.
struct CallSeen {
    // Holds copies, so it stays valid after the pairer's callback returns. The call tree is left
    // out because the two pairings differ there by design.
    std::optional<unsigned long> processId, threadId;
    std::string name;
    std::optional<long long> start, end;
    std::optional<uint16_t> code;
    bool unfinished;
    std::vector<std::string> errors;
    std::string file;
    long long line;

    // Defaulted, so a field added to this struct is compared too.
    bool operator==(const CallSeen &) const = default;
};

struct Pairing {
    std::vector<CallSeen> calls;
    long long looseErrors = 0;
    PairingIssues issues;
    std::string json;
};

struct Line {
    std::string text, file;
    long long number;
};

// Runs the lines through a new pairer and feeds each call to the summary as it arrives, so two
// results differ only by the effect of keepTree.
Pairing pair(const std::vector<Line> &lines, bool keepTree)
{
    // The callbacks below capture result and summary by reference, so both are declared before the
    // pairer and outlive it.
    Pairing result;
    CallSummary summary;
    CallPairer pairer(keepTree, {[&](Call &&call) {
                                     // A call has either a return code or the unfinished mark,
                                     // never both. It may have neither.
                                     check(!(call.unfinished && call.code));
                                     if (!keepTree)
                                         check(call.items.empty());
                                     for (const CallItem &item : call.items)
                                         check(item.depth >= 0);
                                     summary.add(call);
                                     result.calls.push_back({call.processId, call.threadId, call.name, call.start,
                                                             call.end, call.code, call.unfinished, call.errors,
                                                             call.file ? *call.file : std::string(), call.line});
                                 },
                                 [&](LooseError &&) {
                                     ++result.looseErrors;
                                     summary.addLooseError();
                                 }});
    for (const Line &line : lines)
        pairer.line(line.text, line.file, line.number);
    // Must come before the issues and the summary are read, so that calls handed over only at the
    // end of the input are counted as well.
    pairer.finish();
    result.issues = pairer.issues();
    // Each line can add at most one to either count, so neither can exceed the number of lines.
    check(result.issues.unreadable >= 0 && result.issues.unreadable <= static_cast<long long>(lines.size()));
    check(result.issues.unmatchedExits >= 0 && result.issues.unmatchedExits <= static_cast<long long>(lines.size()));
    result.json = summary.json(result.issues);
    std::ostringstream printed;
    // The printed text is not compared with anything; the call is there to run the text writer on
    // the same data.
    summary.print(printed, result.issues);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sandbox::install();
    sandbox::clear("");
    FuzzInput input(data, size);
    // Zero to three backups. Their lengths are read before rest() takes the remaining bytes as
    // file contents.
    const int backups = static_cast<int>(input.integer(1) % 4);
    std::vector<size_t> lengths;
    for (int i = 0; i < backups; ++i)
        lengths.push_back(input.integer(2));
    std::string_view rest = input.rest();

    // Backups 1..n then the log, cut from the rest of the input.
    const std::string log = sandbox::directory() + "/tuxan.log";
    std::vector<std::pair<std::string, std::string>> files; // in reading order: oldest first
    for (int number = 1; number <= backups; ++number) {
        // A length beyond what is left is clipped: with lengths 10 and 5 and only 4 bytes, backup
        // 1 gets 4, backup 2 and the log are empty.
        const size_t length = lengths[number - 1] < rest.size() ? lengths[number - 1] : rest.size();
        const std::optional<std::string> name = backupName(log, number);
        check(name.has_value());
        // A higher number is an older backup, so each goes in front of the one before: two backups
        // give 2, 1, then the log.
        files.insert(files.begin(), {*name, std::string(rest.substr(0, length))});
        rest.remove_prefix(length);
    }
    files.emplace_back(log, std::string(rest));
    for (const auto &[name, bytes] : files)
        sandbox::writeFile(name, bytes);

    std::vector<Line> lines;
    TraceStream stream(log);
    const auto sink = [&](std::string_view text, const std::string &file, long long number) {
        // The text is copied because the view is only relied on during the callback.
        lines.push_back({std::string(text), file, number});
    };
    check(stream.readAll(sink));
    // Lines that readAll still holds back must come out here, as the rebuild below accounts for
    // every byte.
    stream.flush(sink);

    // Each file's lines, numbered from 1, rebuild it.
    size_t at = 0;
    // The position at runs on from file to file, so lines out of file order break the rebuild. An
    // empty file takes no lines and rebuilds as empty.
    for (const auto &[name, bytes] : files) {
        std::string rebuilt;
        long long number = 0;
        for (; at < lines.size() && lines[at].file == name; ++at) {
            check(lines[at].number == ++number);
            rebuilt += lines[at].text;
            rebuilt += '\n';
        }
        // The second form is for a file whose last line has no line feed: "a\nb" gives the lines a
        // and b, rebuilt as "a\nb\n".
        check(rebuilt == bytes || rebuilt == bytes + '\n');
    }
    // A line left over here carries a name that is not the next file's, or came out of order.
    check(at == lines.size());

    for (const Line &line : lines)
        checkLine(line.text);

    const Pairing withTrees = pair(lines, true);
    const Pairing without = pair(lines, false);
    check(withTrees.calls == without.calls && withTrees.looseErrors == without.looseErrors);
    check(withTrees.issues.unreadable == without.issues.unreadable &&
          withTrees.issues.unmatchedExits == without.issues.unmatchedExits);
    // Compares the JSON as text, so the order of its entries must not depend on keepTree either.
    check(withTrees.json == without.json);
    check(!nlohmann::json::parse(withTrees.json, nullptr, false).is_discarded());
    return 0;
}
