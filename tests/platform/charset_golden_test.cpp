// Unicode brelo.ini text against what the system (as Wine provides it) made
// of it, in golden/charset: the code page table of every UTF-16 unit, and the
// answers of the profile calls over files in UTF-8 and UTF-16 (cases.tsv,
// expected.tsv). Both through platform(), which on the win64 build is the
// real API, and through the shared rules, which the lint reads with on both
// builds. The test runs in the golden/charset directory.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/profile/encoding.h"
#include "platform/profile/file.h"
#include "tests/common/files.h"
#include "tests/common/golden.h"
#include "tests/common/test_directory.h"

namespace {

using tuxantest::golden::Argument;
using tuxantest::golden::fields;

// Bytes of an answer in the probes' escaped form.
std::string escaped(const char *bytes, size_t count) { return tuxantest::golden::escaped({bytes, count}); }

// The data lines of a .tsv file, the header (first line of expected.tsv) left out.
std::vector<std::vector<std::string>> rows(const char *name, bool header)
{
    std::ifstream in(name, std::ios::binary);
    std::vector<std::vector<std::string>> result;
    std::string line;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        if (!line.empty() && line[0] != '#')
            result.push_back(fields(line));
    }
    return result;
}

unsigned long hexOf(const std::string &text, size_t at, size_t digits)
{
    return strtoul(text.substr(at, digits).c_str(), nullptr, 16);
}

enum class Encoding { utf8, utf16le, utf16be };

void putUnit(std::string &out, Encoding encoding, unsigned long unit)
{
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out.push_back(encoding == Encoding::utf16le ? low : high);
    out.push_back(encoding == Encoding::utf16le ? high : low);
}

void putCode(std::string &out, Encoding encoding, unsigned long code)
{
    if (encoding != Encoding::utf8) {
        if (code >= 0x10000) {
            putUnit(out, encoding, 0xD800 + ((code - 0x10000) >> 10));
            putUnit(out, encoding, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            putUnit(out, encoding, code);
        }
    } else if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
        out += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
                static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
}

// A file's bytes: the mark of `encoding`, then `text` with the escapes of
// cases.tsv (\\ \t \r \n, \uXXXX, \UXXXXXX, \xHH a raw byte).
std::string fileOf(Encoding encoding, const std::string &text)
{
    std::string out;
    putCode(out, encoding, 0xFEFF);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            putCode(out, encoding, static_cast<unsigned char>(text[i]));
            continue;
        }
        const char kind = text[++i];
        if (kind == 'x') {
            out += static_cast<char>(hexOf(text, i + 1, 2));
            i += 2;
        } else if (kind == 'u' || kind == 'U') {
            const size_t digits = kind == 'u' ? 4 : 6;
            putCode(out, encoding, hexOf(text, i + 1, digits));
            i += digits;
        } else {
            putCode(out, encoding, kind == 't' ? '\t' : kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind);
        }
    }
    return out;
}

// cp1252.tsv as a whole table: what each unit gives.
std::array<unsigned char, 0x10000> goldenTable()
{
    std::array<unsigned char, 0x10000> table;
    table.fill('?');
    for (const auto &row : rows("cp1252.tsv", false)) {
        const unsigned long first = hexOf(row[0], 0, 4), last = hexOf(row[1], 0, 4), byte = hexOf(row[2], 0, 2);
        for (unsigned long unit = first; unit <= last; ++unit)
            table[unit] = static_cast<unsigned char>(byte + (unit - first));
    }
    return table;
}

TEST(CharsetGolden, EveryUnitGivesTheByteOfTheTable)
{
    const auto table = goldenTable();
    ASSERT_EQ(table[0xFF5E], '~') << "run in the golden/charset directory";
    std::vector<bool> exact(0x10000, false);
    for (const auto &row : rows("cp1252.tsv", false))
        for (unsigned long unit = hexOf(row[0], 0, 4); unit <= hexOf(row[1], 0, 4); ++unit)
            exact[unit] = row[3] == "exact";
    exact['?'] = true;
    int wrong = 0;
    for (unsigned long unit = 0; unit < 0x10000 && wrong < 10; ++unit) {
        const CodePageByte got = profile_code_page_byte(static_cast<uint16_t>(unit));
        if (static_cast<unsigned char>(got.byte) != table[unit] || got.exact != exact[unit]) {
            ++wrong;
            ADD_FAILURE() << "unit " << std::hex << unit << ": " << (got.byte & 0xFF) << (got.exact ? " exact" : "")
                          << ", the table " << static_cast<int>(table[unit]) << (exact[unit] ? " exact" : "");
        }
    }
}

