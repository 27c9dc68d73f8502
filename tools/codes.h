// The return codes of the library, by the names of the public header, with
// what each one means for whoever wrote brelo.ini.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ReturnCode {
    uint16_t value;
    std::string_view name;    // the name in config/tuxanw64.h
    std::string_view meaning; // in plain words
};

// The entry for `value`; a code the library never returns gets the name "UNKNOWN".
ReturnCode describeCode(uint16_t value);

// "0x8011", as the trace prints codes, with four digits.
std::string codeHex(uint16_t value);
