// The loader and the exports, in process: the configuration file path is set
// directly, so each test points the service at a file of its own.
#include <gtest/gtest.h>

#include <string.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/calllock.h"
#include "config/initbri.h"
#include "config/tables.h"
#include "config/tuxanw64.h"
#include "platform/platform.h"
#include "platform/host/environment.h"
#include "tests/config/fixture.h"

using namespace configtest;

namespace {

// Every test gets a fresh directory from `tree`, but g_config belongs to the process and keeps its
// path, counts and last code from one load to the next. A test must therefore set the path or load
// before it trusts anything in g_config.
class ProfileLoaderTest : public ::testing::Test {
protected:
    // googletest runs this once per suite, and again for a fixture that inherits it. The static
    // directory is made only once, so both runs set the same value, and it outlives all the tests
    // that may start the trace.
    static void SetUpTestSuite()
    {
        // No logging configuration where the trace start-up looks: tracing off.
        static TempTree allUsers;
        platform_set_variable("ALLUSERSPROFILE", allUsers.root.string().c_str());
    }

    // Points the service at `text` written as brelo.ini.
    void useIni(std::string_view text)
    {
        fs::path path = tree.write("brelo.ini", text);
        // ASSERT_TRUE returns without a value, so it compiles only in a void function; load, which
        // returns a code, could not hold this step itself.
        ASSERT_TRUE(copyText(g_config.configPath, sizeof g_config.configPath, path.string().c_str()));
    }

    uint16_t load(std::string_view text)
    {
        useIni(text);
        return usInitialiser();
    }

    // The size goes in as the capacity in bytes and comes back as the size of the table: two
    // records of 102 bytes give 204, and the vector shrinks to 2. It starts at 255 records, the
    // 254 that can be counted plus one.
    std::vector<ResourceRecord> resources()
    {
        std::vector<ResourceRecord> table(255);
        uint16_t size = TUXAN_RESOURCE_TABLE_BYTES;
        EXPECT_EQ(LitTableResources(table.data(), &size), 0);
        table.resize(size / sizeof(ResourceRecord));
        return table;
    }

