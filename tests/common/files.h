// Whole files as bytes, read and written with the C++ library (not through
// the platform table), and texts shown with their control bytes visible.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tuxantest {

// The bytes of `path`; empty when it cannot be read.
std::string readFile(const std::filesystem::path &path);

// Replaces `path` with `bytes`, creating its directories.
void writeFile(const std::filesystem::path &path, std::string_view bytes);

// `text` for a failure message: CR, LF, TAB, other control and non-ASCII
// bytes and the backslash escaped, each LF also kept as a line break.
std::string visible(std::string_view text);

} // namespace tuxantest
