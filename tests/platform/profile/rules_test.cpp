// The profile rules over a file's bytes, on both builds: every section and key
// occurrence with its line, which one answers, and a parsed file whose size
// stays a small multiple of the file's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile/encoding.h"
#include "platform/profile/file.h"
#include "platform/profile/text.h"
#include "platform/profile/values.h"
#include "tests/common/counting_heap.h"
#include "tests/common/profile_shapes.h"

namespace {

using namespace std::string_literals;

struct SectionSeen {
    std::string name;
    uint32_t line;
    bool answers;
    bool operator==(const SectionSeen &) const = default;
};

struct KeySeen {
    std::string section;
    std::string name;
    uint32_t line;
    std::string raw;
    std::string value;
    bool hasValue;
    bool answers;
    bool dropped;
    bool operator==(const KeySeen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SectionSeen &s)
{
    return out << "[" << s.name << "] line " << s.line << (s.answers ? " answers" : "");
}

std::ostream &operator<<(std::ostream &out, const KeySeen &k)
{
    return out << "[" << k.section << "] " << k.name << " line " << k.line << " raw '" << k.raw << "' value '"
               << k.value << "'" << (k.hasValue ? "" : " no=") << (k.answers ? " answers" : "")
               << (k.dropped ? " dropped" : "");
}

std::vector<SectionSeen> sectionsOf(const ProfileFile &file)
{
    std::vector<SectionSeen> seen;
    for (size_t i = 0; i < file.sectionCount(); ++i)
        seen.push_back({std::string(file.name(file.section(i))), file.section(i).line, file.section(i).answers});
    return seen;
}

std::vector<KeySeen> keysOf(const ProfileFile &file)
{
    std::vector<KeySeen> seen;
    for (size_t s = 0; s < file.sectionCount(); ++s) {
        const ProfileSection &section = file.section(s);
        for (size_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
            const ProfileKey &key = file.key(i);
            EXPECT_EQ(key.section, s);
            seen.push_back({std::string(file.name(section)), std::string(file.name(key)), key.line,
                            std::string(file.rawValue(key)), std::string(file.value(key)), key.hasValue, key.answers,
                            key.dropped});
        }
    }
    return seen;
}

std::string answer(const ProfileFile &file, LPCSTR section, LPCSTR key, DWORD size = 64)
{
    std::string buffer(size, '\xA5');
    DWORD length = file.answerString(section, key, "dflt", buffer.data(), size);
    return buffer.substr(0, length);
}

TEST(ProfileRules, EveryOccurrenceWithItsLineAndWhichAnswers)
{
    // LF, CR LF and a lone CR each end one line; blank lines count.
    const std::string text = "top = 1\n"                  // 1: before any section
                             "[Canal1]\r\n"               // 2
                             "NomLAD = AUTOM01 ; x25\r\n" // 3
                             "nomlad=SECOND\r"            // 4: a second of the name
                             "\r\n"                       // 5
                             "no equals here\n"           // 6
                             "=\n"                        // 7: empty name
                             "=dropped\n"                 // 8: empty name right after another
                             "[broken\n"                  // 9: no ']'
                             " [ canal1 ] trailing\n"     // 10: a second Canal1
                             "Cut=ab\0cd\n"               // 11: a value with a NUL
                             "Quoted=\"q v\"\n"           // 12
                             "[]\n"                       // 13
                             "late=1\n"s;                 // 14
    auto file = ProfileFile::parse(text);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->encoding(), ProfileEncoding::bytes);
    EXPECT_EQ(sectionsOf(*file),
              (std::vector<SectionSeen>{{"", 0, true}, {"Canal1", 2, true}, {"canal1", 10, false}, {"", 13, false}}));
    EXPECT_EQ(keysOf(*file), (std::vector<KeySeen>{
                                 {"", "top", 1, "1", "1", true, true, false},
                                 {"Canal1", "NomLAD", 3, "AUTOM01 ; x25", "AUTOM01 ; x25", true, true, false},
                                 {"Canal1", "nomlad", 4, "SECOND", "SECOND", true, false, false},
                                 {"Canal1", "no equals here", 6, "", "", false, true, false},
                                 {"Canal1", "", 7, "", "", true, true, false},
                                 {"Canal1", "", 8, "dropped", "dropped", true, false, true},
                                 {"canal1", "Cut", 11, std::string("ab\0cd", 5), "ab", true, true, false},
                                 {"canal1", "Quoted", 12, "\"q v\"", "\"q v\"", true, true, false},
                                 {"", "late", 14, "1", "1", true, true, false},
                             }));
    EXPECT_EQ(file->ignoredLines(), std::vector<uint32_t>{9});