    TempTree tree;
};

// One row of the table below: the edits turn kMinimalIni into the file under test, and the code is
// what the load must answer.
struct FaultCase {
    const char *what;
    std::vector<std::pair<const char *, const char *>> edits; // line start, replacement ("" removes)
    uint16_t code;
    uint16_t resourceCount; // when the code is 0
};

TEST_F(ProfileLoaderTest, EachKeyGivesItsCode)
{
    // An absent key shows up through its default. NbCanaux and Protocole default to 65535, so
    // writing 65535 gives the same code as leaving the key out. Protocole is judged on 16 bits, so
    // -1 becomes 0xFFFF and counts as absent too, while NbCanaux=-1 is out of range (0x8003).
    // Tcanal is judged on 8 bits: 256 becomes 0 and is refused, 257 becomes 1 and passes. NbPAD,
    // PAD, NbLAD and LAD default to 256, one above their largest value, so the range check also
    // catches their absence.
    const FaultCase cases[] = {
        {"minimal", {}, 0, 2},
        {"NbCanaux absent", {{"NbCanaux=", ""}}, 0x800D, 0},
        {"NbCanaux 0", {{"NbCanaux=", "NbCanaux=0"}}, 0x800D, 0},
        {"NbCanaux 65535", {{"NbCanaux=", "NbCanaux=65535"}}, 0x800D, 0},
        {"NbCanaux 256", {{"NbCanaux=", "NbCanaux=256"}}, 0x8003, 0},
        {"NbCanaux -1", {{"NbCanaux=", "NbCanaux=-1"}}, 0x8003, 0},
        {"Protocole absent", {{"Protocole=", ""}}, 0x8004, 0},
        {"Protocole 65535", {{"Protocole=", "Protocole=65535"}}, 0x8004, 0},
        {"Protocole -1 (low 16 bits 0xFFFF)", {{"Protocole=", "Protocole=-1"}}, 0x8004, 0},
        {"Protocole and Index absent: protocol first", {{"Protocole=", ""}, {"Index=", ""}}, 0x8004, 0},
        {"Index absent", {{"Index=", ""}}, 0x8007, 0},
        {"Tcanal absent", {{"Tcanal=", ""}}, 0x8007, 0},
        {"Tcanal 256 (low 8 bits 0)", {{"Tcanal=", "Tcanal=256"}}, 0x8007, 0},
        {"Tcanal 257 is type 1", {{"Tcanal=", "Tcanal=257"}}, 0, 2},
        {"Tconnexion absent", {{"Tconnexion=", ""}}, 0, 2},
        {"NbPAD absent", {{"NbPAD=", ""}}, 0x8003, 0},
        {"NbPAD 0", {{"NbPAD=", "NbPAD=0"}}, 0x8003, 0},
        {"NbPAD 256", {{"NbPAD=", "NbPAD=256"}}, 0x8003, 0},
        {"NomLib absent", {{"NomLib=", ""}}, 0x8006, 0},
        {"NomLib empty", {{"NomLib=", "NomLib="}}, 0x8006, 0},
        {"PAD absent", {{"PAD=", ""}}, 0x800F, 0},
        {"PAD 256", {{"PAD=", "PAD=256"}}, 0x800F, 0},
        {"PAD -1", {{"PAD=", "PAD=-1"}}, 0x800F, 0},
        {"PAD 0", {{"PAD=", "PAD=0"}}, 0, 2},
        {"NbLAD absent", {{"NbLAD=", ""}}, 0x8003, 0},
        {"NbLAD 0", {{"NbLAD=", "NbLAD=0"}}, 0x8003, 0},
        {"NbLAD 256", {{"NbLAD=", "NbLAD=256"}}, 0x8003, 0},
        {"LAD absent", {{"LAD=", ""}}, 0x8010, 0},
        {"LAD 256", {{"LAD=", "LAD=256"}}, 0x8010, 0},
        {"LAD -1", {{"LAD=", "LAD=-1"}}, 0x8010, 0},
        {"LAD 0", {{"LAD=", "LAD=0"}}, 0, 2},
        {"NomLAD absent", {{"NomLAD=", ""}}, 0x8011, 0},
        {"NomLAD of 9", {{"NomLAD=", "NomLAD=ABCDEFGHI"}}, 0x8011, 0},
        {"NomLAD of 8", {{"NomLAD=", "NomLAD=ABCDEFGH"}}, 0, 2},
        {"NbAlias absent", {{"NbAlias=", ""}}, 0, 1},
        {"NbAlias 0", {{"NbAlias=", "NbAlias=0"}}, 0, 1},
        {"NbAlias -1", {{"NbAlias=", "NbAlias=-1"}}, 0x8003, 0},
        {"NbAlias 256", {{"NbAlias=", "NbAlias=256"}}, 0x8003, 0},
        {"alias absent", {{"NomAlias1=", ""}}, 0x8011, 0},
        {"alias of 9", {{"NomAlias1=", "NomAlias1=ABCDEFGHI"}}, 0x8011, 0},
        {"DirEXE absent", {{"DirEXE=", ""}}, 0, 2},
        {"retry keys absent", {{"NbRetryNP=", ""}, {"TempoRetryNP=", ""}}, 0, 2},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so that the edits of one row do not reach the next.
        std::string text = kMinimalIni;
        for (const auto &[line, replacement] : c.edits)
            text = replaceLine(text, line, replacement);
        uint16_t code = load(text);
        EXPECT_EQ(code, c.code);
        // The code is returned and also kept in g_config; the two must not drift apart.
        EXPECT_EQ(g_config.lastReturnCode, c.code);
        if (c.code == 0) {
            EXPECT_EQ(g_config.resourceCount, c.resourceCount);
        }
    }
}

TEST_F(ProfileLoaderTest, MissingFileReadsNothing)
{
    // A good load first leaves counts above zero, so the zeros expected below prove that the
    // failed load resets them.
    ASSERT_EQ(load(kMinimalIni), 0);
    // A marker that kMinimalIni cannot give (its NbCanaux is 1): a reset or a read of the key
    // would replace it.
    g_config.channelCount = 77;
    ASSERT_TRUE(copyText(g_config.configPath, sizeof g_config.configPath, (tree.root / "none.ini").string().c_str()));
    EXPECT_EQ(usInitialiser(), TUXAN_ERR_NO_FILE);
    EXPECT_EQ(g_config.resourceCount, 0);
    EXPECT_EQ(g_config.protocolCount, 0);
    EXPECT_EQ(g_config.channelCount, 77); // no key was read
    // An unusable (empty) path is a file that cannot be opened.
    g_config.configPath[0] = '\0';
    EXPECT_EQ(usInitialiser(), TUXAN_ERR_NO_FILE);
}

TEST_F(ProfileLoaderTest, RetryValuesAndDirectory)
{
    // The loader reads DirEXE with a size of 255, terminator included, so 254 of the 300 letters
    // remain.
    std::string text = replaceLine(kMinimalIni, "DirEXE=", "DirEXE=" + std::string(300, 'd'));
    ASSERT_EQ(load(text), 0);
    int32_t channels = 0, retries = 0, delay = 0;
    EXPECT_EQ(LitConfigSection(&channels, &retries, &delay), 0);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(retries, 7);
    EXPECT_EQ(delay, 300);
    char directory[300];
    // The fill shows how far the export writes: the text takes bytes 0 to 253, its terminator byte
    // 254, and byte 255 must still be 'x'.
    memset(directory, 'x', sizeof directory);
    EXPECT_EQ(LitCheminExe(directory), 0);
    EXPECT_EQ(std::string(directory), std::string(254, 'd')); // cut to 254 characters
    EXPECT_EQ(directory[255], 'x');                           // 255 bytes at most

    // With both keys gone the defaults of the reads apply, 5 retries and a delay of 10, in place
    // of the file's 7 and 300.
    text = replaceLine(replaceLine(kMinimalIni, "NbRetryNP=", ""), "TempoRetryNP=", "");
    text = replaceLine(text, "DirEXE=", "");
    ASSERT_EQ(load(text), 0);
    EXPECT_EQ(LitConfigSection(&channels, &retries, &delay), 0);
    EXPECT_EQ(retries, 5);
    EXPECT_EQ(delay, 10);
    EXPECT_EQ(LitCheminExe(directory), 0);
    EXPECT_STREQ(directory, "");

    // A failed NbCanaux check leaves the retry values unread.
    ASSERT_EQ(load(replaceLine(kMinimalIni, "NbCanaux=", "NbCanaux=300")), 0x8003);
    // These are the values of the load before. Had the refused load read its keys, they would be 7
    // and 300, which the file still holds.
    EXPECT_EQ(g_config.pipeRetryCount, 5);
    EXPECT_EQ(g_config.pipeRetryDelay, 10);
}

TEST_F(ProfileLoaderTest, RecordsAreByteExactWithZeroFill)
{
    // A first load with longer names leaves bytes that the next must clear.
    std::string longNames =
        replaceLine(replaceLine(kMinimalIni, "NomLAD=", "NomLAD=ABCDEFGH"), "NomAlias1=", "NomAlias1=ZYXWVUTS");
    // The library name is read with a size of 259, so 258 letters are the longest that fit, and
    // they fill the field for the next load to clear.
    ASSERT_EQ(load(replaceLine(longNames, "NomLib=", "NomLib=" + std::string(258, 'L'))), 0);
    // hex compares raw bytes, so leftovers behind a terminator count as differences. The arguments
    // of resource() run: name, resource name, LAD, PAD, index, channel type, connection type,
    // protocol.
    EXPECT_EQ(hex(resources()[0]), hex(resource("ABCDEFGH", "ABCDEFGH", 6, 5, "1", 3, 2, 4)));

    // Names shorter than those of the first load: without clearing, the tail of ABCDEFGH would
    // still stand behind "AB".
    std::string text = replaceLine(replaceLine(kMinimalIni, "NomLAD=", "NomLAD=AB"), "NomAlias1=", "NomAlias1=C");
    text = replaceLine(text, "Index=", "Index=123"); // read as "12"
    ASSERT_EQ(load(text), 0);
    std::vector<ResourceRecord> table = resources();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(hex(table[0]), hex(resource("AB", "AB", 6, 5, "12", 3, 2, 4)));
    // An alias record differs from its resource's only in the first name; the second name and all
    // the numbers are the resource's.
    EXPECT_EQ(hex(table[1]), hex(resource("C", "AB", 6, 5, "12", 3, 2, 4)));

    ProtocolRecord protocols[10];
    // A fill that no expected record contains, so a write past the one protocol shows in
    // protocols[1].
    memset(protocols, 0xA5, sizeof protocols);
    uint16_t size = TUXAN_PROTOCOL_TABLE_BYTES;
    EXPECT_EQ(LitTableProtocoles(protocols, &size), 0);
    EXPECT_EQ(size, 262);
    EXPECT_EQ(hex(protocols[0]), hex(protocol(4, "brlx25.dll")));
    EXPECT_EQ(protocols[1].number, 0xA5A5); // nothing past the table

    CompactResourceRecord compact[3];
    memset(compact, 0xA5, sizeof compact);
    // For this export the count is in records, not bytes: the capacity on the way in, the number
    // of resources on the way out.
    uint16_t count = 3;
    EXPECT_EQ(DonneTableRessources(compact, &count), 0);
    EXPECT_EQ(count, 2);
    CompactResourceRecord expected;
    // Clearing the whole struct also settles the bytes that no member assignment below touches;
    // the raw comparison would otherwise read undefined ones.
    memset(&expected, 0, sizeof expected);
    memcpy(expected.name, "C", 1);
    memcpy(expected.resourceName, "AB", 2);
    expected.lad = 6;
    expected.pad = 5;
    expected.channelIndex = 12;
    expected.channelType = 3;
    expected.connectionType = 2;
    expected.protocol = 4;
    EXPECT_EQ(hex(compact[1]), hex(expected));
    EXPECT_EQ(compact[2].lad, 0xA5);
}

TEST_F(ProfileLoaderTest, CompactRecordConversions)
{
    // The largest LAD and PAD, and two 16-bit values with unlike bytes, so that a cut or a swap of
    // bytes would show.
    ResourceRecord record = resource("ABCDEFGH", "ABCDEFGH", 255, 255, "12", 9, 0x1234, 0xBEEF);
    CompactResourceRecord compact = compactResource(record);
    // Nine bytes are the eight letters and the terminator.
    EXPECT_EQ(hex(compact.name, 9), hex(record.name, 9));
    EXPECT_EQ(compact.lad, 0xFF);
    EXPECT_EQ(compact.pad, 0xFF);
    EXPECT_EQ(compact.channelIndex, 12);
    EXPECT_EQ(compact.connectionType, 0x1234);
    EXPECT_EQ(compact.protocol, 0xBEEF);
    // The index is text of at most two characters. Leading blanks and a sign are accepted and the
    // number ends at the first other character, so "4x" gives 4 and "A" gives 0. The compact
    // record keeps the low 8 bits: -3 becomes 253.
    const std::pair<const char *, int> indexes[] = {{"12", 12}, {" 7", 7},  {"A", 0}, {"", 0},
                                                    {"+5", 5},  {"-3", -3}, {"4x", 4}};
    for (const auto &[text, value] : indexes) {
        SCOPED_TRACE(text);
        ResourceRecord r = resource("N", "N", 1, 1, text, 1, 0, 0);
        EXPECT_EQ(channelIndexValue(r.channelIndex, sizeof r.channelIndex), value);
        EXPECT_EQ(compactResource(r).channelIndex, static_cast<uint8_t>(value));
    }
}

TEST_F(ProfileLoaderTest, AliasesFollowTheirResource)
{
    std::string text = replaceLine(kMinimalIni, "NbAlias=", "NbAlias=3");
    // These lines have no header of their own and join the last section of kMinimalIni, so that
    // section must remain the LAD's.
    text += "NomAlias2=SECOND\r\nNomAlias3=THIRD\r\n";
    ASSERT_EQ(load(text), 0);
    std::vector<ResourceRecord> table = resources();
    ASSERT_EQ(table.size(), 4u);
    const char *names[] = {"AUTOM01", "PRESSE1", "SECOND", "THIRD"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(hex(table[i]), hex(resource(names[i], "AUTOM01", 6, 5, "1", 3, 2, 4)));
}

TEST_F(ProfileLoaderTest, NameKeepsItsLadNumber)
{
    // Channel 1 has R0 at LAD 0, channel 2 has R1 at LAD 1.
    const std::string base = generatedIni({1, 2}, 1, 0);
    // R1 takes both the name and the LAD number of R0. The same name at the same LAD on two
    // channels is accepted and makes two records.
    std::string sameLad = replaceLine(replaceLine(base, "NomLAD=R1", "NomLAD=R0"), "LAD=1", "LAD=0");
    ASSERT_EQ(load(sameLad), 0);
    EXPECT_EQ(g_config.resourceCount, 2);
    // Here only the name changes, so R0 would stand for LAD 0 and for LAD 1, which is refused.
    EXPECT_EQ(load(replaceLine(base, "NomLAD=R1", "NomLAD=R0")), 0x8011);
    // Byte for byte: another case is another name.
    EXPECT_EQ(load(replaceLine(base, "NomLAD=R1", "NomLAD=r0")), 0);
}

// Every profile read of a load, as "I section/key default" for integers and
// "S section/key [default] size" for texts.
std::vector<std::string> g_reads;
// The call goes on to platform_system(), not to the installed table, where this function would
// find itself and recurse.
UINT recordingReadInteger(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path)
{
    g_reads.push_back(std::string("I ") + section + "/" + key + " " + std::to_string(defaultValue));
    return platform_system().GetPrivateProfileIntA(section, key, defaultValue, path);
}
// The default and the size are recorded because they are part of what the loader promises. The
// texts are joined to a std::string, so none of the pointers may be null.
DWORD recordingReadText(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size, LPCSTR path)
{
    g_reads.push_back(std::string("S ") + section + "/" + key + " [" + defaultText + "] " + std::to_string(size));
    return platform_system().GetPrivateProfileStringA(section, key, defaultText, buffer, size, path);
}

// The recording functions are plain function pointers without a context, so the reads go through
// the global g_reads, which must be cleared before each recorded load.
class ReadOrderTest : public ProfileLoaderTest {
protected:
    // The code of a load of `text`, the reads it made left in g_reads.
    uint16_t loadRecorded(std::string_view text)
    {
        useIni(text);
        // A copy of the system table with two entries replaced, so all other calls behave as
        // usual.
        PlatformCalls calls = platform_system();
        calls.GetPrivateProfileIntA = recordingReadInteger;
        calls.GetPrivateProfileStringA = recordingReadText;
        g_reads.clear();
        const PlatformCalls *previous = platform_install(&calls);
        uint16_t code = usInitialiser();
        // `calls` lives on this function's stack, so the former table must be back before the
        // return.
        platform_install(previous);
        return code;
    }
};

TEST_F(ReadOrderTest, KeysInOrderWithTheirDefaultsAndSizesAndNoneAfterAFault)
{
    // The sizes count the terminator. A name is read with 10, which lets nine characters through,
    // so a name of nine can be told from one of eight and refused. NomLib comes from the section
    // numbered by the value of Protocole, here 4, and is read only after NbPAD has passed.
    const std::vector<std::string> all = {
        "S DIR/DirEXE [] 255",
        "I CONFIG/NbCanaux 65535",
        "I CONFIG/NbRetryNP 5",
        "I CONFIG/TempoRetryNP 10",
        "I Canal1/Tcanal 0",
        "S Canal1/Index [] 3",
        "I Canal1/Protocole 65535",
        "I Canal1/Tconnexion 0",
        "I Canal1/NbPAD 256",
        "S Protocole4/NomLib [] 259",
        "I Canal1.PAD1/PAD 256",
        "I Canal1.PAD1/NbLAD 256",
        "I Canal1.PAD1.LAD1/LAD 256",
        "S Canal1.PAD1.LAD1/NomLAD [] 10",
        "I Canal1.PAD1.LAD1/NbAlias 0",
        "S Canal1.PAD1.LAD1/NomAlias1 [] 10",
    };
    ASSERT_EQ(loadRecorded(kMinimalIni), 0);
    EXPECT_EQ(g_reads, all);

    // A fault ends the reads at the key that showed it.
    struct ReadFault {
        const char *what;
        std::vector<std::pair<const char *, const char *>> edits;
        uint16_t code;
        size_t reads; // the first ones of `all`
    };
    // The count shows when a key is judged, not only when it is read. Index is the sixth read but
    // is judged after Protocole, the seventh, so its absence gives 7. A missing NbPAD stops the
    // load at the ninth read, before NomLib, the tenth.
    const ReadFault faults[] = {
        {"NbCanaux 0: no retry values", {{"NbCanaux=", "NbCanaux=0"}}, 0x800D, 2},
        {"NbCanaux 256: no retry values", {{"NbCanaux=", "NbCanaux=256"}}, 0x8003, 2},
        {"Protocole absent", {{"Protocole=", ""}}, 0x8004, 7},
        {"Index absent", {{"Index=", ""}}, 0x8007, 7},
        {"NbPAD absent: no NomLib", {{"NbPAD=", ""}}, 0x8003, 9},
        {"NomLib absent", {{"NomLib=", ""}}, 0x8006, 10},
        {"PAD absent", {{"PAD=", ""}}, 0x800F, 11},
        {"NbLAD 0", {{"NbLAD=", "NbLAD=0"}}, 0x8003, 12},
        {"LAD absent", {{"LAD=", ""}}, 0x8010, 13},
        {"NomLAD absent", {{"NomLAD=", ""}}, 0x8011, 14},
        {"NbAlias -1", {{"NbAlias=", "NbAlias=-1"}}, 0x8003, 15},
    };
    for (const ReadFault &c : faults) {
        SCOPED_TRACE(c.what);
        std::string text = kMinimalIni;
        for (const auto &[line, replacement] : c.edits)
            text = replaceLine(text, line, replacement);
        EXPECT_EQ(loadRecorded(text), c.code);
        // The reads must be exactly the first ones of the full list, so an extra, missing or
        // reordered read fails as well.
        EXPECT_EQ(g_reads, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.reads)));
    }