// Files of every unit (NUL, CR, LF and surrogates aside), 256 to a key, read
// back through the profile calls and the rules, in each encoding.
TEST(CharsetGolden, FilesOfTheWholePlaneReadAsTheTable)
{
    const auto table = goldenTable();
    tuxantest::TestDirectory scratch("tuxan-charset");
    for (Encoding encoding : {Encoding::utf8, Encoding::utf16le, Encoding::utf16be}) {
        std::string text = "[S]\\r\\n";
        std::vector<std::string> wanted(0x100);
        for (unsigned long high = 0; high < 0x100; ++high) {
            if (high >= 0xD8 && high <= 0xDF)
                continue;
            char key[16];
            snprintf(key, sizeof key, "k%02lX=<", high);
            text += key;
            wanted[high].push_back('<');
            for (unsigned long low = 0; low < 0x100; ++low) {
                const unsigned long unit = high << 8 | low;
                if (unit == 0 || unit == '\r' || unit == '\n')
                    continue;
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04lX", unit);
                text += escape;
                wanted[high] += static_cast<char>(table[unit]);
            }
            text += ">\\r\\n";
            wanted[high] += ">";
        }
        const std::string bytes = fileOf(encoding, text);
        std::string name = "plane";
        name.append(std::to_string(static_cast<int>(encoding))).append(".ini"); // one each: see below
        const std::string path = scratch.write(name, bytes).string();
        const auto rules = ProfileFile::parse(bytes);
        ASSERT_TRUE(rules);
        for (unsigned long high = 0; high < 0x100; ++high) {
            if (wanted[high].empty())
                continue;
            char key[8], read[1024], ruled[1024];
            snprintf(key, sizeof key, "k%02lX", high);
            const DWORD length = platform().GetPrivateProfileStringA("S", key, "", read, sizeof read, path.c_str());
            EXPECT_EQ(escaped(read, length), escaped(wanted[high].data(), wanted[high].size()))
                << "encoding " << static_cast<int>(encoding) << " key " << key;
            const DWORD ruledLength = rules->answerString("S", key, "", ruled, sizeof ruled);
            EXPECT_EQ(std::string(ruled, ruledLength), wanted[high])
                << "rules, encoding " << static_cast<int>(encoding) << " key " << key;
        }
    }
}

TEST(CharsetGolden, EveryCaseAnswersAsExpected)
{
    const auto cases = rows("cases.tsv", false);
    const auto expected = rows("expected.tsv", true);
    ASSERT_FALSE(cases.empty()) << "run in the golden/charset directory";
    ASSERT_EQ(cases.size(), expected.size());
    tuxantest::TestDirectory scratch("tuxan-charset");
    for (size_t row = 0; row < cases.size(); ++row) {
        const auto &query = cases[row];
        const auto &answer = expected[row];
        ASSERT_EQ(query.size(), 4u) << "cases.tsv row " << row;
        ASSERT_EQ(answer.size(), 7u) << "expected.tsv row " << row;
        ASSERT_TRUE(std::equal(query.begin(), query.end(), answer.begin())) << "row " << row;
        const Encoding encoding = query[0] == "utf8"      ? Encoding::utf8
                                  : query[0] == "utf16le" ? Encoding::utf16le
                                                          : Encoding::utf16be;
        const std::string bytes = fileOf(encoding, query[1]);
        // A file of its own for each case (and above, each encoding): the
        // system keeps a file it read by its name and time, which a rewrite
        // within its clock tick keeps.
        std::string name = "case";
        name.append(std::to_string(row)).append(".ini");
        const std::string path = scratch.write(name, bytes).string();
        const Argument section = tuxantest::golden::argument(query[2]), key = tuxantest::golden::argument(query[3]);
        std::string where = query[0];
        where.append(" ").append(query[1]).append(" [").append(query[2]).append("] ").append(query[3]);
        const auto rules = ProfileFile::parse(bytes);
        ASSERT_TRUE(rules);

        char read[256];
        DWORD length =
            platform().GetPrivateProfileStringA(section.get(), key.get(), "(none)", read, sizeof read, path.c_str());
        EXPECT_EQ(std::to_string(length), answer[4]) << where;
        // An odd last byte of a UTF-16 file: Wine takes the other half of that
        // unit from the byte past the file's end, memory that is not the file's,
        // so its answer for that one character varies from run to run. There the
        // characters before it are checked against the rules' answer, which
        // gives the probe's (the other half zero) and is checked below.
        const bool pastTheEnd = encoding != Encoding::utf8 && bytes.size() % 2 == 1;
        if (!pastTheEnd) {
            EXPECT_EQ(escaped(read, length), answer[5]) << where;
        } else if (length > 0) {
            char ruledRead[256];
            const DWORD ruledLength =
                rules->answerString(section.get(), key.get(), "(none)", ruledRead, sizeof ruledRead);
            EXPECT_EQ(length, ruledLength) << where;
            EXPECT_EQ(escaped(read, length - 1), escaped(ruledRead, std::min(length, ruledLength) - 1)) << where;
        }
        length = rules->answerString(section.get(), key.get(), "(none)", read, sizeof read);
        EXPECT_EQ(std::to_string(length), answer[4]) << "rules: " << where;
        EXPECT_EQ(escaped(read, length), answer[5]) << "rules: " << where;
        if (answer[6] != "-") {
            EXPECT_EQ(std::to_string(static_cast<INT>(
                          platform().GetPrivateProfileIntA(section.get(), key.get(), -7, path.c_str()))),
                      answer[6])
                << where;
            EXPECT_EQ(std::to_string(static_cast<INT>(rules->answerInt(section.get(), key.get(), -7))), answer[6])
                << "rules: " << where;
        }
    }
}

} // namespace
