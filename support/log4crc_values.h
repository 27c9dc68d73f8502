// How log4crc.xml's numbers and its indentation unit are read, by the
// library's loader and the tool alike.
#pragma once

#include <stdint.h>

// A decimal number of log4crc.xml (nbmaxfile, filesize, the size syntax's
// number...), as the C runtime's string-to-long reads it: leading white
// space, an optional sign, then the digits up to the first other character;
// 0 without digits, and for null. Held to the 32-bit limits, as the Windows
// runtime's long is, so that both builds read the same values.
int32_t configDecimal(const char *text);

// The indentation unit from its written form: each backslash followed by a
// lower-case "t" becomes one TAB, every other character stays. `unit` holds
// at least strlen(written) + 1 bytes; the result is terminated.
void indentationUnit(const char *written, char *unit);
