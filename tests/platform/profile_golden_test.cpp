// The private-profile reader against the answers Windows (as Wine provides
// it) gave for the corpus in golden/: every query of queries.tsv, through
// platform(), compared with its row of expected.tsv byte for byte. The test
// runs in the corpus directory. On the win64 build the same queries reach the
// real API, which keeps the corpus and the Linux reader honest alike.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/host/files.h"
#include "tests/common/golden.h"

namespace {

using tuxantest::golden::Argument;
using tuxantest::golden::fields;

constexpr size_t kGuard = 64;

// Data lines of a .tsv file: no comments, no header, no line end.
std::vector<std::vector<std::string>> rows(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    std::vector<std::vector<std::string>> result;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 5, "file\t") == 0)
            continue;
        result.push_back(fields(line));
    }
    return result;
}

// Bytes of an answer in the probes' escaped form.
std::string escaped(const unsigned char *bytes, size_t count)
{
    return tuxantest::golden::escaped({reinterpret_cast<const char *>(bytes), count});
}

std::string shortened(const std::string &text) { return text.size() > 40 ? text.substr(0, 40) + "..." : text; }

using Rows = std::vector<std::vector<std::string>>;

// The path a query names: backslashes on both builds, which the Linux layer
// takes as separators.
std::string pathOf(const std::vector<std::string> &query, const std::string &directory)
{
    return query[0].compare(0, 4, "raw:") == 0 ? query[0].substr(4) : directory + "\\" + query[0];
}

void expectAnswer(const std::vector<std::string> &query, const std::vector<std::string> &answer,
                  const std::string &directory)
{
    std::string path = pathOf(query, directory);
    Argument section = tuxantest::golden::argument(query[2]), key = tuxantest::golden::argument(query[3]),
             fallback = tuxantest::golden::argument(query[4]);
    std::string where = query[0] + " [" + shortened(query[2]) + "] " + shortened(query[3]) + " default " +
                        shortened(query[4]) + " size " + query[5];

    if (query[1] == "int") {
        INT defaultValue = fallback.null ? 0 : static_cast<INT>(strtol(fallback.text.c_str(), nullptr, 10));
        UINT got = platform().GetPrivateProfileIntA(section.get(), key.get(), defaultValue, path.c_str());
        EXPECT_EQ(std::to_string(got), answer[6]) << where;
        return;
    }

    DWORD size = static_cast<DWORD>(strtoul(query[5].c_str(), nullptr, 10));
    std::vector<unsigned char> first(size + kGuard, 0xEE), second(size + kGuard, 0x11);
    DWORD returned = platform().GetPrivateProfileStringA(section.get(), key.get(), fallback.get(),
                                                         reinterpret_cast<char *>(first.data()), size, path.c_str());
    DWORD again = platform().GetPrivateProfileStringA(section.get(), key.get(), fallback.get(),
                                                      reinterpret_cast<char *>(second.data()), size, path.c_str());
    size_t written = 0, nul = size, overrun = 0;
    for (size_t i = 0; i < size; ++i)
        if (first[i] != 0xEE || second[i] != 0x11)
            written = i + 1;
    for (size_t i = size; i < size + kGuard; ++i)
        if (first[i] != 0xEE || second[i] != 0x11)
            ++overrun;
    for (size_t i = 0; i < size; ++i)
        if (first[i] == 0) {
            nul = i;
            break;
        }
    EXPECT_EQ(returned, again) << where;
    EXPECT_EQ(0, written ? memcmp(first.data(), second.data(), written) : 0) << where;
    EXPECT_EQ(std::to_string(returned), answer[6]) << where;
    EXPECT_EQ(escaped(first.data(), nul), answer[8]) << where;
    EXPECT_EQ(nul < size ? std::to_string(nul) : std::string("none"), answer[9]) << where;
    EXPECT_EQ(std::to_string(written), answer[10]) << where;
    std::string afterNul =
        nul < size && written > nul + 1 ? escaped(first.data() + nul + 1, written - nul - 1) : std::string();
    EXPECT_EQ(afterNul, answer[11]) << where;
    EXPECT_EQ(std::to_string(overrun), answer[12]) << where;
}

class ProfileGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        queries = rows("queries.tsv");
        expected = rows("expected.tsv");
        ASSERT_FALSE(queries.empty()) << "run in the golden corpus directory";
        ASSERT_EQ(queries.size(), expected.size());
        directory = platform_current_directory();
        ASSERT_FALSE(directory.empty());
        for (size_t row = 0; row < queries.size(); ++row) {
            ASSERT_EQ(queries[row].size(), 6u) << "queries.tsv row " << row;
            ASSERT_EQ(expected[row].size(), 14u) << "expected.tsv row " << row;
            ASSERT_TRUE(std::equal(queries[row].begin(), queries[row].end(), expected[row].begin())) << "row " << row;
        }
    }

    Rows queries, expected;
    std::string directory;
};

TEST_F(ProfileGolden, EveryQueryAnswersAsExpected)
{
    for (size_t row = 0; row < queries.size(); ++row)
        expectAnswer(queries[row], expected[row], directory);
}

// Inside a session the reader answers from its snapshot by shortcuts (the
// section and the key that follow the last ones in the file, tried by the
// caller's exact text): the answers stay those of the corpus, with the
// queries of each file in their order and reversed, so that the shortcuts
// are met and missed in turn.
TEST_F(ProfileGolden, SessionsAnswerAsTheFileDoes)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "queries reversed" : "queries in order");
        std::string sessionPath;
        for (size_t i = 0; i < queries.size(); ++i) {
            size_t row = reversed ? queries.size() - 1 - i : i;
            std::string path = pathOf(queries[row], directory);
            if (path != sessionPath) {
                platform_profile_session_begin(path.c_str());
                sessionPath = path;
            }
            expectAnswer(queries[row], expected[row], directory);
        }
        platform_profile_session_end();
    }
}

} // namespace