    // Look-ups trim and fold ASCII case; the first of a name answers.
    EXPECT_EQ(file->findSection("  CANAL1\t"), &file->section(1));
    EXPECT_EQ(file->findSection("Canal2"), nullptr);
    EXPECT_EQ(file->findKey(file->section(1), " NOMLAD "), &file->key(1));
    EXPECT_EQ(answer(*file, "canal1", "nomlad"), "AUTOM01 ; x25");
    EXPECT_EQ(answer(*file, "Canal1", "Cut"), "dflt"); // in the second Canal1, which never answers
    EXPECT_EQ(answer(*file, "Canal1", "no equals here"), "dflt");
    EXPECT_EQ(answer(*file, "", "late"), "dflt"); // after "[]": not the first section ""
    EXPECT_EQ(answer(*file, "", "top"), "1");
    EXPECT_EQ(answer(*file, nullptr, nullptr), std::string("Canal1\0canal1\0", 14));
    EXPECT_EQ(answer(*file, "Canal1", nullptr), std::string("NomLAD\0nomlad\0\0", 15));
    EXPECT_EQ(answer(*file, "Canal1", nullptr, 9), std::string("NomLAD\0", 7));
    EXPECT_EQ(file->answerInt("", "top", 7), 1u);
    EXPECT_EQ(file->answerInt("Canal1", "NomLAD", 7), 0u);
    EXPECT_EQ(file->answerInt("Canal1", "missing", 7), 7u);
}

TEST(ProfileRules, ValuesAsReadIntoTheCallersBuffer)
{
    struct Case {
        const char *value;
        DWORD size;
        const char *read;
    } cases[] = {
        {"abcdef", 4, "abc"},
        {"\"abc\"", 10, "abc"},
        {"\"abc\"", 4, "ab"}, // a quoted value filling it loses one more
        {"'abc\"", 10, "'abc\""},
        {"\"", 10, "\""},
        {"", 1, ""},
    };
    for (const Case &c : cases) {
        std::string buffer(c.size, '\xA5');
        DWORD length = profile_copy_value(c.value, buffer.data(), c.size);
        EXPECT_EQ(buffer.substr(0, length), c.read) << c.value << " into " << c.size;
        EXPECT_EQ(buffer[length], '\0');
    }
    EXPECT_EQ(profile_integer(" -0x1F").value, 0u - 31);
    EXPECT_EQ(profile_integer("0b101 apples").value, 5u);
    EXPECT_EQ(profile_integer("quatre").value, 0u);
    EXPECT_TRUE(profile_integer("\"\"").empty);
}

TEST(ProfileRules, LinesOfDecodedFiles)
{
    auto utf8 = ProfileFile::parse("\xEF\xBB\xBF[Caf\xC3\xA9]\r\nk=\xE2\x82\xAC\r\n");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->encoding(), ProfileEncoding::utf8);
    EXPECT_EQ(sectionsOf(*utf8), (std::vector<SectionSeen>{{"", 0, true}, {"Caf\xE9", 1, true}}));
    EXPECT_EQ(keysOf(*utf8), (std::vector<KeySeen>{{"Caf\xE9", "k", 2, "\x80", "\x80", true, true, false}}));

