// Shared helpers of the robustness tests: trace-line parsing, and host
// processes run in the library's temporary tree.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/host/processes.h"
#include "tests/common/library_tree.h"

namespace robust {

namespace fs = std::filesystem;

using tuxantest::kIni;
using tuxantest::log4crc;
using tuxantest::readFile;
using tuxantest::writeFile;

// One trace line of the dated layout, taken apart: "[PID:TID] dd/mm/yyyy
// hh:mm:ss.mmm " then the priority padded to 8, a blank, the category padded
// to 10, a blank, and the body (indentation, message, mark).
struct TraceLine {
    std::string process;
    std::string thread;
    std::string stamp; // "yyyymmddhhmmssmmm": ordered as the times are
    std::string priority;
    std::string body;
};

// False when `line` (without its CR LF) is not one whole line of that shape.
inline bool parseLine(std::string_view line, TraceLine &out)
{
    auto hexRun = [&](size_t &at, std::string &into) {
        size_t from = at;
        while (at < line.size() && ((line[at] >= '0' && line[at] <= '9') || (line[at] >= 'A' && line[at] <= 'F')))
            ++at;
        into.assign(line.substr(from, at - from));
        return at > from;
    };
    size_t at = 0;
    if (line.empty() || line[0] != '[')
        return false;
    ++at;
    if (!hexRun(at, out.process) || at >= line.size() || line[at++] != ':' || !hexRun(at, out.thread))
        return false;
    if (line.substr(at, 2) != "] ")
        return false;
    at += 2;
    static constexpr std::string_view kStamp = "00/00/0000 00:00:00.000 ";
    if (line.size() < at + kStamp.size())
        return false;
    for (size_t i = 0; i < kStamp.size(); ++i) {
        char c = line[at + i];
        bool digit = c >= '0' && c <= '9';
        if (kStamp[i] == '0' ? !digit : c != kStamp[i])
            return false;
    }
    const std::string_view written = line.substr(at, kStamp.size());
    out.stamp.assign(written.substr(6, 4)).append(written.substr(3, 2)).append(written.substr(0, 2));
    out.stamp.append(written.substr(11, 2)).append(written.substr(14, 2)).append(written.substr(17, 2));
    out.stamp.append(written.substr(20, 3));
    at += kStamp.size();
    if (line.size() < at + 20 || line.substr(at + 8, 1) != " " || line.substr(at + 9, 11) != "TUXAN      ")
        return false;
    std::string_view priority = line.substr(at, 8);
    out.priority.assign(priority.substr(0, priority.find(' ')));
    if (out.priority.empty())
        return false;
    out.body.assign(line.substr(at + 20));
    return out.body.find_first_of("\r\n") == std::string::npos;
}

// The lines of a trace file's bytes. Every piece between CR LFs counts: the
// whole ones into `lines`, the others into `torn` (a final piece without its
// CR LF is torn too).
inline void splitTrace(const std::string &bytes, std::vector<TraceLine> &lines, std::vector<std::string> &torn)
{
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        std::string_view piece(bytes.data() + start, (end == std::string::npos ? bytes.size() : end) - start);
        TraceLine line;
        if (end != std::string::npos && parseLine(piece, line))
            lines.push_back(std::move(line));
        else
            torn.emplace_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
}

// The lines of each thread in the order they were written, checked to be
// stamped never earlier than the line the same thread wrote before.
class StampOrder {
public:
    void see(const TraceLine &line)
    {
        std::string &last = last_[line.process + ":" + line.thread];
        if (line.stamp < last && backwards++ == 0)
            first = "[" + line.process + ":" + line.thread + "] " + line.stamp + " after " + last + ": " + line.body;
        last = line.stamp;
    }
    size_t backwards = 0;
    std::string first; // the first line found going back, told

private:
    std::map<std::string, std::string> last_;
};

// `text` with each CR LF turned into LF (a Windows program's text-mode output).
inline std::string withLineFeeds(std::string text)
{
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// The library's tree, and host runs in it.
class Tree : public tuxantest::LibraryTree {
protected:
    // Runs `request` to its end; a failure to start or a non-zero exit fails
    // the test. The host's answers come back with plain line ends.
    static ProcessOutcome run(const ProcessRequest &made)
    {
        ProcessOutcome outcome;
        EXPECT_EQ(platform_run_process(made, outcome), 0) << made.program;
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << outcome.standardError;
        outcome.standardOutput = withLineFeeds(outcome.standardOutput);
        return outcome;
    }
};

} // namespace robust