    // The name/LAD conflict ends the load before the aliases of the second LAD.
    std::string conflict = replaceLine(generatedIni({1}, 2, 1), "NomLAD=R1", "NomLAD=R0");
    // The conflict is judged once NbAlias is read, so that key is the last one and NomAlias1 of
    // the second LAD is not asked for.
    EXPECT_EQ(loadRecorded(conflict), 0x8011);
    ASSERT_FALSE(g_reads.empty());
    EXPECT_EQ(g_reads.back(), "I Canal1.PAD1.LAD2/NbAlias 0");

    // No file: nothing is read.
    ASSERT_TRUE(copyText(g_config.configPath, sizeof g_config.configPath, (tree.root / "none.ini").string().c_str()));
    // The table is installed by hand here because loadRecorded would write brelo.ini and point the
    // path back at it. The list still holds the reads of the conflict and must be emptied first.
    g_reads.clear();
    PlatformCalls calls = platform_system();
    calls.GetPrivateProfileIntA = recordingReadInteger;
    calls.GetPrivateProfileStringA = recordingReadText;
    const PlatformCalls *previous = platform_install(&calls);
    EXPECT_EQ(usInitialiser(), TUXAN_ERR_NO_FILE);
    platform_install(previous);
    EXPECT_TRUE(g_reads.empty());
}

