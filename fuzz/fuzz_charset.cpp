// The decoding of brelo.ini files with a byte-order mark against a simple
// model: code page 1252 as its published table (the ASCII and Latin-1 units
// as themselves, the 27 characters of 0x80-0x9F, the five bytes it leaves
// undefined kept as their own units); a UTF-16 file unit by unit through that
// table (a unit it lacks, each half of a surrogate pair among them, a '?' or
// its nearest byte, never claimed exact); a UTF-8 file that is well formed
// character by character the same way, a character past the Basic
// Multilingual Plane two '?'.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "platform/profile/encoding.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// The published table: the byte of `unit` when code page 1252 has it, else -1.
int modelByte(uint32_t unit)
{
    static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<int>(unit);
    if (unit == 0x81 || unit == 0x8D || unit == 0x8F || unit == 0x90 || unit == 0x9D)
        return static_cast<int>(unit);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == unit)
            return 0x80 + i;
    return -1;
}

// The table against the model for one unit.
void checkUnit(uint16_t unit)
{
    const CodePageByte converted = profile_code_page_byte(unit);
    const int model = modelByte(unit);
    check(converted.exact == (model >= 0));
    if (model >= 0)
        check(static_cast<unsigned char>(converted.byte) == model);
}

// Well-formed UTF-8 into code points; false at the first malformed sequence.
bool utf8CodePoints(std::string_view bytes, std::u32string &points)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        points.push_back(point);
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    for (size_t i = 0; i + 1 < size; i += 2)
        checkUnit(static_cast<uint16_t>(data[i] | data[i + 1] << 8));

    // UTF-16, both byte orders, whole units.
    const std::string_view units = bytes.substr(0, size & ~size_t{1});
    for (const bool little : {true, false}) {
        const std::string raw = std::string(little ? "\xFF\xFE" : "\xFE\xFF") + std::string(units);
        check(profile_encoding(raw) == (little ? ProfileEncoding::utf16Little : ProfileEncoding::utf16Big));
        std::string expected;
        for (size_t i = 0; i < units.size(); i += 2) {
            const auto a = static_cast<unsigned char>(units[i]), b = static_cast<unsigned char>(units[i + 1]);
            expected += profile_code_page_byte(static_cast<uint16_t>(little ? a | b << 8 : b | a << 8)).byte;
        }
        check(profile_decoded(raw) == expected);
    }

    // UTF-8: a well-formed text character by character.
    std::u32string points;
    const std::string raw = "\xEF\xBB\xBF" + std::string(bytes);
    check(profile_encoding(raw) == ProfileEncoding::utf8);
    const std::string decoded = profile_decoded(raw);
    check(decoded.size() <= bytes.size());
    if (utf8CodePoints(bytes, points)) {
        std::string expected;
        for (char32_t point : points)
            expected += point > 0xFFFF ? std::string("??")
                                       : std::string(1, profile_code_page_byte(static_cast<uint16_t>(point)).byte);
        check(decoded == expected);
    }
    return 0;
}
