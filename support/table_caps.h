// The caps of the resource and protocol tables, which the library and the
// tool both count to.
#pragma once

#include <stdint.h>

// Records ever counted in the resource and the protocol tables; the records
// past them are dropped without an error.
constexpr uint16_t kResourceCap = 254;
constexpr uint16_t kProtocolCap = 9;