TEST_F(ProfileLoaderTest, NameLadCheckSeesOnlyCountedResourceNames)
{
    // Two channels of 128 LADs: R0 to R255 at LAD 0 to 255; R254 and R255
    // pass through the overflow slot.
    const std::string full = generatedIni({1, 2}, 128, 0);
    ASSERT_EQ(load(full), 0);
    // 256 names were met, but only R0 to R253 are counted.
    ASSERT_EQ(g_config.resourceCount, 254);
    // A counted name with another LAD number fails even once the table is full.
    EXPECT_EQ(load(replaceLine(full, "NomLAD=R255", "NomLAD=R3")), 0x8011);
    // A name that only reached the overflow slot is not among the counted ones.
    EXPECT_EQ(load(replaceLine(full, "NomLAD=R255", "NomLAD=R254")), 0);

    // Only resource names count: a resource may bear another's alias name.
    std::string aliasName = replaceLine(generatedIni({1}, 2, 1), "NomLAD=R1", "NomLAD=A0_1");
    // A0_1 is the alias of R0 at LAD 0, and the renamed resource is at LAD 1. Two resources with
    // one alias each give the four records.
    ASSERT_EQ(load(aliasName), 0);
    EXPECT_EQ(g_config.resourceCount, 4);
    // And the index is rebuilt by every load: R0 at another LAD is fine now.
    std::string moved = replaceLine(generatedIni({1}, 1, 0), "LAD=0", "LAD=9");
    EXPECT_EQ(load(moved), 0);
}

