// The channel tree, the warnings of an accepted configuration, and the exports' disagreements.
#include <cstring>

#include <gtest/gtest.h>

#include "tools/model.h"

namespace {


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

// A protocol without a library entry shows only in the library's answers; a
// name for two resources and full tables are the lint's findings, said once.
TEST(Warnings, MissingProtocolOnlyTheLintSaysTheRest)
{
    ConfigurationSnapshot snapshot;
    snapshot.resources = {record("A", "A", 1, 1, "1"), record("B", "B", 2, 1, "1"), record("A", "B", 2, 1, "1"),
                          record("C", "C", 3, 1, "1", 5)};
    ProtocolRecord protocol{};
    protocol.number = 1;
    snapshot.protocols = {protocol};
    const std::vector<std::string> warnings = configurationWarnings(snapshot);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("protocol 5 of channel 1 is not in the protocol table"), std::string::npos);

    snapshot.resources.assign(254, record("A", "A", 1, 1, "1"));
    snapshot.protocols.assign(9, protocol);
    EXPECT_TRUE(configurationWarnings(snapshot).empty());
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

} // namespace
