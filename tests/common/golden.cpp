/*
 * Reads and writes the escaped, tab-separated text of golden data. A line is split into fields
 * first and each field unescaped afterwards, so an escaped tab cannot be taken for a separator;
 * answers go the other way, from bytes to escaped text.
 */
#include "tests/common/golden.h"

#include <stdio.h>

#include "base/ascii.h"

namespace tuxantest::golden {

// Empty fields are kept, so positions hold: "a", two tabs and "b" give three fields, and an empty
// line gives one.
std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

Argument argument(const std::string &field)
{
    if (field == "\\N")
        return {true, ""};
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A backslash at the very end has nothing to escape and stands for itself.
        if (c != '\\' || i + 1 >= field.size()) {
            out += c;
            continue;
        }
        const char next = field[i + 1];
        if (next == 't' || next == 'n' || next == 'r' || next == '\\') {
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else if (next == 'x' && i + 3 < field.size() && asciiHexValue(field[i + 2]) >= 0 &&
                   asciiHexValue(field[i + 3]) >= 0) {
            out += static_cast<char>(asciiHexValue(field[i + 2]) * 16 + asciiHexValue(field[i + 3]));
            // Skips x and both digits, and the loop's own step passes the backslash: \x4A adds 4 *
            // 16 + 10 = 74, "J".
            i += 3;
        } else {
            // An unknown escape keeps its backslash, and the next character is read in its own
            // turn.
            out += '\\';
        }
    }
    return {false, out};
}

std::string escaped(std::string_view bytes)
{
    std::string out;
    for (const char byte : bytes) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r' || c == 0) {
            out += '\\';
            out += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '0';
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            // Two upper-case digits, since answers are compared as text.
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += byte;
        }
    }
    return out;
}

} // namespace tuxantest::golden
