// A trace and its backups read as one stream, and followed across rotations.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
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

} // namespace
