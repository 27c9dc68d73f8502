// The channel tree and the warnings on an accepted configuration.
#include "tools/model.h"
#include "tools/messages.h"

#include <algorithm>
#include <cstring>

#include "support/table_caps.h"

namespace {

// The compact record the library must build from `full`.
bool compactMatches(const ResourceRecord &full, const CompactResourceRecord &compact)
{
    // Names are compared over the compact fields' sizes. lad and pad are cut to 8 bits first, so a
    // full lad of 258 is expected as 2.
    return std::memcmp(full.name, compact.name, sizeof compact.name) == 0 &&
           std::memcmp(full.resourceName, compact.resourceName, sizeof compact.resourceName) == 0 &&
           compact.lad == static_cast<uint8_t>(full.lad) && compact.pad == static_cast<uint8_t>(full.pad) &&
           compact.channelType == full.channelType && compact.connectionType == full.connectionType &&
           compact.protocol == full.protocol;
}

} // namespace

std::optional<std::vector<ChannelNode>> channelTree(const std::vector<ResourceRecord> &resources,
                                                    const std::vector<RecordOrigin> &origins)
{
    // Records and origins are paired by index, so tables of different lengths cannot be matched.
    if (resources.size() != origins.size())
        return std::nullopt;
    std::vector<ChannelNode> channels;
    const RecordOrigin *previous = nullptr;
    for (size_t i = 0; i < resources.size(); ++i) {
        const ResourceRecord &record = resources[i];
        const RecordOrigin &origin = origins[i];
        // One differing byte anywhere in a record gives up the whole tree, not just that branch.
        if (std::memcmp(&record, &origin.record, sizeof record) != 0)
            return std::nullopt;
        // A change at one level forces the levels below: PAD 1 of a second channel is new even
        // right after PAD 1 of the first. Only the preceding record is compared, so the records of
        // one section must stand together. On the first record all three are true, which keeps the
        // null previous from being read and gives each back() below an element.
        const bool newChannel = !previous || previous->channel != origin.channel;
        const bool newPad = newChannel || previous->pad != origin.pad;
        const bool newLad = newPad || previous->lad != origin.lad;
        if (newChannel) {
            channels.push_back(
                {fieldText(record.channelIndex), record.channelType, record.connectionType, record.protocol, {}});
        }
        if (newPad)
            channels.back().pads.push_back({record.pad, {}});
        if (newLad)
            channels.back().pads.back().lads.push_back({record.lad, fieldText(record.resourceName), {}});
        // The LAD's node was made from its first record; alias records only add their name to it.
        // Three records of one LAD with alias 0, 1 and 2 give one node with two aliases.
        if (origin.alias > 0)
            channels.back().pads.back().lads.back().aliases.push_back(fieldText(record.name));
        previous = &origin;
    }
    return channels;
}

std::vector<std::string> configurationWarnings(const ConfigurationSnapshot &snapshot)
{
    std::vector<std::string> warnings;
    for (const ResourceRecord &record : snapshot.resources) {
        const bool listed = std::any_of(snapshot.protocols.begin(), snapshot.protocols.end(),
                                        [&](const ProtocolRecord &p) { return p.number == record.protocol; });
        if (!listed) {
            warnings.push_back(say("protocol {1} of channel {2} is not in the protocol table: modules will not find its "
                                   "library; use at most {3} protocols",
                                   {std::to_string(record.protocol), fieldText(record.channelIndex),
                                    std::to_string(kProtocolCap)}));
            // The first unlisted protocol ends the search, so at most one warning comes out
            // however many records use such protocols.
            break;
        }
    }
    return warnings;
}

std::vector<std::string> answerDisagreements(const ConfigurationSnapshot &snapshot)
{
    // The snapshot's own inconsistencies come first, and the record comparison adds at most one
    // more.
    std::vector<std::string> disagreements = snapshot.inconsistencies;
    const auto &resources = snapshot.resources;
    // Only indexes present in both tables are compared, which keeps the loop within the shorter
    // one; a difference in length adds no message here.
    const size_t compared = std::min(resources.size(), snapshot.compactResources.size());
    for (size_t i = 0; i < compared; ++i) {
        if (!compactMatches(resources[i], snapshot.compactResources[i])) {
            // Both places in the text take the same value, the record's index counted from 0.
            disagreements.push_back(say("compact record {1} differs from resource record {1}", {std::to_string(i)}));
            break;
        }
    }
    return disagreements;
}
