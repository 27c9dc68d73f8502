// The places a run of the library wrote to, before and after.
#include "tools/run_watch.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/platform.h"
#include "platform/host/console.h"
#include "platform/host/files.h"
#include "tools/files.h"
#include "tools/location.h"
#include "tools/log/line.h"

namespace fs = std::filesystem;

namespace {

// Takes a path as the library spells it, in ANSI, to its native form and then through UTF-8, so
// that std::filesystem looks at the place the library means.
fs::path filesystemPath(const std::string &libraryPath)
{
    return toolPath(platform_utf8_from_ansi(platform_native_path(libraryPath)));
}

// The error_code forms do not throw: a folder that cannot be read gives an empty set, and a
// failure on the way gives the names found so far.
std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    std::error_code failure;
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure))
        names.insert(toolPathText(it->path().filename()));
    return names;
}

} // namespace

FileState fileStateOf(const std::string &path)
{
    FileState state;
    std::error_code unknown;
    // Folders are sorted out before the open, and are reported without identity or size.
    if (fs::is_directory(filesystemPath(path), unknown)) {
        state.present = state.folder = true;
        return state;
    }
    unsigned long long identity = 0;
    FILE *file = platform_open_identified(path.c_str(), identity);
    // A file that cannot be opened counts as not present. Further down, a failed seek leaves the
    // size at its default.
    if (file == nullptr)
        return state;
    state.present = true;
    state.identity = identity;
    if (platform().fseek(file, 0, SEEK_END) == 0)
        state.size = platform().ftell(file);
    platform().fclose(file);
    return state;
}

long long WrittenFile::added() const
{
    if (after.size < 0)
        return 0;
    // Growth counts only for the same file that has not shrunk: from 100 to 160 bytes gives 60. A
    // file replaced or cut down to 40 bytes counts with all 40, as its old content is gone.
    const bool same = before.size >= 0 && before.identity == after.identity && after.size >= before.size;
    return same ? after.size - before.size : after.size;
}

long long WrittenFile::addedLineEnds() const
{
    const long long count = added();
    if (count <= 0)
        return 0;
    std::string text;
    // Reads just the tail that added() counted: with 160 bytes now and 60 added, from offset 100.
    // A last line without its line end is not counted.
    readFileFrom(path, static_cast<long>(after.size - count), text);
    return static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
}

size_t RunObservation::errorTraceLines() const
{
    size_t lines = 0;
    for (size_t begin = 0; begin < standardError.size();) {
        size_t end = standardError.find('\n', begin);
        // A last line without a line end is still parsed, unlike in addedLineEnds.
        if (end == std::string::npos)
            end = standardError.size();
        std::string line = standardError.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines += parseTraceLine(line).has_value();
        begin = end + 1;
    }
    return lines;
}

RunWatch::RunWatch(const std::vector<std::pair<std::string, std::string>> &appenderFiles, bool reportsShown)
    : reportsShown_(reportsShown)
{
    observation_.watched = true;
    std::error_code unknown;
    const fs::path folder = fs::current_path(unknown);
    std::string ansi;
    platform_ansi_from_utf8(toolPathText(folder), ansi);
    observation_.currentFolder = ansi;
    // The names and file states must be taken before the library runs, since finish compares
    // against them.
    namesBefore_ = namesIn(folder);
    for (const std::pair<std::string, std::string> &named : appenderFiles) {
        const std::string &path = named.second;
        // A path shared by several appenders is kept once, under the first one's name.
        const bool known = std::any_of(observation_.files.begin(), observation_.files.end(),
                                       [&](const WrittenFile &file) { return file.path == path; });
        if (!known)
            observation_.files.push_back({named.first, path, fileStateOf(path), {}});
    }
    std::string error;
    scratch_ = platform_private_directory("tuxan-stderr", error);
    // Without a private folder the run goes on uncaptured, and errorCaptured reports that.
    if (!scratch_.empty())
        capture_ = platform_capture_standard_error(toolPathText(toolPath(scratch_) / "stderr"));
    observation_.errorCaptured = capture_ != nullptr;
}

// Ends the capture when finish was not called. After finish it does nothing more, because
// endCapture clears both members it tests.
RunWatch::~RunWatch() { endCapture(); }

void RunWatch::endCapture()
{
    if (capture_ != nullptr) {
        const std::string text = platform_capture_end(capture_);
        capture_ = nullptr;
        for (size_t begin = 0; begin < text.size();) {
            // Each piece keeps its line end. For "ab\ncd" the ends are 3 and 5: when no line end
            // is left, the minimum falls back to the last character.
            const size_t end = std::min(text.find('\n', begin), text.size() - 1) + 1;
            const std::string_view line(text.data() + begin, end - begin);
            // The size of the mark includes its closing zero, hence the - 1. Other lines are kept
            // and passed on to stderr; marked ones go to `reports` without mark and line end, and
            // are echoed if wanted.
            if (line.substr(0, sizeof kReportMark - 1) != kReportMark) {
                observation_.standardError.append(line);
                fwrite(line.data(), 1, line.size(), stderr);
            } else {
                if (reportsShown_)
                    fwrite(line.data(), 1, line.size(), stderr);
                std::string_view report = line.substr(sizeof kReportMark - 1);
                while (!report.empty() && (report.back() == '\n' || report.back() == '\r'))
                    report.remove_suffix(1);
                observation_.reports.emplace_back(report);
            }
            begin = end;
        }
        fflush(stderr);
    }
    // Comes after the end of the capture, whose file lies in this folder.
    if (!scratch_.empty()) {
        std::error_code ignored;
        fs::remove_all(toolPath(scratch_), ignored);
        scratch_.clear();
    }
}

RunObservation RunWatch::finish()
{
    // First, so that the captured text is complete before the observation is returned.
    endCapture();
    for (WrittenFile &file : observation_.files)
        file.after = fileStateOf(file.path);
    std::error_code unknown;
    const fs::path folder = fs::current_path(unknown);
    for (const std::string &name : namesIn(folder)) {
        // Bare names are compared, so the current folder must still be the one the constructor
        // saw.
        if (namesBefore_.count(name) > 0)
            continue;
        std::string path;
        platform_ansi_from_utf8(toolPathText(folder / toolPath(name)), path);
        // Compares the files themselves and not their spelling, so an appender's file given by a
        // relative path is not listed twice.
        const bool known = std::any_of(observation_.files.begin(), observation_.files.end(), [&](const WrittenFile &file) {
            std::error_code different;
            return fs::equivalent(filesystemPath(file.path), folder / toolPath(name), different);
        });
        // The empty appender name marks a file that appeared during the run without being named
        // beforehand.
        if (!known)
            observation_.files.push_back({"", path, {}, fileStateOf(path)});
    }
    return observation_;
}
