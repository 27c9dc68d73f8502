/*
 * Moves whole files to and from strings byte for byte, and reshapes texts for tests: escaped for
 * messages, edited in one place, or re-encoded with a byte-order mark. The functions share no
 * state.
 */
#include "tests/common/files.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <stdio.h>

#include <fstream>
#include <iterator>

namespace tuxantest {

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that did not open gives an iterator already at its end, hence an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path &path, std::string_view bytes)
{
    // A bare file name has an empty parent, and there is nothing to create for it.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string visible(std::string_view text)
{
    std::string shown;
    // Unsigned, so that bytes from 0x80 up do not turn negative and print as more than two hex
    // digits.
    for (unsigned char c : text) {
        if (c == '\n') {
            shown += "\\n\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", c);
            shown += code;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    // The failure is not fatal: the test goes on with the text unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string withByteOrderMark(std::string_view text, SavedAs encoding)
{
    if (encoding == SavedAs::utf8)
        return "\xEF\xBB\xBF" + std::string(text);
    const bool big = encoding == SavedAs::utf16be;
    std::string out;
    auto unit = [&](uint32_t u) {
        const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        out += big ? std::string{high, low} : std::string{low, high};
    };
    // Written through unit like the rest, so the mark comes out as FF FE or FE FF to match the
    // byte order.
    unit(0xFEFF);
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow, and the shifted mask strips its
        // length bits. For C3 A9, extra is 1, the mask 0x1F leaves 3, and 3 << 6 | 0x29 gives
        // U+00E9.
        const size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (size_t k = 1; k <= extra && i + k < text.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra + 1;
        // Code points past 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // D83D and DE00.
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

} // namespace tuxantest
