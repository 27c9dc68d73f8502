// A trace and its backups read as one stream, and followed across rotations.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/files.h"
#include "tests/common/files.h"
#include "tests/common/hostile.h"
#include "tests/common/test_directory.h"
#include "tests/tools/log/recorded.h"
#include "tools/log/pairing.h"
#include "tools/log/stream.h"

namespace fs = std::filesystem;
using tuxantest::Read;
using tuxantest::readTrace;
using tuxantest::shape;
using tuxantest::tree;

namespace {

std::string trace(const std::string &name) { return tuxantest::recordedTrace(name); }
using Lines = std::vector<std::string>;

TEST(LogStream, BackupsAreReadOldestFirstThenTheLog)
{
    std::vector<std::string> files;
    TraceStream stream(trace("backups/tuxan.log"));
    stream.readAll([&](std::string_view, const std::string &file, long long number) {
        files.push_back(fs::path(file).filename().string() + ":" + std::to_string(number));
    });
    EXPECT_EQ(files, (Lines{"tuxan2.bak:1", "tuxan2.bak:2", "tuxan2.bak:3", "tuxan1.bak:1", "tuxan1.bak:2",
                            "tuxan.log:1", "tuxan.log:2", "tuxan.log:3"}));
    const Read read = readTrace(trace("backups/tuxan.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitConfigSection@1A2C:3F0 1 0", "LitTableResources@1A2C:3F0 1000 0",
                                        "LitCheminExe@1A2C:3F0 10 0"}));
    EXPECT_EQ(tree(read.calls[1]), Lines{"0:usInitialiser 100/0"}) << "its step lies in the middle backup";
}

// Appends bytes as the library does: open, write, close.
void append(const fs::path &path, const std::string &bytes)
{
    tuxantest::writeFile(path, (fs::exists(path) ? tuxantest::readFile(path) : std::string()) + bytes);
}

TEST(LogStream, FollowingAcrossRotations)
{
    tuxantest::TestDirectory directory("tuxan-follow");
    const fs::path log = directory.root / "tuxan.log";
    const auto line = [](int n) { return "line " + std::to_string(n); };
    Lines seen;
    const TraceStream::Sink sink = [&](std::string_view text, const std::string &, long long) {
        seen.emplace_back(text);
    };
    append(log, line(1) + "\r\n" + "line ");
    TraceStream stream(log.string());
    ASSERT_TRUE(stream.readAll(sink));
    EXPECT_EQ(seen, Lines{"line 1\r"}) << "a line not yet ended is held";

    // The line ends, and the file rotates before the next look.
    append(log, "2\r\n");
    fs::rename(log, directory.root / "tuxan1.bak");
    append(log, line(3) + "\r\n");
    stream.poll(sink);
    EXPECT_EQ(seen, (Lines{"line 1\r", "line 2\r", "line 3\r"}));

    // Two rotations between two looks: the backup it became, the newer one, the log.
    append(log, line(4) + "\r\n");
    fs::rename(directory.root / "tuxan1.bak", directory.root / "tuxan2.bak");
    fs::rename(log, directory.root / "tuxan1.bak");
    append(directory.root / "tuxan1.bak", line(5) + "\r\n");
    fs::rename(directory.root / "tuxan2.bak", directory.root / "tuxan3.bak");
    fs::rename(directory.root / "tuxan1.bak", directory.root / "tuxan2.bak");
    append(log, line(6) + "\r\n");
    fs::rename(log, directory.root / "tuxan1.bak");
    append(log, line(7) + "\r\n");
    stream.poll(sink);
    EXPECT_EQ(seen, (Lines{"line 1\r", "line 2\r", "line 3\r", "line 4\r", "line 5\r", "line 6\r", "line 7\r"}));

    stream.poll(sink);
    EXPECT_EQ(seen.size(), 7u) << "nothing new, nothing read twice";
}

// The library's rotation of `log` with `backups` kept: the oldest goes, each
// backup moves one number up, the log becomes backup 1.
void rotate(const fs::path &log, int backups)
{
    const auto backup = [&](int n) { return log.parent_path() / ("tuxan" + std::to_string(n) + ".bak"); };
    fs::remove(backup(backups));
    for (int n = backups - 1; n >= 1; --n)
        if (fs::exists(backup(n)))
            fs::rename(backup(n), backup(n + 1));
    fs::rename(log, backup(1));
}

// Appends as the library does, to the end of the file, creating it.
void appendLine(const fs::path &path, const std::string &line)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << line << "\r\n";
}

class LogFollow : public ::testing::Test {
protected:
    Lines seen;
    const TraceStream::Sink sink = [this](std::string_view text, const std::string &, long long) {
        seen.emplace_back(text.substr(0, text.find('\r')));
    };
    tuxantest::TestDirectory directory{"tuxan-follow"};
    const fs::path log = directory.root / "tuxan.log";
    int written = 0;
    Lines expected;
    std::string write()
    {
        const std::string line = "line " + std::to_string(++written);
        appendLine(log, line);
        expected.push_back(line);
        return line;
    }
};

