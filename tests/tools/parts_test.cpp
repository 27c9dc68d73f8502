// The tool's own logic: trace lines, the failing check, the
// channel tree, warnings, the text conversion, and the lints of brelo.ini and
// log4crc.xml, one small fixture per kind of mistake.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/common/test_directory.h"
#include "tools/lint_logconfig.h"
#include "tools/lint_profile.h"
#include "tools/model.h"
#include "tools/text.h"
#include "tools/tracefiles.h"

namespace {

// Both log layouts go through parseTraceLine: the dated one, with a bracketed process id, date and
// time, and the basic one, with only a priority and a category before the message. Each
// ASSERT_TRUE stands before the fields are read, because a refused line has no fields to read.
TEST(TraceLine, ReadsDatedAndBasicLines)
{
    // The process id is read as hexadecimal, so "1A2C" becomes 0x1A2C. The padding and the two
    // tabs after the category are dropped, while the source position in parentheses stays part of
    // the message.
    auto dated = parseTraceLine("[1A2C:3F0] 05/03/2024 14:07:09.120 ERROR    TUXAN      \t\tNumero de PAD invalide "
                                "(initbri.cpp:12)");
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->processId.value_or(0), 0x1A2Cu);
    EXPECT_EQ(dated->priority, "ERROR");
    EXPECT_EQ(dated->message, "Numero de PAD invalide (initbri.cpp:12)");

    // The arrows that mark entering and leaving a function are cut off together with their IN or
    // OUT, so the message ends at the closing bracket.
    auto entry = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 INFO     TUXAN      [LitNombreResources] => IN");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->message, "[LitNombreResources]");
    auto exit = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 INFO     TUXAN      [x code retour : 0x0] <= OUT");
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->message, "[x code retour : 0x0]");

    // A category longer than its 10 columns pushes the message right.
    auto wide = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 DEBUG    TUXAN.LONGNAME message");
    // TUXAN.LONGNAME has 14 characters, so a parser that cut the message at a fixed column would
    // begin inside the category. The message has to be found from where the category really ends.
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->message, "message");

    // The basic layout has no bracketed ids, so processId stays empty rather than becoming 0, and
    // the " - " between category and message belongs to neither.
    auto basic = parseTraceLine("DEBUG    TUXAN - Lecture du Canal1");
    ASSERT_TRUE(basic);
    EXPECT_FALSE(basic->processId);
    EXPECT_EQ(basic->priority, "DEBUG");
    EXPECT_EQ(basic->message, "Lecture du Canal1");

    // A bracket alone does not make a trace line: "zz" is not hexadecimal, and plain text has
    // neither ids nor a leading priority. Both give an empty result instead of a partly filled
    // line.
    EXPECT_FALSE(parseTraceLine("[zz:1] not a line"));
    EXPECT_FALSE(parseTraceLine("free text"));
}

// Parses the fixture texts in order. Each result is dereferenced without a check, so every text
// passed in must be a line that parseTraceLine accepts.
std::vector<TraceLine> lines(std::initializer_list<const char *> texts)
{
    std::vector<TraceLine> result;
    for (const char *text : texts)
        result.push_back(*parseTraceLine(text));
    return result;
}

