// The configuration records and tables.
#include "config/tables.h"

#include <string.h>

// Keeps the loaded configuration in one process-wide record of flat arrays with counts, and
// supplies the text and record conversions used with them. Appending writes at the count before
// testing the cap, while lookup stops at the count, so a record in the overflow slot is never
// found.
ConfigState g_config = [] {
    ConfigState state{};
    state.pipeRetryCount = 5;
    state.pipeRetryDelay = 10;
    return state;
}();

bool copyText(char *destination, size_t size, const char *text)
{
    if (size == 0)
        return false;
    // Clearing first supplies the terminator for the copy below, so the text must not lie inside
    // the destination.
    memset(destination, 0, size);
    if (!text)
        return true;
    // A length equal to size means no terminator was found in reach: with size 9, 8 characters
    // fit, while 9 are cut to 8 and give false.
    size_t length = strnlen(text, size);
    bool whole = length < size;
    if (!whole)
        length = size - 1;
    memcpy(destination, text, length);
    return whole;
}

void appendResource(const ResourceRecord &record)
{
    // The record is packed: assigning it writes every byte of the slot.
    g_config.resourceTable[g_config.resourceCount] = record;
    if (g_config.resourceCount < kResourceCap)
        ++g_config.resourceCount;
}

void appendProtocol(uint16_t number, const char *library)
{
    ProtocolRecord &slot = g_config.protocolTable[g_config.protocolCount];
    memset(&slot, 0, sizeof slot);
    slot.number = number;
    copyText(slot.library, sizeof slot.library, library);
    if (g_config.protocolCount < kProtocolCap)
        ++g_config.protocolCount;
}

int findProtocol(uint16_t number)
{
    // With duplicate numbers the earliest record wins.
    for (uint16_t i = 0; i < g_config.protocolCount; ++i)
        if (g_config.protocolTable[i].number == number)
            return i;
    return -1;
}

int channelIndexValue(const char *text, size_t size)
{
    // Each read is bounded by size, so the field needs no terminator; " -7" gives -7.
    size_t i = 0;
    while (i < size && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // At most 3 characters: no overflow is possible.
    int value = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

CompactResourceRecord compactResource(const ResourceRecord &record)
{
    CompactResourceRecord compact;
    memset(&compact, 0, sizeof compact);
    // Takes 9 of the 80 bytes, enough for 8 characters and their terminator.
    memcpy(compact.name, record.name, sizeof compact.name);
    memcpy(compact.resourceName, record.resourceName, sizeof compact.resourceName);
    compact.lad = static_cast<uint8_t>(record.lad);
    compact.pad = static_cast<uint8_t>(record.pad);
    // The cast keeps the low 8 bits: "300" becomes 44 and "-1" becomes 255.
    compact.channelIndex = static_cast<uint8_t>(channelIndexValue(record.channelIndex, sizeof record.channelIndex));
    compact.channelType = record.channelType;
    compact.connectionType = record.connectionType;
    compact.protocol = record.protocol;
    return compact;
}