TEST_F(ProfileLoaderTest, TableSizesInAndOut)
{
    ASSERT_EQ(load(kMinimalIni), 0);
    // Longer than the largest accepted size, 26010, so a write past the table lands in bytes the
    // test can see.
    std::vector<unsigned char> buffer(26100, 0xA5);
    const std::vector<unsigned char> untouched = buffer;

    uint16_t size = 0; // asks for the size
    EXPECT_EQ(LitTableResources(buffer.data(), &size), 0);
    EXPECT_EQ(size, 204);
    EXPECT_EQ(buffer, untouched);

    // 150 / 102 gives one record, and the rest of the space stays untouched. The size that comes
    // back is that of the whole table, so a caller can tell that it got only a part.
    size = 150; // one whole record fits
    EXPECT_EQ(LitTableResources(buffer.data(), &size), 0);
    EXPECT_EQ(size, 204);
    EXPECT_EQ(buffer[101], 0x00);
    EXPECT_EQ(buffer[102], 0xA5);

    buffer = untouched;
    // One byte above 255 * 102 = 26010. A size too large is refused without copying, yet the real
    // size is still handed back.
    size = 26011;
    EXPECT_EQ(LitTableResources(buffer.data(), &size), ERR_BAD_SIZE);
    EXPECT_EQ(size, 204);
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(g_config.lastReturnCode, 0);
    size = 26010;
    EXPECT_EQ(LitTableResources(buffer.data(), &size), 0);
    EXPECT_EQ(buffer[203], 0x00);
    EXPECT_EQ(buffer[204], 0xA5);

    buffer = untouched;
    size = 3000;
    EXPECT_EQ(LitTableProtocoles(buffer.data(), &size), ERR_BAD_SIZE);
    EXPECT_EQ(size, 262);
    // The protocol export stores its refusal as the last code; the resource export above left that
    // code at 0.
    EXPECT_EQ(g_config.lastReturnCode, ERR_BAD_SIZE);
    EXPECT_EQ(buffer, untouched);
    // One byte short of a record of 262: nothing is copied, and the call still succeeds.
    size = 261; // no whole record
    EXPECT_EQ(LitTableProtocoles(buffer.data(), &size), 0);
    EXPECT_EQ(buffer, untouched);

    // A failed load copies nothing and leaves the size as it was.
    ASSERT_EQ(load(replaceLine(kMinimalIni, "PAD=", "")), 0x800F);
    size = 26010;
    EXPECT_EQ(LitTableResources(buffer.data(), &size), 0x800F);
    EXPECT_EQ(size, 26010);
    EXPECT_EQ(buffer, untouched);
}

