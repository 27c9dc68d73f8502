// The configuration state: the resource and protocol tables rebuilt by every
// load, the channel settings kept beside them, the configuration file path
// and the last return code. One instance per process, used under the call
// lock (config/calllock.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "config/tuxanw64.h"
#include "support/table_caps.h"

// One slot past each cap (kResourceCap, kProtocolCap): the overflow slot.
constexpr size_t kResourceSlots = kResourceCap + 1;
constexpr size_t kProtocolSlots = kProtocolCap + 1;
constexpr size_t kPathSize = 260; // paths hold at most 259 characters

struct ConfigState {
    ResourceRecord resourceTable[kResourceSlots];
    uint16_t resourceCount;
    ProtocolRecord protocolTable[kProtocolSlots];
    uint16_t protocolCount;
    int32_t channelCount;
    int32_t pipeRetryCount;
    int32_t pipeRetryDelay;
    char executablesDirectory[kPathSize];
    // Full path of brelo.ini, set at attach; empty when no path could be
    // held whole, which every load reports as a file that cannot be opened.
    char configPath[kPathSize];
    uint16_t lastReturnCode;
};

extern ConfigState g_config;

// Appends with the cap rule: the slot at index count is zero-filled and
// written; the count rises only while below its cap, so once full every
// further record lands in the overflow slot and is dropped.
void appendResource(const ResourceRecord &record);
void appendProtocol(uint16_t number, const char *library);

// Index of the counted protocol record with this number, or -1.
int findProtocol(uint16_t number);

// A channel index text read as a decimal integer: leading white space and a
// sign allowed, stops at the first non-digit, 0 when there is no digit.
int channelIndexValue(const char *text, size_t size);

// The compact form of a resource record.
CompactResourceRecord compactResource(const ResourceRecord &record);

// Bounded copy of a text into `size` bytes, always terminated, the rest
// zero-filled. Returns false when the text did not fit whole.
bool copyText(char *destination, size_t size, const char *text);
