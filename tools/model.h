// The resource table as the tree an administrator wrote: channels, their PADs,
// the LADs of each PAD with their resource names and aliases; and what in an
// accepted configuration deserves a warning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/client.h"

struct LadNode {
    uint16_t lad;
    std::string name; // the resource name
    std::vector<std::string> aliases;
};

struct PadNode {
    uint16_t pad;
    std::vector<LadNode> lads;
};

struct ChannelNode {
    std::string index; // the channel index text
    uint8_t type;
    uint16_t connectionType;
    uint16_t protocol;
    std::vector<PadNode> pads;
};

// Groups the records, which come channel by channel, PAD by PAD, LAD by LAD,
// each resource's own record before its aliases.
std::vector<ChannelNode> channelTree(const std::vector<ResourceRecord> &resources);

// What loads but will surprise a module and only the library's answers show:
// a protocol without a library entry. (A name that stands for two resources
// and records dropped past a full table are the lint's findings.)
std::vector<std::string> configurationWarnings(const ConfigurationSnapshot &snapshot);

// Answers of two exports that disagree: the file changed while it was read,
// or the library is at fault.
std::vector<std::string> answerDisagreements(const ConfigurationSnapshot &snapshot);