TEST_F(ProfileLoaderTest, NullPointers)
{
    // Only the path is set, without a load, so that the marker on the next line survives until an
    // export loads.
    useIni(kMinimalIni);
    g_config.lastReturnCode = 0x1234; // shows whether a load ran
    uint16_t count = 9;
    CompactResourceRecord records[2];
    EXPECT_EQ(DonneNombreRessources(nullptr), G_ERRPARAM);
    EXPECT_EQ(DonneTableRessources(nullptr, &count), G_ERRPARAM);
    EXPECT_EQ(DonneTableRessources(records, nullptr), G_ERRPARAM);
    EXPECT_EQ(g_config.lastReturnCode, 0x1234);
    // The null record pointer is refused before the count is touched.
    EXPECT_EQ(count, 9);
    EXPECT_EQ(Bri_LireVersion(nullptr), G_ERRPARAM);
    EXPECT_EQ(g_config.lastReturnCode, 0); // this one loads first

    EXPECT_EQ(DonneNombreRessources(&count), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(ProfileLoaderTest, VersionIsFourBytesEvenWhenTheLoadFails)
{
    ASSERT_TRUE(copyText(g_config.configPath, sizeof g_config.configPath, (tree.root / "none.ini").string().c_str()));
    char version[6];
    // The export writes four characters and no terminator; the 'x' bytes behind them prove it. The
    // strings below are therefore built with an explicit length.
    memset(version, 'x', sizeof version);
    EXPECT_EQ(Bri_LireVersion(version), TUXAN_ERR_NO_FILE);
    EXPECT_EQ(std::string(version, 6), "0326xx");
    useIni(kMinimalIni);
    EXPECT_EQ(Bri_LireVersion(version), 0);
    EXPECT_EQ(std::string(version, 6), "0326xx");
}

TEST_F(ProfileLoaderTest, CompactTableCapacity)
{
    ASSERT_EQ(load(generatedIni({1}, 5, 0)), 0);
    CompactResourceRecord records[4];
    memset(records, 0xA5, sizeof records);
    uint16_t count = 2;
    EXPECT_EQ(DonneTableRessources(records, &count), 0);
    // The full number of resources, although only two fitted; records[2] is the first slot that
    // must stay as it was.
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(records[1].name, "R1");
    EXPECT_EQ(records[2].lad, 0xA5);

    memset(records, 0xA5, sizeof records);
    // A capacity of 0 asks for the number alone.
    count = 0;
    EXPECT_EQ(DonneTableRessources(records, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(records[0].lad, 0xA5);

    // A failed load: the count stays the capacity.
    ASSERT_TRUE(copyText(g_config.configPath, sizeof g_config.configPath, (tree.root / "none.ini").string().c_str()));
    count = 3;
    EXPECT_EQ(DonneTableRessources(records, &count), TUXAN_ERR_NO_FILE);
    EXPECT_EQ(count, 3);
}

TEST_F(ProfileLoaderTest, ResourceCapAndOverflowSlot)
{
    // 100 LADs with 2 aliases each: 300 records in loading order.
    ASSERT_EQ(load(generatedIni({1}, 100, 2)), 0);
    // LAD n gives records 3n to 3n + 2, but the count stops at 254.
    EXPECT_EQ(g_config.resourceCount, 254);
    // One record more than the largest table, so an overrun stays inside the buffer and can be
    // seen.
    std::vector<unsigned char> buffer(26010 + 102, 0xA5);
    uint16_t size = 26010;
    EXPECT_EQ(LitTableResources(buffer.data(), &size), 0);
    EXPECT_EQ(size, 254 * 102);
    auto record = [&](size_t i) { return reinterpret_cast<const ResourceRecord *>(buffer.data() + i * 102); };
    EXPECT_STREQ(record(0)->name, "R0");
    EXPECT_STREQ(record(1)->name, "A0_1");
    EXPECT_STREQ(record(253)->name, "A84_1"); // record 253 = LAD 84 (84 * 3 = 252), first alias
    EXPECT_EQ(buffer[254 * 102], 0xA5);
    // The overflow slot holds the last record met, uncounted.
    EXPECT_STREQ(g_config.resourceTable[254].name, "A99_2");
    uint16_t count = 0;
    EXPECT_EQ(LitNombreResources(&count), 0);
    EXPECT_EQ(count, 254);
}

TEST_F(ProfileLoaderTest, ProtocolTable)
{
    // On the left the protocol of each channel, on the right the table. A protocol used twice is
    // stored once, at its first use. The table holds nine: of ten different protocols the last one
    // met, 1, is left out, and the load still succeeds.
    const std::pair<std::vector<int>, std::vector<uint16_t>> cases[] = {
        {{1, 1}, {1}},
        {{1, 2, 1}, {1, 2}},
        {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {10, 9, 8, 7, 6, 5, 4, 3, 2}},
    };
    for (const auto &[channels, expected] : cases) {
        ASSERT_EQ(load(generatedIni(channels, 1, 0)), 0);
        ProtocolRecord records[10];
        uint16_t size = TUXAN_PROTOCOL_TABLE_BYTES;
        EXPECT_EQ(LitTableProtocoles(records, &size), 0);
        ASSERT_EQ(size, expected.size() * 262);
        for (size_t i = 0; i < expected.size(); ++i) {
            std::string library = "lib" + std::to_string(expected[i]) + ".dll";
            EXPECT_EQ(hex(records[i]), hex(protocol(expected[i], library.c_str())));
        }
        uint16_t count = 0;
        EXPECT_EQ(LitNombreProtocoles(&count), 0);
        EXPECT_EQ(count, expected.size());
    }
}

TEST_F(ProfileLoaderTest, HostileFilesAreReadWithoutHarm)
{
    // 131 is odd, so each run of 256 steps yields all the byte values once, NUL, line ends and '['
    // among them.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131 + 7) & 0xFF);
    std::string manySections;
    for (int i = 0; i < 5000; ++i)
        manySections += "[Junk" + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\n";

    const std::pair<const char *, std::string> accepted[] = {
        {"binary garbage after the configuration", kMinimalIni + "[Trash]\r\n" + binary},
        {"100000-character line", kMinimalIni + "[Long]\r\nValue=" + std::string(100000, 'v') + "\r\n"},
        {"100000-character DirEXE", replaceLine(kMinimalIni, "DirEXE=", "DirEXE=" + std::string(100000, 'e'))},
        {"thousands of sections", manySections + kMinimalIni + manySections},
    };
    for (const auto &[what, text] : accepted) {
        SCOPED_TRACE(what);
        EXPECT_EQ(load(text), 0);
        EXPECT_EQ(g_config.resourceCount, 2);
    }
    // Without a [CONFIG] section NbCanaux takes its default, which is the code for an absent key.
    EXPECT_EQ(load(binary), 0x800D);
    // The read cuts the name to nine characters, still one more than allowed.
    EXPECT_EQ(load(replaceLine(kMinimalIni, "NomLAD=", "NomLAD=" + std::string(100000, 'n'))), 0x8011);

    // NUL bytes: the answer is the platform reader's, but always a code of the table.
    std::string withNuls = kMinimalIni;
    // The length is given because the literal contains NULs; without it the string would end at
    // the first one and be empty.
    withNuls.insert(withNuls.find("[Canal1.PAD1]"), std::string("\0\0x\0\r\n", 6));
    const uint16_t known[] = {0, 0x8003, 0x800F};
    uint16_t code = load(withNuls);
    EXPECT_NE(std::find(std::begin(known), std::end(known), code), std::end(known)) << code;
}

// The next `failAt`-th allocation fails (1 = the next one).
int g_allocationsLeft = 0;
std::set<void *> g_liveBlocks; // obtained while the table was installed
// With g_allocationsLeft at 2 the first call succeeds and the second fails. The counter then runs
// below zero, so later calls succeed again.
void *failingMalloc(size_t size)
{
    if (--g_allocationsLeft == 0)
        return nullptr;
    void *block = platform_system().malloc(size);
    g_liveBlocks.insert(block);
    return block;
}
void countingFree(void *block)
{
    // A block obtained before the table was installed is not in the set, and erasing it changes
    // nothing.
    g_liveBlocks.erase(block);
    platform_system().free(block);
}

TEST_F(ProfileLoaderTest, ScratchAllocationFailure)
{
    useIni(kMinimalIni);
    // At 1 the load has nothing to give back; at 2 it holds the first block and must free it
    // before it returns.
    for (int failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        PlatformCalls calls = platform_system();
        calls.malloc = failingMalloc;
        calls.free = countingFree;
        g_allocationsLeft = failAt;
        g_liveBlocks.clear();
        const PlatformCalls *previous = platform_install(&calls);
        uint16_t code = usInitialiser();
        platform_install(previous);
        EXPECT_EQ(code, TUXAN_ERR_ALLOC);
        EXPECT_TRUE(g_liveBlocks.empty());
        EXPECT_EQ(g_config.resourceCount, 0);
    }
    // The same file loads once the system table is back, so the failures leave no lasting state.
    EXPECT_EQ(usInitialiser(), 0);
}

} // namespace

#ifndef _WIN32
namespace {

// The exports' lock held by another thread when the process forks: the
// child, whose only thread is the forking one, finds it free (a lock copied
// held would stall every call the child makes).
TEST(CallLock, AForkedChildFindsItFree)
{
    // `held` tells the main thread that the lock is taken, `forked` tells the holder that it may
    // end.
    std::atomic<bool> held{false};
    std::atomic<bool> forked{false};
    std::thread holder([&held, &forked] {
        {
            CallLock lock;
            held = true;
            // The fork has to fall within this pause; after it the lock would be free in the
            // parent too and the test would prove nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Alive until the fork is made: a thread that had ended unjoined
        // would be a leak to ThreadSanitizer in the child, which fails it.
        while (!forked)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    const pid_t child = fork();
    if (child == 0) {
        {
            // A lock copied in the held state would block here for good, since the thread that
            // could release it does not exist in the child.
            CallLock lock;
        }
        // _exit skips the exit handlers and the flushing of buffers, which belong to the parent's
        // test run.
        _exit(0);
    }
    // This must come before the join, or the holder would wait forever. Both come before the
    // assertion, because leaving the test with an unjoined std::thread would terminate the
    // program, even when fork has failed.
    forked = true;
    holder.join();
    ASSERT_GT(child, 0);
    int status = -1;
    // waitpid answers 0 while the child runs, so this polls for up to 500 * 10 ms, five seconds,
    // rather than hang the test run.
    for (int waited = 0; waited < 500 && waitpid(child, &status, WNOHANG) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After a timeout status is still -1, which does not read as a normal exit, so a stalled child
    // ends up in this branch.
    if (!WIFEXITED(status)) {
        kill(child, SIGKILL);
        // Waits for the killed child, so that it does not stay behind as a zombie.
        waitpid(child, &status, 0);
        FAIL() << "the child waited for a lock held in its parent";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
#endif
