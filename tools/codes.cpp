// Return codes: the names of config/tuxanw64.h and their plain meaning.
#include "tools/codes.h"

#include <array>
#include "config/tuxanw64.h"
#include "platform/platform.h"

namespace {

constexpr std::array codeTable{
    ReturnCode{TUXAN_OK, "TUXAN_OK", "success: the configuration loads"},
    ReturnCode{TUXAN_ERR_ALLOC, "TUXAN_ERR_ALLOC",
               "the library ran out of memory while checking that brelo.ini exists"},
    ReturnCode{ERR_BAD_SIZE, "ERR_BAD_SIZE", "the caller declared a buffer larger than the table can ever be"},
    ReturnCode{G_ERRPARAM, "G_ERRPARAM", "the caller passed a null pointer where one is required"},
    ReturnCode{TUXAN_ERR_NO_FILE, "TUXAN_ERR_NO_FILE", "brelo.ini cannot be opened where the library looks for it"},
    ReturnCode{TUXAN_ERR_TABLE_SIZE, "TUXAN_ERR_TABLE_SIZE",
               "a table dimension is out of range: NbCanaux above 255 or negative, NbPAD or NbLAD "
               "missing or outside 1 to 255, or NbAlias outside 0 to 255"},
    ReturnCode{TUXAN_ERR_NO_PROTOCOL, "TUXAN_ERR_NO_PROTOCOL",
               "a channel section has no Protocole key (or it is 65535)"},
    ReturnCode{TUXAN_ERR_NO_LIBRARY, "TUXAN_ERR_NO_LIBRARY",
               "the section Protocole<n> of a protocol a channel uses is missing, or has no NomLib, "
               "or an empty one"},
    ReturnCode{TUXAN_ERR_INDEX_OR_TYPE, "TUXAN_ERR_INDEX_OR_TYPE",
               "a channel's Index is missing or empty, or its Tcanal is missing or 0 (Tcanal keeps "
               "its low 8 bits: 256 counts as 0)"},
    ReturnCode{TUXAN_ERR_NO_CHANNEL_COUNT, "TUXAN_ERR_NO_CHANNEL_COUNT",
               "the section CONFIG has no NbCanaux, or it is 0 or 65535"},
    ReturnCode{TUXAN_ERR_PAD, "TUXAN_ERR_PAD", "a PAD number is missing or outside 0 to 255"},
    ReturnCode{TUXAN_ERR_LAD, "TUXAN_ERR_LAD", "a LAD number is missing or outside 0 to 255"},
    ReturnCode{TUXAN_ERR_NAME, "TUXAN_ERR_NAME",
               "a resource or alias name is empty or longer than 8 characters, or one resource name "
               "is given two different LAD numbers"},
};

} // namespace

ReturnCode describeCode(uint16_t value)
{
    for (const ReturnCode &code : codeTable) {
        if (code.value == value)
            return code;
    }
    return {value, "UNKNOWN", "a code this tool does not know"};
}

std::string codeHex(uint16_t value)
{
    char text[8];
    platform_snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}