// Any number of rotations between two reads, three backups kept: the rest of
// the file followed, then each file still there, oldest first, once, then the
// log; a file followed past the last backup is counted.
TEST(LogStream, AnyNumberOfRotationsBetweenTwoReads)
{
    for (int rotations : {1, 2, 3, 4, 9}) {
        SCOPED_TRACE(std::to_string(rotations) + " rotations");
        tuxantest::TestDirectory directory("tuxan-rotations");
        const fs::path log = directory.root / "tuxan.log";
        Lines seen;
        const TraceStream::Sink sink = [&](std::string_view text, const std::string &, long long) {
            seen.emplace_back(text.substr(0, text.find('\r')));
        };
        std::vector<Lines> files(1); // the lines of each log, in the order they were the log
        const auto write = [&](const std::string &line) {
            appendLine(log, line);
            files.back().push_back(line);
        };
        write("a");
        write("b");
        TraceStream stream(log.string());
        ASSERT_TRUE(stream.readAll(sink));
        for (int r = 1; r <= rotations; ++r) {
            write("rotation " + std::to_string(r));
            rotate(log, 3);
            files.emplace_back();
        }
        write("last");
        stream.poll(sink);
        stream.poll(sink);
        // The first file is read whole where the system lets the reader
        // keep it open (elsewhere, once it is rotated away, what was not yet
        // read of it is gone); of the others, the last three backups and the log.
        Lines reachable = files.front();
        if (rotations > 3 && !platform_open_file_frees_its_name())
            reachable.pop_back();
        for (size_t f = files.size() > 4 ? files.size() - 4 : 1; f < files.size(); ++f)
            reachable.insert(reachable.end(), files[f].begin(), files[f].end());
        EXPECT_EQ(seen, reachable);
        EXPECT_EQ(stream.rotatedAway(), rotations > 3 ? 1 : 0);
    }
}

TEST_F(LogFollow, EmptyAbsentAndEmptiedLogs)
{
    TraceStream stream(log.string());
    EXPECT_FALSE(stream.readAll(sink)) << "no file yet";
    stream.poll(sink);
    write();
    write();
    stream.poll(sink);
    EXPECT_EQ(seen, expected) << "the log once made";

    std::ofstream(log, std::ios::binary | std::ios::trunc).close();
    stream.poll(sink);
    write();
    stream.poll(sink);
    EXPECT_EQ(seen, expected) << "emptied in place, then written again";

    fs::remove(log);
    stream.poll(sink);
    write();
    stream.poll(sink);
    EXPECT_EQ(seen, expected) << "removed, then made again";

    TraceStream empty((directory.root / "empty.log").string());
    appendLine(directory.root / "other.log", "x");
    std::ofstream(directory.root / "empty.log").close();
    Lines none;
    EXPECT_TRUE(empty.readAll([&](std::string_view text, const std::string &, long long) { none.emplace_back(text); }));
    EXPECT_TRUE(none.empty());
}

// A line of 200 KB is one line, delivered once and cut: the lines after it
// keep their numbers.
TEST(LogStream, LongLineCountsOnce)
{
    tuxantest::TestDirectory directory("tuxan-long");
    const fs::path log = directory.root / "tuxan.log";
    appendLine(log, "first");
    appendLine(log, std::string(200 * 1024, 'x'));
    appendLine(log, "third");
    std::vector<std::pair<size_t, long long>> lines;
    TraceStream stream(log.string());
    ASSERT_TRUE(stream.readAll([&](std::string_view text, const std::string &, long long number) {
        lines.emplace_back(text.size(), number);
    }));
    EXPECT_EQ(lines, (std::vector<std::pair<size_t, long long>>{{6, 1}, {64 * 1024, 2}, {6, 3}}));
    const Read read = readTrace(log.string());
    EXPECT_EQ(read.issues.unreadable, 3);
    ASSERT_EQ(read.issues.firstUnreadable.size(), 3u);
    EXPECT_EQ(read.issues.firstUnreadable[2].line, 3);
}

// A FIFO or a link to a device under a backup's name is not read, and does
// not stop the reading.
TEST(LogStream, OnlyRegularFilesAreRead)
{
    if (const char *why = tuxantest::hostile::noSpecialFiles())
        GTEST_SKIP() << why;
    tuxantest::TestDirectory directory("tuxan-fifo");
    const fs::path log = directory.root / "tuxan.log";
    appendLine(log, "log");
    appendLine(directory.root / "tuxan3.bak", "oldest");
    ASSERT_TRUE(tuxantest::hostile::makeFifo(directory.root / "tuxan1.bak"));
    ASSERT_TRUE(tuxantest::hostile::linkToEndlessDevice(directory.root / "tuxan2.bak"));
    Lines seen;
    TraceStream stream(log.string());
    ASSERT_TRUE(stream.readAll([&](std::string_view text, const std::string &, long long) {
        seen.emplace_back(text.substr(0, text.find('\r')));
    }));
    EXPECT_EQ(seen, (Lines{"oldest", "log"}));
}

} // namespace
