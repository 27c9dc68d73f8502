// The calls as `log` lists them: one line per call, its ERROR lines or its
// tree under it, or one JSON object per line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/log/pairing.h"

// "1A2C:3F0", or "-" without ids.
std::string threadLabel(const std::optional<unsigned long> &processId, const std::optional<unsigned long> &threadId);

// The listing: one line per call, its ERROR lines under it, or its tree.
void printCall(std::ostream &out, const Call &call, bool tree);
void printLooseError(std::ostream &out, const LooseError &error);
// One NDJSON line.
std::string callJson(const Call &call);

// An id as the trace writes it, in hexadecimal ("1A2C").
std::string hexId(unsigned long value);
// "0x8011 ERR_..." for a code; "?" for one that could not be read.
std::string codeText(const std::optional<uint16_t> &code);
// "12 ms", or "-" without a duration.
std::string durationText(const std::optional<long long> &ms);
// A number, or null.
nlohmann::ordered_json optionalNumber(const std::optional<long long> &value);