TEST(FailedCheck, NamesTheErrorAndTheSectionOfTheFirstLoad)
{
    // The section is taken from the last "Lecture du" line before the error, here Canal1.PAD1
    // rather than Canal1. Of the two ERROR lines the first is reported; the later one about an
    // absent file must not replace it.
    const FailedCheck check = findFailedCheck(lines({
        "DEBUG    TUXAN - Recuperation du nombre de canaux",
        "DEBUG    TUXAN - Lecture du Canal1",
        "DEBUG    TUXAN - Lecture du Canal1.PAD1",
        "ERROR    TUXAN - Numero de PAD invalide (initbri.cpp:12)",
        "ERROR    TUXAN - Fichier brelo.ini absent (initbri.cpp:3)",
    }));
    EXPECT_EQ(check.errorLine.value_or(""), "Numero de PAD invalide (initbri.cpp:12)");
    EXPECT_EQ(check.section.value_or(""), "Canal1.PAD1");

    // An error met while the number of channels is being read comes before any "Lecture du" line,
    // so there is no section name to pick up from the trace and CONFIG is reported.
    EXPECT_EQ(findFailedCheck(lines({"DEBUG    TUXAN - Recuperation du nombre de canaux",
                                     "ERROR    TUXAN - il manque NBCANAUX (a.cpp:1)"}))
                  .section.value_or(""),
              "CONFIG");

    // The name/LAD conflict writes no ERROR line: the section is that of the
    // first load only.
    const FailedCheck untraced = findFailedCheck(lines({
        "DEBUG    TUXAN - Lecture du Canal2.PAD1.LAD1",
        "DEBUG    TUXAN - [usInitialiser code retour : 0x8011]",
        "DEBUG    TUXAN - Lecture du Canal1",
    }));
    // The return code line of usInitialiser ends the first load. Canal1 is read after it and so
    // belongs to a later load, which is why the section stays Canal2.PAD1.LAD1 even though Canal1
    // is the last one in the trace.
    EXPECT_FALSE(untraced.errorLine);
    EXPECT_EQ(untraced.section.value_or(""), "Canal2.PAD1.LAD1");
}

ResourceRecord record(const char *name, const char *resource, uint16_t lad, uint16_t pad, const char *index,
                      uint16_t protocol = 1)
{
    // Zeroing the record first and copying at most size - 1 characters keeps a terminator in each
    // text field. A longer text is cut without notice, so fixtures need names that fit.
    ResourceRecord r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    std::strncpy(r.resourceName, resource, sizeof r.resourceName - 1);
    std::strncpy(r.channelIndex, index, sizeof r.channelIndex - 1);
    r.lad = lad;
    r.pad = pad;
    r.channelType = 1;
    r.protocol = protocol;
    return r;
}

TEST(ChannelTree, GroupsChannelsPadsAndAliases)
{
    // A record whose name differs from its resource name is an alias: A1 and A2 both point to A,
    // so they hang under LAD 1 instead of making LADs of their own.
    const std::vector<ChannelNode> tree = channelTree({
        record("A", "A", 1, 1, "1"), record("A1", "A", 1, 1, "1"), record("A2", "A", 1, 1, "1"),
        record("B", "B", 2, 1, "1"), record("C", "C", 3, 2, "1"),
        record("A", "A", 1, 7, "2"), // the same name and LAD on another channel
    });
    // The sizes are asserted, not merely expected, because the lines below index into these
    // vectors and would read past the end if a level came out short.
    ASSERT_EQ(tree.size(), 2u);
    ASSERT_EQ(tree[0].pads.size(), 2u);
    ASSERT_EQ(tree[0].pads[0].lads.size(), 2u);
    EXPECT_EQ(tree[0].pads[0].lads[0].aliases, (std::vector<std::string>{"A1", "A2"}));
    EXPECT_TRUE(tree[0].pads[0].lads[1].aliases.empty());
    EXPECT_EQ(tree[0].pads[1].pad, 2);
    EXPECT_EQ(tree[1].index, "2");
    EXPECT_EQ(tree[1].pads[0].lads[0].name, "A");
}

TEST(Warnings, NameForTwoResourcesFullTablesMissingProtocol)
{
    ConfigurationSnapshot snapshot;
    // The third record gives the name A to resource B, while the first gives it to resource A. The
    // fourth uses protocol 5, which the table below, holding only protocol 1, does not contain.
    snapshot.resources = {record("A", "A", 1, 1, "1"), record("B", "B", 2, 1, "1"), record("A", "B", 2, 1, "1"),
                          record("C", "C", 3, 1, "1", 5)};
    ProtocolRecord protocol{};
    protocol.number = 1;
    snapshot.protocols = {protocol};
    const std::vector<std::string> warnings = configurationWarnings(snapshot);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("the name A stands for two resources"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("protocol 5 of channel 1 is not in the protocol table"), std::string::npos);

    // Copies of one record share both name and resource, and their protocol 1 is in the table, so
    // this snapshot differs from the one above in having neither a name conflict nor a missing
    // protocol.
    snapshot.resources.assign(254, record("A", "A", 1, 1, "1"));
    snapshot.protocols.assign(9, protocol);
    const std::vector<std::string> full = configurationWarnings(snapshot);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_NE(full[0].find("resource table is full"), std::string::npos);
    EXPECT_NE(full[1].find("protocol table is full"), std::string::npos);
}