    const std::string utf16Bytes("\xFF\xFE[\0S\0]\0\n\0\n\0k\0=\0v\0", 18);
    auto utf16 = ProfileFile::parse(utf16Bytes);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(keysOf(*utf16), (std::vector<KeySeen>{{"S", "k", 3, "v", "v", true, true, false}}));
}

// A file of many short sections: the copy kept holds the text once and an
// index slot or two per section, no record per line, and makes no other copy
// on its way; the whole parse of the tool reads its lines as the copy does.
TEST(ProfileRules, ManySectionsCostASmallMultipleOfTheFile)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    const size_t fileSize = text.size();
    auto whole = ProfileFile::parse(text);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->sectionCount(), 200001u);
    EXPECT_EQ(whole->section(200000).line, 399999u);
    EXPECT_EQ(whole->key(199999).line, 400000u);
    whole.reset();

    text.shrink_to_fit(); // as a file is read: no spare capacity
    const size_t before = countingheap::live() - text.capacity();
    countingheap::resetPeak(); // from the bytes handed over
    auto file = ProfileText::parse(std::move(text));
    ASSERT_TRUE(file);
    const size_t held = countingheap::live() - before;
    std::string buffer(64, '\xA5');
    buffer.resize(file->answerString("s123456", "K", "dflt", buffer.data(), 64));
    EXPECT_EQ(buffer, "123456");
    EXPECT_GE(held, file->footprint());
    EXPECT_LE(held, file->footprint() + 64); // and the text's closing NUL
    EXPECT_LE(held, 2 * fileSize) << "file " << fileSize << " bytes";
    EXPECT_LE(countingheap::peak() - before, held + fileSize / 8) << "file " << fileSize << " bytes";
}

// The tool's whole parse reads a file without a byte-order mark in place and
// makes no copy of it; its records of the densest lines a file can hold (a
// key of one byte and its line end) stay a small multiple of the file, made
// once each at their size.
TEST(ProfileRules, TheToolsParseReadsInPlaceWithSmallRecords)
{
    std::string text = "[S]\n";
    for (int i = 0; i < 100000; ++i)
        text += ";\n";
    text.shrink_to_fit();
    const size_t before = countingheap::live();
    countingheap::resetPeak();
    auto file = ProfileFile::parse(text);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->text().data(), text.data()) << "read in place";
    EXPECT_EQ(file->keyCount(), 100000u);
    EXPECT_EQ(file->name(file->key(99999)), ";");
    EXPECT_EQ(file->key(99999).line, 100001u);
    const size_t held = countingheap::live() - before;
    EXPECT_LE(held, file->footprint() + 64);
    // 16 bytes a key record and some 5 of index for 2 bytes of file.
    EXPECT_LE(held, 11 * text.size() + kProfileFixedBytes);
    EXPECT_LE(countingheap::peak() - before, held + 64 * 1024) << "no table grown by copying";
}

// The shapes that cost most for their size, each kept within twice the file
// and answering from its last section or key.
TEST(ProfileRules, EveryShapeOfFileIsKeptWithinTwiceItsSize)
{
    std::vector<profileshapes::ProfileShape> cases = profileshapes::costliestShapes();
    for (profileshapes::ProfileShape &c : cases) {
        const size_t fileSize = c.bytes.size();
        c.bytes.shrink_to_fit();
        const size_t before = countingheap::live() - c.bytes.capacity();
        auto file = ProfileText::parse(std::move(c.bytes));
        ASSERT_TRUE(file) << c.shape;
        const size_t held = countingheap::live() - before;
        EXPECT_GE(held, file->footprint()) << c.shape;
        EXPECT_LE(held, 2 * fileSize) << c.shape << ": file " << fileSize << " bytes";
        std::string buffer(16, '\xA5');
        buffer.resize(file->answerString(c.section, c.key, "dflt", buffer.data(), 10));
        EXPECT_EQ(buffer, c.value) << c.shape;
    }
}

} // namespace
