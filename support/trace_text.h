// Trace text made safe for a line of its own, written by the trace facade and
// read back by the tool.
#pragma once

#include <stddef.h>

// A traced value is written
// verbatim, so a line break inside one (a brelo.ini value, an environment
// variable in a path) would end the line and let the rest pass for a line of
// another process. Every control character (bytes 0x00 to 0x1F and 0x7F) is
// written "\x" and two upper-case hexadecimal digits ("\x0A" for a line feed).
// The form is chosen here for Windows paths, which are full of backslashes:
// a backslash stays as it is, except one followed by "x" and two upper-case
// hexadecimal digits, which alone is written "\x5C" so that the text reads
// back exactly. "C:\Brelo\tuxan.log" and "\xfer" are unchanged; "\xAB" is
// written "\x5CxAB". Text without either is left byte for byte.

// True when escapeTraceText would change `text` (false for null).
bool traceTextNeedsEscape(const char *text);

// `text` in the escaped form into `out` (`size` bytes, terminated); an escape
// is written whole or not at all, so a cut text still reads back. Returns the
// length written; 0 for a null text or `size` 0 (nothing written then).
size_t escapeTraceText(const char *text, char *out, size_t size);

// Turns the escaped form back into the original bytes in place (the text
// never grows); anything that is not an escape stays as written. Returns the
// new length (a "\x00" gives a NUL inside it). 0 for null.
size_t unescapeTraceText(char *text);
