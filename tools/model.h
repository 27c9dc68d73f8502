// The resource table as the tree an administrator wrote: channels, their PADs,
// the LADs of each PAD with their resource names and aliases; and what in an
// accepted configuration deserves a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/client.h"
#include "tools/lint_profile.h"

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

// The library's records as the loader's walk made them: `origins` (the
// lint's reading of the same file) tells which channel, PAD and LAD section
// each came from and which are aliases. None when the walk's records are not
// the library's: the tree would be drawn from another reading of the file.
std::optional<std::vector<ChannelNode>> channelTree(const std::vector<ResourceRecord> &resources,
                                                    const std::vector<RecordOrigin> &origins);

// What loads but will surprise a module and only the library's answers show:
// a protocol without a library entry. (A name that stands for two resources
// and records dropped past a full table are the lint's findings.)
std::vector<std::string> configurationWarnings(const ConfigurationSnapshot &snapshot);

// Answers of two exports that disagree: the file changed while it was read,
// or the library is at fault.
std::vector<std::string> answerDisagreements(const ConfigurationSnapshot &snapshot);
