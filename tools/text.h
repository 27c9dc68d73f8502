// Texts for the terminal and for JSON, which want UTF-8.
#pragma once

#include <string>
#include <string_view>

// Windows-1252 bytes as UTF-8: what the library says and what the modules
// receive from brelo.ini are bytes of that code page, even when they happen to
// form valid UTF-8 (then each byte is still one letter of the code page).
std::string toUtf8(std::string_view text);

// UTF-8 as Windows-1252, the other way: the tool's own words (a translation)
// put into a finding's message, whose values are bytes of that code page. A
// character the code page lacks, or a byte that is no UTF-8, becomes '?'.
std::string windows1252(std::string_view utf8);

// The same for a terminal or a file that one may print: the control bytes
// that a foreign writer may have left in a line (0x00 to 0x1F but the tab of
// the indentation, 0x7F, and the five bytes Windows-1252 leaves unassigned,
// C1 controls) written "\xHH" as the library writes them in its own lines,
// so that no escape sequence reaches a terminal.
std::string toUtf8Shown(std::string_view text);

// Colours on a terminal (SGR), as compilers give them: errors bold red,
// warnings bold magenta.
inline constexpr const char *kColourError = "\x1B[1;31m";
inline constexpr const char *kColourWarning = "\x1B[1;35m";
inline constexpr const char *kColourBold = "\x1B[1m";
inline constexpr const char *kColourReset = "\x1B[0m";

// A text of the host (a path, a message of the system): valid UTF-8 passes
// unchanged; anything else is read as Windows-1252, the code page of the
// Windows build's narrow calls.
std::string hostText(std::string_view text);

// Whether `text` is valid UTF-8 holding at least one byte above 0x7F: text
// that an editor wrote in UTF-8 and that the modules receive byte by byte.
bool holdsUtf8Letters(std::string_view text);
