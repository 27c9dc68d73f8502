// Texts for the terminal and for JSON, which want UTF-8.
#pragma once

#include <string>
#include <string_view>

// `text` as UTF-8: valid UTF-8 passes unchanged; anything else is read as
// Windows-1252, the library's code page (its own trace texts among them).
std::string toUtf8(std::string_view text);
