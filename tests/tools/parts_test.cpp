// The tool's own logic: backup names, trace lines, the failing check, the
// channel tree, warnings, and the text conversion.
#include <cstring>

#include <gtest/gtest.h>

#include "tools/model.h"
#include "tools/text.h"
#include "tools/tracefiles.h"

namespace {

TEST(BackupName, FollowsTheLibraryRule)
{
    struct Case {
        const char *path;
        int number;
        const char *backup;
    } cases[] = {
        {"C:\\x\\trace.log", 1, "C:\\x\\trace1.bak"},        {"C:\\x\\trace.json", 3, "C:\\x\\trace3.bak"},
        {"C:\\x\\trace.longext", 1, "C:\\x\\trace1.bakext"}, {"C:\\logs.old\\trace", 3, "C:\\logs3.baktrace"},
        {"C:\\x\\trace.", 2, "C:\\x\\trace2.bak"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(backupName(c.path, c.number).value_or("(none)"), c.backup) << c.path;
    }
    EXPECT_FALSE(backupName("C:\\x\\trace", 1)) << "no dot";
    EXPECT_FALSE(backupName(std::string(255, 'a') + ".log", 1)) << "longer than 259";
    EXPECT_FALSE(backupName("a.log", 0));
    EXPECT_FALSE(backupName("a.log", 10));
}

TEST(TraceLine, ReadsDatedAndBasicLines)
{
    auto dated = parseTraceLine("[1A2C:3F0] 05/03/2024 14:07:09.120 ERROR    TUXAN      \t\tNumero de PAD invalide "
                                "(initbri.cpp:12)");
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->processId.value_or(0), 0x1A2Cu);
    EXPECT_EQ(dated->priority, "ERROR");
    EXPECT_EQ(dated->message, "Numero de PAD invalide (initbri.cpp:12)");

    auto entry = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 INFO     TUXAN      [LitNombreResources] => IN");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->message, "[LitNombreResources]");
    auto exit = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 INFO     TUXAN      [x code retour : 0x0] <= OUT");
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->message, "[x code retour : 0x0]");

    // A category longer than its 10 columns pushes the message right.
    auto wide = parseTraceLine("[1:2] 05/03/2024 14:07:09.120 DEBUG    TUXAN.LONGNAME message");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->message, "message");

    auto basic = parseTraceLine("DEBUG    TUXAN - Lecture du Canal1");
    ASSERT_TRUE(basic);
    EXPECT_FALSE(basic->processId);
    EXPECT_EQ(basic->priority, "DEBUG");
    EXPECT_EQ(basic->message, "Lecture du Canal1");

    EXPECT_FALSE(parseTraceLine("[zz:1] not a line"));
    EXPECT_FALSE(parseTraceLine("free text"));
}

std::vector<TraceLine> lines(std::initializer_list<const char *> texts)
{
    std::vector<TraceLine> result;
    for (const char *text : texts)
        result.push_back(*parseTraceLine(text));
    return result;
}

TEST(FailedCheck, NamesTheErrorAndTheSectionOfTheFirstLoad)
{
    const FailedCheck check = findFailedCheck(lines({
        "DEBUG    TUXAN - Recuperation du nombre de canaux",
        "DEBUG    TUXAN - Lecture du Canal1",
        "DEBUG    TUXAN - Lecture du Canal1.PAD1",
        "ERROR    TUXAN - Numero de PAD invalide (initbri.cpp:12)",
        "ERROR    TUXAN - Fichier brelo.ini absent (initbri.cpp:3)",
    }));
    EXPECT_EQ(check.errorLine.value_or(""), "Numero de PAD invalide (initbri.cpp:12)");
    EXPECT_EQ(check.section.value_or(""), "Canal1.PAD1");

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
    EXPECT_FALSE(untraced.errorLine);
    EXPECT_EQ(untraced.section.value_or(""), "Canal2.PAD1.LAD1");
}

ResourceRecord record(const char *name, const char *resource, uint16_t lad, uint16_t pad, const char *index,
                      uint16_t protocol = 1)
{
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
    const std::vector<ChannelNode> tree = channelTree({
        record("A", "A", 1, 1, "1"), record("A1", "A", 1, 1, "1"), record("A2", "A", 1, 1, "1"),
        record("B", "B", 2, 1, "1"), record("C", "C", 3, 2, "1"),
        record("A", "A", 1, 7, "2"), // the same name and LAD on another channel
    });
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
    snapshot.resources = {record("A", "A", 1, 1, "1"), record("B", "B", 2, 1, "1"), record("A", "B", 2, 1, "1"),
                          record("C", "C", 3, 1, "1", 5)};
    ProtocolRecord protocol{};
    protocol.number = 1;
    snapshot.protocols = {protocol};
    const std::vector<std::string> warnings = configurationWarnings(snapshot);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("the name A stands for two resources"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("protocol 5 of channel 1 is not in the protocol table"), std::string::npos);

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
    std::memcpy(compact.name, "A", 2);
    std::memcpy(compact.resourceName, "A", 2);
    compact.lad = 300 & 0xFF;
    compact.pad = 1;
    compact.channelType = 1;
    compact.protocol = 1;
    snapshot.compactResources = {compact};
    EXPECT_TRUE(answerDisagreements(snapshot).empty());
    snapshot.compactResources[0].pad = 2;
    EXPECT_EQ(answerDisagreements(snapshot).size(), 1u);
}

TEST(Text, Windows1252BecomesUtf8AndUtf8Stays)
{
    EXPECT_EQ(toUtf8("plain"), "plain");
    EXPECT_EQ(toUtf8("d\xE9tection"), "d\xC3\xA9tection");
    EXPECT_EQ(toUtf8("\x80 \x9F"), "\xE2\x82\xAC \xC5\xB8");
    EXPECT_EQ(toUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(toUtf8("d\xC3\xA9j\xC3\xA0"), "d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(toUtf8("\xC3"), "\xC3\x83") << "a cut sequence is not UTF-8";
}

} // namespace
