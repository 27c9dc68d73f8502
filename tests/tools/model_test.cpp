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

// The records with where the walk made them: channel, PAD and LAD ordinals,
// and the alias ordinal (0 for the resource's own record).
struct Walked {
    std::vector<ResourceRecord> records;
    std::vector<RecordOrigin> origins;
    Walked &add(int32_t channel, int32_t pad, int32_t lad, int32_t alias, const ResourceRecord &r)
    {
        records.push_back(r);
        origins.push_back({channel, pad, lad, alias, r});
        return *this;
    }
};

TEST(ChannelTree, GroupsChannelsPadsAndAliases)
{
    Walked walked;
    walked.add(1, 1, 1, 0, record("A", "A", 1, 1, "1"))
        .add(1, 1, 1, 1, record("A1", "A", 1, 1, "1"))
        .add(1, 1, 1, 2, record("A2", "A", 1, 1, "1"))
        .add(1, 1, 2, 0, record("B", "B", 2, 1, "1"))
        .add(1, 2, 1, 0, record("C", "C", 3, 2, "1"))
        .add(2, 1, 1, 0, record("A", "A", 1, 7, "2")); // the same name and LAD on another channel
    const std::vector<ChannelNode> tree = channelTree(walked.records, walked.origins).value();
    ASSERT_EQ(tree.size(), 2u);
    ASSERT_EQ(tree[0].pads.size(), 2u);
    ASSERT_EQ(tree[0].pads[0].lads.size(), 2u);
    EXPECT_EQ(tree[0].pads[0].lads[0].aliases, (std::vector<std::string>{"A1", "A2"}));
    EXPECT_TRUE(tree[0].pads[0].lads[1].aliases.empty());
    EXPECT_EQ(tree[0].pads[1].pad, 2);
    EXPECT_EQ(tree[1].index, "2");
    EXPECT_EQ(tree[1].pads[0].lads[0].name, "A");
}

// Records that look alike stay apart when the walk made them apart, and
// together when it made them together.
TEST(ChannelTree, TheWalkNotTheLikenessOfRecordsShapesTheTree)
{
    // An alias equal to its own name is an alias of its LAD.
    Walked self;
    self.add(1, 1, 1, 0, record("A", "A", 1, 1, "1")).add(1, 1, 1, 1, record("A", "A", 1, 1, "1"));
    const std::vector<ChannelNode> selfTree = channelTree(self.records, self.origins).value();
    ASSERT_EQ(selfTree[0].pads[0].lads.size(), 1u);
    EXPECT_EQ(selfTree[0].pads[0].lads[0].aliases, std::vector<std::string>{"A"});

    // Two PAD sections with one PAD number are two PADs.
    Walked pads;
    pads.add(1, 1, 1, 0, record("X", "X", 1, 5, "1")).add(1, 2, 1, 0, record("Y", "Y", 2, 5, "1"));
    EXPECT_EQ(channelTree(pads.records, pads.origins).value()[0].pads.size(), 2u);

    // Two channels with the same index, type, connection and protocol are two channels.
    Walked channels;
    channels.add(1, 1, 1, 0, record("X", "X", 1, 1, "1")).add(2, 1, 1, 0, record("Y", "Y", 2, 1, "1"));
    EXPECT_EQ(channelTree(channels.records, channels.origins).value().size(), 2u);

    // Another reading of the file than the library's draws no tree.
    Walked other = channels;
    other.records[1].lad = 3;
    EXPECT_FALSE(channelTree(other.records, other.origins).has_value());
    other.records.pop_back();
    EXPECT_FALSE(channelTree(other.records, other.origins).has_value());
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
