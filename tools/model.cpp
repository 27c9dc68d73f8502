// The channel tree and the warnings on an accepted configuration.
#include "tools/model.h"

#include <algorithm>
#include <cstring>

#include "support/rules.h"

namespace {

// The compact record the library must build from `full`.
bool compactMatches(const ResourceRecord &full, const CompactResourceRecord &compact)
{
    return std::memcmp(full.name, compact.name, sizeof compact.name) == 0 &&
           std::memcmp(full.resourceName, compact.resourceName, sizeof compact.resourceName) == 0 &&
           compact.lad == static_cast<uint8_t>(full.lad) && compact.pad == static_cast<uint8_t>(full.pad) &&
           compact.channelType == full.channelType && compact.connectionType == full.connectionType &&
           compact.protocol == full.protocol;
}

} // namespace

std::vector<ChannelNode> channelTree(const std::vector<ResourceRecord> &resources)
{
    std::vector<ChannelNode> channels;
    for (const ResourceRecord &record : resources) {
        const std::string index = fieldText(record.channelIndex);
        if (channels.empty() || channels.back().index != index || channels.back().type != record.channelType ||
            channels.back().connectionType != record.connectionType || channels.back().protocol != record.protocol) {
            channels.push_back({index, record.channelType, record.connectionType, record.protocol, {}});
        }
        std::vector<PadNode> &pads = channels.back().pads;
        if (pads.empty() || pads.back().pad != record.pad)
            pads.push_back({record.pad, {}});
        std::vector<LadNode> &lads = pads.back().lads;
        const std::string name = fieldText(record.name);
        const std::string resourceName = fieldText(record.resourceName);
        if (lads.empty() || name == resourceName || lads.back().name != resourceName || lads.back().lad != record.lad) {
            lads.push_back({record.lad, resourceName, {}});
        }
        if (name != resourceName)
            lads.back().aliases.push_back(name);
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
            warnings.push_back("protocol " + std::to_string(record.protocol) + " of channel " +
                               fieldText(record.channelIndex) + " is not in the protocol table");
            break;
        }
    }
    return warnings;
}

std::vector<std::string> answerDisagreements(const ConfigurationSnapshot &snapshot)
{
    std::vector<std::string> disagreements = snapshot.inconsistencies;
    const auto &resources = snapshot.resources;
    const size_t compared = std::min(resources.size(), snapshot.compactResources.size());
    for (size_t i = 0; i < compared; ++i) {
        if (!compactMatches(resources[i], snapshot.compactResources[i])) {
            disagreements.push_back("compact record " + std::to_string(i) + " differs from resource record " +
                                    std::to_string(i));
            break;
        }
    }
    return disagreements;
}
