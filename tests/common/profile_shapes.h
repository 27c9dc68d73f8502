// The shapes of brelo.ini that cost most for their size, for the tests and
// the benchmark of what the profile reader keeps: each with a section and key
// that a look-up reads from its end, and the value it gives ("dflt" when
// none answers).
#pragma once

#include <string>
#include <vector>

namespace profileshapes {

struct ProfileShape {
    const char *shape;
    std::string bytes;
    const char *section, *key, *value;
};

// Text made of `parts` by appending each (a literal before a string would
// insert at its front, which GCC misreads as an overlapping copy).
template <typename... Parts> inline std::string joined(const Parts &...parts)
{
    std::string text;
    ((text += parts), ...);
    return text;
}

// Thirteen files of some 200 KB to 1 MB each.
inline std::vector<ProfileShape> costliestShapes()
{
    auto repeated = [](int count, auto &&line) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += line(i);
        return text;
    };
    auto utf16 = [](const std::string &text) { // little-endian, from ASCII
        std::string bytes = "\xFF\xFE";
        for (char c : text)
            bytes += std::string{c, '\0'};
        return bytes;
    };
    // Every section name of two bytes from `first` to `last`, each its own line.
    auto pairs = [](int first, int last) {
        std::string text;
        for (int a = first; a <= last; ++a)
            for (int b = first; b <= last; ++b)
                text += std::string{'[', static_cast<char>(a), static_cast<char>(b), ']', '\n'};
        return text;
    };
    const std::string manySmall =
        repeated(100000, [](int i) { return joined("[S", std::to_string(i), "]\r\nk=1\r\n"); });
    return std::vector<ProfileShape>{
        {"lines of one character", repeated(200000, [](int) { return "a\n"; }), "", "a", "dflt"},
        {"keys of one character", repeated(200000, [](int) { return "a=1\n"; }), "", "A", "1"},
        {"empty keys", repeated(200000, [](int) { return "=\n"; }), "", "", ""},
        {"empty sections", repeated(200000, [](int) { return "[]\n"; }), "", "k", "dflt"},
        {"one section of one letter, again and again", repeated(200000, [](int) { return "[a]\n"; }), "A", "k", "dflt"},
        {"sections of every two-byte name", pairs(0x21, 0xFE), "~~", "k", "dflt"},
        {"sections without keys", repeated(200000, [](int i) { return joined("[S", std::to_string(i), "]\n"); }),
         "S199999", "k", "dflt"},
        {"many small sections", manySmall, "s99999", "k", "1"},
        {"one section of 100 000 keys",
         joined("[S]\n",
                repeated(100000, [](int i) { return joined("k", std::to_string(i), "=", std::to_string(i), "\n"); })),
         "S", "k99999", "99999"},
        {"long values",
         repeated(2000, [](int i) { return joined("[S", std::to_string(i), "]\nk=", std::string(1000, 'v'), "\n"); }),
         "S1999", "k", "vvvvvvvvv"},
        {"UTF-16, many small sections", utf16(manySmall), "S99999", "K", "1"},
        {"UTF-16 beyond the plane",
         joined("\xFF\xFE", repeated(100000,
                                     [&](int i) {
                                         const std::string name = joined("[", std::to_string(i), "]\n");
                                         return joined(utf16(name).substr(2),
                                                       std::string("\x3D\xD8\x00\xDE\n\0", 6)); // U+1F600, line
                                     })),
         "99999", "??", "dflt"},
        {"UTF-8 with a byte that is no character", joined("\xEF\xBB\xBF\x80\n", pairs(0x21, 0x7E)), "~~", "k", "dflt"},
    };
}

} // namespace profileshapes
