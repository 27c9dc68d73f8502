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

// `text` with its first `from` replaced by `to`; a test failure when there
// is none (the fixture no longer holds what the case changes).
std::string replaced(std::string text, const std::string &from, const std::string &to);

// `text` (well-formed UTF-8) as a file saved with a byte-order mark: UTF-8 as
// it is, or UTF-16 little-endian or big-endian.
enum class SavedAs { utf8, utf16le, utf16be };
std::string withByteOrderMark(std::string_view text, SavedAs encoding);

} // namespace tuxantest
