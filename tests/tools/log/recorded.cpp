/*
 * Turns a trace file into values a test can compare whole, using the real stream reader and
 * pairer. readTrace passes each line to a CallPairer, whose callbacks move calls and loose errors
 * into a Read, then takes the pairer's counters once the input has ended. shape and tree render
 * the result as one string per call or per item, so a failed comparison prints readable text.
 * timed needs no file: it builds a call with exact times.
 */
#include "tests/tools/log/recorded.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tools/log/listing.h"
#include "tools/log/stream.h"

namespace tuxantest {

std::string recordedTrace(const std::string &name)
{
    // Without the variable the path starts at the working directory, so the traces are found only
    // when the tests run from the source root.
    const char *value = std::getenv("TUXAN_TEST_SOURCE_DIR");
    return std::string(value != nullptr ? value : ".") + "/tests/tools/traces/" + name;
}

Read readTrace(const std::string &path, bool tree)
{
    Read read;
    CallPairer pairer(tree, {[&](Call &&call) { read.calls.push_back(std::move(call)); },
                             [&](LooseError &&error) { read.loose.push_back(std::move(error)); }});
    TraceStream stream(path);
    EXPECT_TRUE(stream.readAll([&](std::string_view line, const std::string &file, long long number) {
        pairer.line(line, file, number);
    })) << path;
    // Hands over the calls still open when the lines run out, so it has to come before the
    // counters are taken.
    pairer.finish();
    read.issues = pairer.issues();
    return read;
}

std::vector<std::string> shape(const std::vector<Call> &calls)
{
    std::vector<std::string> out;
    for (const Call &call : calls) {
        std::string text = call.name + "@" + threadLabel(call.processId, call.threadId) + " ";
        if (call.unfinished)
            text += "unfinished";
        else
            text += (call.durationMs() ? std::to_string(*call.durationMs()) : "-") + " " +
                    (call.code ? std::to_string(*call.code) : "?");
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> tree(const Call &call)
{
    std::vector<std::string> out;
    for (const CallItem &item : call.items) {
        std::string text = std::to_string(item.depth) + ":" + (item.error ? "ERROR " : "") + item.text;
        if (item.step && item.unfinished) {
            text += " unfinished";
        } else if (item.step) {
            text += ' ';
            // A step without times reads -1 and one without a code reads 65535, so every closed
            // step keeps the same duration/code form.
            text += std::to_string(item.durationMs.value_or(-1));
            text += '/';
            text += std::to_string(item.code.value_or(0xFFFF));
        }
        out.push_back(text);
    }
    return out;
}

Call timed(const char *name, unsigned long pid, long long start, long long duration, uint16_t code)
{
    Call call;
    call.processId = pid;
    call.threadId = pid;
    call.name = name;
    call.start = start;
    call.end = start + duration;
    call.code = code;
    return call;
}

} // namespace tuxantest
