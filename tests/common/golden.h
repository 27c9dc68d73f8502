// The text form of the golden data the probes under Wine wrote (.tsv files of
// queries and of the system's answers), shared by the tests that replay them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tuxantest::golden {

// The tab-separated fields of one line.
std::vector<std::string> fields(const std::string &line);

// A query field: bytes with the escapes \\ \t \n \r \xHH; the whole field
// "\N" is a null pointer.
struct Argument {
    bool null;
    std::string text;
    const char *get() const { return null ? nullptr : text.c_str(); }
};
Argument argument(const std::string &field);

// An answer as the probes write it: \\ \t \n \r \0 escaped, and \xHH for any
// other byte outside 0x20-0x7E.
std::string escaped(std::string_view bytes);

} // namespace tuxantest::golden
