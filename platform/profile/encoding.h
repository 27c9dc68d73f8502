// How Windows reads the text of a profile file: a file with a UTF-8 or UTF-16
// byte-order mark is decoded to code page 1252 as the system converts text by
// default (a character it lacks becomes a best-fit neighbour, U+2011 '-' or
// U+0113 'e', or '?'; one past the Basic Multilingual Plane two '?', its two
// UTF-16 units; malformed UTF-8 one '?' a sequence); any other file is taken
// as bytes. Pure functions over a file's bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

enum class ProfileEncoding : uint8_t {
    bytes,       // no byte-order mark: the bytes are the text
    utf8,        // UTF-8 byte-order mark
    utf16Little, // FF FE
    utf16Big,    // FE FF
};

// The encoding the byte-order mark of `raw` (a whole file) says.
ProfileEncoding profile_encoding(std::string_view raw);
// The text of `raw` in code page 1252, following its byte-order mark.
std::string profile_decoded(std::string_view raw); // may throw std::bad_alloc

// What code page 1252 makes of one UTF-16 unit, as the system converts text
// by default: its byte, and whether that byte is the unit's own (exact) or a
// neighbour or '?' put in its place.
struct CodePageByte {
    char byte;
    bool exact;
};
CodePageByte profile_code_page_byte(uint16_t unit);

// A character of a file with a byte-order mark that the modules do not
// receive as written: one that code page 1252 lacks, or bytes that are no
// UTF-8 character.
struct ProfileInexactCharacter {
    uint32_t line;            // of the decoded text (LF, CR LF and a lone CR each end one line)
    uint32_t codePoint;       // kProfileMalformed for bytes that are no character
    std::string_view written; // its bytes in the file
    std::string received;     // what the modules receive in its place
};
constexpr uint32_t kProfileMalformed = 0xFFFFFFFF;
// Calls `visit` for each such character of the file `raw`, in file order;
// nothing for a file without a byte-order mark, whose bytes are its text.
void profile_inexact_characters(std::string_view raw, void (*visit)(const ProfileInexactCharacter &, void *),
                                void *context);