TEST(Disagreements, CompactRecordsMustMatch)
{
    ConfigurationSnapshot snapshot;
    snapshot.resources = {record("A", "A", 300, 1, "1")};
    CompactResourceRecord compact{};
    // Two bytes are the letter and its terminator; the rest of the field is already zero from the
    // initialisation.
    std::memcpy(compact.name, "A", 2);
    std::memcpy(compact.resourceName, "A", 2);
    // The compact record holds only the low byte of the LAD: 300 is 0x12C, so 0x2C or 44 is
    // stored. The comparison must allow for this, or every LAD above 255 would be reported as a
    // disagreement.
    compact.lad = 300 & 0xFF;
    compact.pad = 1;
    compact.channelType = 1;
    compact.protocol = 1;
    snapshot.compactResources = {compact};
    EXPECT_TRUE(answerDisagreements(snapshot).empty());
    // Only the PAD now differs, 2 against 1, and that must count as one disagreement.
    snapshot.compactResources[0].pad = 2;
    EXPECT_EQ(answerDisagreements(snapshot).size(), 1u);
}

TEST(Text, NamesAreWindows1252BytesAndHostTextKeepsUtf8)
{
    // toUtf8 converts byte by byte and never looks for UTF-8 in its input. 0xE9 becomes U+00E9,
    // 0x80 becomes the euro sign U+20AC, and 0x81, which Windows-1252 leaves unassigned, passes
    // through as U+0081.
    EXPECT_EQ(toUtf8("plain"), "plain");
    EXPECT_EQ(toUtf8("d\xE9tection"), "d\xC3\xA9tection");
    EXPECT_EQ(toUtf8("\x80 \x9F"), "\xE2\x82\xAC \xC5\xB8");
    EXPECT_EQ(toUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(toUtf8("d\xC3\xA9"), "d\xC3\x83\xC2\xA9") << "modules receive two bytes, shown as two letters";
    // hostText leaves text that is already valid UTF-8 alone and falls back to the Windows-1252
    // conversion otherwise. A lone 0xC3 lacks its second byte, so it is converted to the letter
    // U+00C3.
    EXPECT_EQ(hostText("d\xC3\xA9j\xC3\xA0"), "d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(hostText("\xC3"), "\xC3\x83") << "a cut sequence is not UTF-8";
    // Only multi-byte sequences count. 0xC9 followed by P is not one, since P is no continuation
    // byte, and plain ASCII is valid UTF-8 but holds no such letters.
    EXPECT_TRUE(holdsUtf8Letters("D\xC3\x89P\xC3\x94T"));
    EXPECT_FALSE(holdsUtf8Letters("D\xC9P\xD4T"));
    EXPECT_FALSE(holdsUtf8Letters("plain"));
}

} // namespace


namespace {

// A channel with one PAD and one LAD, which loads; each case below adds or
// changes one line of it.
constexpr const char *kSmallIni = "[CONFIG]\n"      // 1
                                  "NbCanaux=1\n"    // 2
                                  "[Protocole1]\n"  // 3
                                  "NomLib=p.dll\n"  // 4
                                  "[Canal1]\n"      // 5
                                  "Tcanal=1\n"      // 6
                                  "Index=1\n"       // 7
                                  "Protocole=1\n"   // 8
                                  "NbPAD=1\n"       // 9
                                  "[Canal1.PAD1]\n" // 10
                                  "PAD=1\n"         // 11
                                  "NbLAD=1\n"       // 12
                                  "[Canal1.PAD1.LAD1]\n" // 13
                                  "LAD=1\n"              // 14
                                  "NomLAD=QUAI\n";       // 15

// Changes only the first match. That is why callers write "\nPAD=1" with its line break: a bare
// "PAD=1" would match inside NbPAD=1 first. A text that is not found fails the test instead of
// silently leaving the fixture unchanged.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The cases below depend on this: since the base file gives no finding, whatever they report comes
// from their own edit.
TEST(ProfileLint, TheSmallFileIsSilent) { EXPECT_TRUE(lintProfile(kSmallIni, "b.ini").empty()); }

TEST(ProfileLint, EachKindOfMistakeWithItsLineKeyAndSeverity)
{
    // The key is empty when the finding concerns a whole section, and also for the name shared by
    // two resources.
    struct Case {
        const char *what;
        std::string ini;
        const char *kind;
        int line;
        const char *key;
        const char *message; // a part of it
    };
    const std::string ini = kSmallIni;
    const Case cases[] = {
        {"typo in a key", replaced(ini, "NbCanaux=1\n", "NbCanaux=1\nNbRetyNP=3\n"), "unknown-key", 3, "NbRetyNP",
         "no module reads the key NbRetyNP (did you mean NbRetryNP?)"},
        {"channel past NbCanaux", ini + "[Canal2]\nTcanal=1\n", "unreached", 16, "", "[Canal2] is read by no module: it lies past NbCanaux=1 (line 2)"},
        {"PAD past NbPAD", ini + "[Canal1.PAD2]\nPAD=2\n", "unreached", 16, "", "past NbPAD of [Canal1] (line 9)"},
        {"LAD past NbLAD", ini + "[Canal1.PAD1.LAD2]\nLAD=2\n", "unreached", 16, "", "past NbLAD of [Canal1.PAD1] (line 12)"},
        {"alias past NbAlias", ini + "NomAlias1=Q\n", "unreached", 16, "NomAlias1", "past NbAlias=0"},
        {"protocol no channel names", ini + "[Protocole2]\nNomLib=q.dll\n", "unreached", 16, "", "no channel names protocol 2"},
        {"repeated section", ini + "[Canal1]\nTcanal=2\n", "repeated-section", 16, "", "the first, at line 5, wins"},
        {"repeated key", ini + "NomLAD=AUTRE\n", "repeated-key", 16, "NomLAD", "the first, NomLAD=QUAI at line 15, wins"},
        {"line without =", ini + "NbAlias\n", "no-equals", 16, "NbAlias", "has no '='"},
        {"key before the first section", "NbCanaux=1\n" + ini, "before-section", 1, "NbCanaux", "before the first section"},
        {"comment in a value", replaced(ini, "NomLib=p.dll", "NomLib=p.dll ; X25"), "comment-in-value", 4, "NomLib", "part of the value"},
        {"integer not a number", replaced(ini, "\nPAD=1", "\nPAD=quatre"), "not-a-number", 11, "PAD", "read as 0"},
        {"value cut by the buffer", replaced(ini, "Index=1", "Index=123"), "value-cut", 7, "Index", "modules receive \"12\""},
        {"UTF-8 without BOM", replaced(ini, "NomLAD=QUAI", "NomLAD=D\xC3\x89P\xC3\x94T"), "utf8-bytes", 15, "NomLAD", "not the letters"},
        {"one name, two resources", replaced(ini, "NbLAD=1", "NbLAD=2") + "NbAlias=1\nNomAlias1=X\n[Canal1.PAD1.LAD2]\nLAD=2\nNomLAD=X\n",
         "two-resources", 20, "", "the name X stands for two resources"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = lintProfile(c.ini, "b.ini");
        // Exactly one finding is required, so a mistake must not set off secondary ones. The
        // failure text checks for an empty list before it touches the first and last elements.
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings[0].message + " / " + findings.back().message);
        EXPECT_EQ(findings[0].kind, c.kind);
        EXPECT_EQ(findings[0].severity, Severity::warning);
        EXPECT_EQ(findings[0].line, c.line);
        EXPECT_EQ(findings[0].key, c.key);
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    }
}

TEST(ProfileLint, TablesFullDropRecords)
{
    std::string ini = replaced(kSmallIni, "NomLAD=QUAI\n", "NomLAD=QUAI\nNbAlias=255\n");
    for (int m = 1; m <= 255; ++m)
        ini += "NomAlias" + std::to_string(m) + "=A" + std::to_string(m) + "\n";
    const Findings findings = lintProfile(ini, "b.ini");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, "table-full");
    EXPECT_EQ(findings[0].line, 17 + 253) << "NomAlias254 is the first dropped";
    EXPECT_NE(findings[0].message.find("2 more are dropped"), std::string::npos) << findings[0].message;
}

// Every refusal names its code, section, key, value (or none) and line.
TEST(ProfileLint, RefusalsNameSectionKeyValueAndLine)
{
    struct Case {
        std::string ini;
        uint16_t code;
        const char *section;
        const char *key;
        // Empty when the key is absent, which is different from a key that is present with a bad
        // value such as "0".
        std::optional<std::string> value;
        int line;
    };
    const std::string ini = kSmallIni;
    const Case cases[] = {
        {replaced(ini, "NbCanaux=1\n", ""), 0x800D, "CONFIG", "NbCanaux", std::nullopt, 1},
        {replaced(ini, "NbCanaux=1", "NbCanaux=300"), 0x8003, "CONFIG", "NbCanaux", "300", 2},
        {replaced(ini, "NbPAD=1", "NbPAD=0"), 0x8003, "Canal1", "NbPAD", "0", 9},
        {replaced(ini, "NbLAD=1", "NbLAD=256"), 0x8003, "Canal1.PAD1", "NbLAD", "256", 12},
        {ini + "NbAlias=-1\n", 0x8003, "Canal1.PAD1.LAD1", "NbAlias", "-1", 16},
        {replaced(ini, "Protocole=1\n", ""), 0x8004, "Canal1", "Protocole", std::nullopt, 5},
        {replaced(ini, "NomLib=p.dll\n", ""), 0x8006, "Protocole1", "NomLib", std::nullopt, 3},
        {replaced(ini, "[Protocole1]\nNomLib=p.dll\n", ""), 0x8006, "Protocole1", "NomLib", std::nullopt, 6},
        {replaced(ini, "Index=1\n", ""), 0x8007, "Canal1", "Index", std::nullopt, 5},
        {replaced(ini, "Tcanal=1", "Tcanal=256"), 0x8007, "Canal1", "Tcanal", "256", 6},
        {replaced(ini, "\nPAD=1", "\nPAD=300"), 0x800F, "Canal1.PAD1", "PAD", "300", 11},
        {replaced(ini, "[Canal1.PAD1]\nPAD=1\nNbLAD=1\n[Canal1.PAD1.LAD1]\nLAD=1\nNomLAD=QUAI\n", ""), 0x800F, "Canal1.PAD1", "PAD", std::nullopt, 9},
        {replaced(ini, "\nLAD=1\n", "\n"), 0x8010, "Canal1.PAD1.LAD1", "LAD", std::nullopt, 13},
        {replaced(ini, "NomLAD=QUAI", "NomLAD=QUAI_NORD"), 0x8011, "Canal1.PAD1.LAD1", "NomLAD", "QUAI_NORD", 15},
        {ini + "NbAlias=2\nNomAlias1=Q\n", 0x8011, "Canal1.PAD1.LAD1", "NomAlias2", std::nullopt, 16},
        {replaced(ini, "NbLAD=1", "NbLAD=2") + "[Canal1.PAD1.LAD2]\nLAD=2\nNomLAD=QUAI\n", 0x8011, "Canal1.PAD1.LAD2", "NomLAD", "QUAI", 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        const Findings findings = lintProfile(c.ini, "b.ini");
        // The refusal is looked up by severity because warnings may accompany it in the list. It
        // must be found before it is dereferenced, hence the assertion.
        const auto refusal = std::find_if(findings.begin(), findings.end(),
                                          [](const Finding &f) { return f.severity == Severity::error; });
        ASSERT_NE(refusal, findings.end());
        EXPECT_EQ(refusal->code.value_or(0), c.code) << refusal->message;
        EXPECT_EQ(refusal->section, c.section);
        EXPECT_EQ(refusal->key, c.key);
        EXPECT_EQ(refusal->value, c.value);
        EXPECT_EQ(refusal->line, c.line) << refusal->message;
    }
    // Index 15 is the last case, where QUAI names both LAD 1 and LAD 2, so a case inserted before
    // it changes this index. Reading back() also relies on the refusal being the last finding.
    const Findings twoLads = lintProfile(cases[15].ini, "b.ini");
    EXPECT_NE(twoLads.back().message.find("has LAD 1 in [Canal1.PAD1.LAD1] at line 15 and LAD 2 here"),
              std::string::npos)
        << twoLads.back().message;
}

TEST(LogConfigLint, EachKindOfMistakeWithItsLine)
{
    namespace fs = std::filesystem;
    tuxantest::TestDirectory directory("tuxan-lint");
    // Closes the document and supplies a TUXAN category with a defined appender, so that the cases
    // using it do not also report a missing trace category.
    constexpr const char *kTail = "<category name=\"TUXAN\" appender=\"t.log\"/>\n<appender name=\"t.log\"/>\n</log4c>\n";
    const std::string head = "<log4c>\n";
    const std::string cases[][4] = {
        {head + "<config>\n<filesize>1MB</filesize>\n</config>\n", "not-a-number", "3", "\"1MB\" is read as 1: rotation past 1 byte"},
        {head + "<config>\n<nbmaxfile>12</nbmaxfile>\n</config>\n", "nbmaxfile-range", "3", "9 backups are kept"},
        {head + "<categroy name=\"x\"/>\n", "unknown-element", "2", "(did you mean category?)"},
        {head + "<layout name=\"d\" tipe=\"dated\"/>\n", "unknown-attribute", "2", "unknown attribute tipe"},
        {head + "<layout name=\"d\" type=\"datted\"/>\n", "unknown-type", "2", "(did you mean dated?)"},
        {head + "<appender name=\"a\" type=\"rollingfile\"/>\n", "unknown-type", "2", "it writes nothing"},
        {head + "<category name=\"TUXNA\"/>\n", "unused-category", "2", "(did you mean TUXAN?)"},
        {head + "<category name=\"root\" priority=\"verbose\"/>\n", "unknown-priority", "2", "read as INFO"},
        {head + "<category name=\"root\" appender=\"nowhere.log\"/>\n", "undefined-appender", "2", "no <appender> element defines"},
        {head + "<appender name=\"/no/such/dir/t.log\"/>\n", "missing-directory", "2", "/no/such/dir of the trace file does not exist"},
        {head + "<config>\n<filesize>1</filesize>\n</confg>\n", "xml-syntax", "4", "</confg> closes <config>"},
        {head + "<config a=1/>\n", "xml-syntax", "2", "an attribute value must be in quotes"},
        {"<log4c version=\"1.2\">\n</log4c>\n", "version", "1", "tracing stays off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        // The syntax and version rows are used as they stand: the syntax rows break off at the
        // faulty line, and the version row already closes its root element.
        const std::string xml = c[1] == "xml-syntax" || c[1] == "version" ? c[0] : c[0] + kTail;
        const fs::path file = directory.root / "log4crc.xml";
        // The lint takes a path, so each case is written to disk, replacing the file of the case
        // before it.
        tuxantest::writeFile(file, xml);
        const Findings findings = lintLogConfig(file.string(), "log4crc.xml");
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings[0].message + " / " + findings.back().message);
        EXPECT_EQ(findings[0].kind, c[1]);
        EXPECT_EQ(findings[0].line, std::stoi(c[2]));
        // Malformed XML and the version case are errors; the remaining kinds are warnings.
        EXPECT_EQ(findings[0].severity, c[1] == "xml-syntax" || c[1] == "version" ? Severity::error : Severity::warning);
        EXPECT_NE(findings[0].message.find(c[3]), std::string::npos) << findings[0].message;
    }
    // The tail is left out here because it would supply the very category whose absence is being
    // tested. A root category alone does not stand in for TUXAN.
    tuxantest::writeFile(directory.root / "log4crc.xml", "<log4c>\n<category name=\"root\"/>\n</log4c>\n");
    const Findings noTuxan = lintLogConfig((directory.root / "log4crc.xml").string(), "log4crc.xml");
    ASSERT_EQ(noTuxan.size(), 1u);
    EXPECT_EQ(noTuxan[0].kind, "no-trace-category");
}

} // namespace
