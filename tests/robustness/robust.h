// Shared helpers of the robustness tests: a temporary tree laid out as the
// library looks for its files, trace-line parsing, and host processes.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"

namespace robust {

namespace fs = std::filesystem;

// One channel, one PAD, one LAD with one alias.
inline const std::string kIni = "[DIR]\r\nDirEXE=C:\\Brelo\r\n"
                                "[CONFIG]\r\nNbCanaux=1\r\n"
                                "[Canal1]\r\nTcanal=3\r\nIndex=1\r\nProtocole=4\r\nTconnexion=2\r\nNbPAD=1\r\n"
                                "[Protocole4]\r\nNomLib=brlx25.dll\r\n"
                                "[Canal1.PAD1]\r\nPAD=5\r\nNbLAD=1\r\n"
                                "[Canal1.PAD1.LAD1]\r\nLAD=6\r\nNomLAD=AUTOM01\r\nNbAlias=1\r\nNomAlias1=PRESSE1\r\n";

inline const char kTraceName[] = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\\tuxan.log";

// A configuration writing the category TUXAN at DEBUG to `appender` (by
// default tuxan.log in the trace directory) with the dated layout; `options`
// go into its config element.
inline std::string log4crc(const std::string &options = "", const std::string &appender = kTraceName)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
           "<log4c version=\"1.2.1\">\n"
           "  <config>\n    <indentation type=\"\\t\"/>\n" +
           options +
           "  </config>\n"
           "  <category name=\"TUXAN\" priority=\"debug\" appender=\"" +
           appender +
           "\"/>\n"
           "  <appender name=\"" +
           appender +
           "\" type=\"stream\" layout=\"dated\"/>\n"
           "  <layout name=\"dated\" type=\"dated\"/>\n"
           "</log4c>\n";
}

inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path &path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One trace line of the dated layout, taken apart: "[PID:TID] dd/mm/yyyy
// hh:mm:ss.mmm " then the priority padded to 8, a blank, the category padded
// to 10, a blank, and the body (indentation, message, mark).
struct TraceLine {
    std::string process;
    std::string thread;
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

// `text` with each CR LF turned into LF (a Windows program's text-mode output).
inline std::string withLineFeeds(std::string text)
{
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// A fresh tree under the temporary directory: "all" for ALLUSERSPROFILE,
// "user" for USERPROFILE, and the trace directory under "all".
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> serial{0};
        // The process id keeps apart the runs of other builds at the same time.
        std::string name = std::string("tuxan-robust-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                           std::to_string(platform().GetCurrentProcessId()) + "-" + std::to_string(serial++);
        for (char &c : name)
            if (c == '/')
                c = '_';
        root = fs::temp_directory_path() / name;
        fs::remove_all(root);
        allUsers = root / "all";
        user = root / "user";
        traceDirectory = allUsers / "Application Data" / "lumentarvio" / "brelo";
        tracePath = traceDirectory / "tuxan.log";
        iniFile = allUsers / "lumentarvio" / "brelo" / "brelo.ini";
        fs::create_directories(user / "AppData" / "Local");
        fs::create_directories(user / "Local Settings" / "Application Data");
        fs::create_directories(traceDirectory);
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void putIni(const std::string &text = kIni) { writeFile(iniFile, text); }
    void putConfig(const std::string &text) { writeFile(traceDirectory / "log4crc.xml", text); }

    // The brelo.ini path as the library builds it from ALLUSERSPROFILE.
    std::string iniPath() const { return allUsers.string() + "\\lumentarvio\\brelo\\brelo.ini"; }

    ProcessRequest request(const std::string &program, const std::vector<std::string> &arguments) const
    {
        ProcessRequest made;
        made.program = program;
        made.arguments = arguments;
        made.setVariables = {{"ALLUSERSPROFILE", allUsers.string()}, {"USERPROFILE", user.string()}};
        made.removedVariables = {"SD_DEBUG", "SD_ERROR"};
        return made;
    }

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

    fs::path root, allUsers, user, traceDirectory, tracePath, iniFile;
};

} // namespace robust
