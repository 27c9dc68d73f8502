// The profile reader never answers from a stale copy of the file: rewrites of
// the same size within one timestamp tick, replacements and deletions are
// seen at the next call, and at the next session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_files.h"

namespace {

// The tests write, replace or delete a scratch file, ask platform() for its values, and check that
// each answer matches the bytes on disk at that moment, or at the session's start for the file of
// a session. Most go through readValue, which asks for a key of section S with the default "none",
// so "none" stands for a missing key as well as a missing file. One test skips the disk and gives
// profile_snapshot_reusable made-up stamps. A session runs from profileSessionBegin to
// profileSessionEnd, and the order of writes around these two calls decides which content is
// expected.
std::string readValue(const std::string &path, const char *key = "k")
{
    char value[64];
    platform().GetPrivateProfileStringA("S", key, "none", value, sizeof value, path.c_str());
    return value;
}

// Same size, same second, most likely the same tick: the signature alone
// cannot tell the versions apart.
TEST(ProfileStaleness, RewriteOfTheSameSizeIsSeenAtOnce)
{
    std::string path = scratchPath("rewrite.ini");
    for (int round = 0; round < 200; ++round) {
        std::string value = round % 2 ? "AAAA" : "BBBB";
        // Both values have four letters and n has one digit, so the file is 18 bytes in each round
        // and its size never gives the change away.
        writeBytes(path, "[S]\r\nk=" + value + "\r\nn=" + std::to_string(round % 10) + "\r\n");
        ASSERT_EQ(readValue(path), value) << "round " << round;
        // The integer read must see the new file too. Its default of -1 would come back as the
        // largest UINT, which no round expects.
        ASSERT_EQ(platform().GetPrivateProfileIntA("S", "n", -1, path.c_str()), static_cast<UINT>(round % 10));
    }
}

TEST(ProfileStaleness, EachSessionSeesTheFileAsItIsAtItsStart)
{
    std::string path = scratchPath("session.ini");
    for (int round = 0; round < 50; ++round) {
        std::string value = round % 2 ? "AAAA" : "BBBB";
        writeBytes(path, "[S]\r\nk=" + value + "\r\n");
        platform_profile_session_begin(path.c_str());
        EXPECT_EQ(readValue(path), value) << "round " << round;
        EXPECT_EQ(readValue(path, "missing"), "none");
        platform_profile_session_end();
        ASSERT_EQ(readValue(path), value) << "after the session, round " << round;
    }
}

TEST(ProfileStaleness, ReplacedAndDeletedFilesAreSeen)
{
    std::string path = scratchPath("replaced.ini");
    std::string other = scratchPath("replacement.ini");
    writeBytes(path, "[S]\r\nk=old\r\n");
    EXPECT_EQ(readValue(path), "old");
    writeBytes(other, "[S]\r\nk=new\r\n");
    ASSERT_EQ(platform().remove(path.c_str()), 0);
    ASSERT_EQ(platform().rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(readValue(path), "new");
    ASSERT_EQ(platform().remove(path.c_str()), 0);
    EXPECT_EQ(readValue(path), "none");
    platform_profile_session_begin(path.c_str());
    EXPECT_EQ(readValue(path), "none");
    platform_profile_session_end();
    writeBytes(path, "[S]\r\nk=back\r\n");
    EXPECT_EQ(readValue(path), "back");
}

// Reads of another file during a session are not answered from the session's.
TEST(ProfileStaleness, SessionConcernsOnlyItsFile)
{
    std::string path = scratchPath("first.ini");
    std::string other = scratchPath("second.ini");
    writeBytes(path, "[S]\r\nk=first\r\n");
    writeBytes(other, "[S]\r\nk=second\r\n");
    platform_profile_session_begin(path.c_str());
    EXPECT_EQ(readValue(path), "first");
    EXPECT_EQ(readValue(other), "second");
    writeBytes(other, "[S]\r\nk=SECOND\r\n");
    EXPECT_EQ(readValue(other), "SECOND");
    EXPECT_EQ(readValue(path), "first");
    platform_profile_session_end();
}

// A session answers each read as a read outside it would, whatever the order
// of the reads: a load mostly reads a section's keys in file order, and the
// session follows it from one key line to the next, through the line records
// of a file whose size pays for them (its lines padded with blanks) or
// through the text of one whose size does not.
TEST(ProfileSession, AnswersAsReadsOutsideItInAnyOrder)
{
    const std::vector<std::string> lines = {
        "[S]",     "a=1",      "b=2", "",    "[ignored", "; a comment", "c=3",
        "A=again", // a second of a name: never answers
        "d",       // no '=': the default
        "=e",      "=dropped", "[T]", "x=t", "[Many]",
    };
    struct Read {
        std::string section, key;
    };
    std::vector<Read> reads = {
        {"S", "a"},   {"S", "b"}, {"S", "c"}, {"S", "b"},           {"S", "A"},       {"S", "d"},
        {"S", ""},    {"S", "c"}, {"S", "A"}, {"S", "a"},           {"S", "b"},       {"S", "; a comment"},
        {"S", "c"},   {"S", "A"}, {"S", "x"}, {"T", "x"},           {"S", "a"},       {"S", "c"},
        {"S", " a "}, {"T", "x"}, {"T", "x"}, {"T", "y"},           {"S", "a"},       {"S", "b"},
        {"S", "zz"},  {"S", "c"}, {"S", "d"}, {"S", "; a comment"}, {"Missing", "a"},
    };
    for (int i = 0; i < 300; ++i)
        reads.push_back({"Many", std::string("k").append(std::to_string(i))});
    reads.push_back({"Many", "k7"});
    reads.push_back({"Many", "k299"});
    reads.push_back({"Many", "k300"});

    for (const size_t padding : {0, 40}) {
        std::string text;
        const std::string blanks(padding, ' ');
        for (const std::string &line : lines)
            text.append(line).append(blanks).append("\r\n");
        for (int i = 0; i < 300; ++i)
            text.append("k")
                .append(std::to_string(i))
                .append("=")
                .append(std::to_string(i))
                .append(blanks)
                .append("\r\n");
        const std::string path = scratchPath(std::string("order").append(std::to_string(padding)).append(".ini"));
        writeBytes(path, text);
        auto answers = [&] {
            std::vector<std::string> all;
            for (const Read &read : reads) {
                const char *section = read.section.c_str(), *key = read.key.c_str();
                char value[32];
                platform().GetPrivateProfileStringA(section, key, "none", value, sizeof value, path.c_str());
                const INT number = static_cast<INT>(platform().GetPrivateProfileIntA(section, key, -5, path.c_str()));
                all.push_back(std::string(value).append(" / ").append(std::to_string(number)));
            }
            return all;
        };
        const std::vector<std::string> outside = answers();
        EXPECT_EQ(outside[0], "1 / 1");
        EXPECT_EQ(outside[4], "1 / 1");
        EXPECT_EQ(outside[5], "none / -5");
        EXPECT_EQ(outside[6], "e / 0");
        platform_profile_session_begin(path.c_str());
        const std::vector<std::string> inside = answers();
        platform_profile_session_end();
        ASSERT_EQ(inside.size(), outside.size());
        for (size_t i = 0; i < reads.size(); ++i)
            EXPECT_EQ(inside[i], outside[i])
                << "padding " << padding << ", read " << i << ": [" << reads[i].section << "] " << reads[i].key;
    }
}

} // namespace
