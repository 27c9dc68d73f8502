// Return codes: the names of config/tuxanw64.h and their plain meaning.
#include "tools/codes.h"

#include <string>
#include <vector>

#include "config/initbri.h"
#include "config/tuxanw64.h"
#include "platform/platform.h"
#include "tools/messages.h"

namespace {

// Gives say() its numbers as text, the form its arguments take.
std::string number(int32_t value) { return std::to_string(value); }

// The meanings name the values the loader's checks accept; one range is told for NbPAD and NbLAD.
static_assert(brelo::kPadCount.lowest == brelo::kLadCount.lowest && brelo::kPadCount.highest == brelo::kLadCount.highest);

// Both lists are built on the first call and kept for the rest of the run, so a language chosen
// later does not change them. `meanings` must come before the table and stay static: the table
// holds views into its strings, not copies.
const std::vector<ReturnCode> &codeTable()
{
    using namespace brelo;
    // In the language in force, chosen before the first code is told.
    static const std::vector<std::string> meanings = {
        say("a table dimension is out of range: NbCanaux above {1} or negative, NbPAD or NbLAD missing or "
            "outside {2} to {3}, or NbAlias outside {4} to {5}",
            {number(kChannelCount.highest), number(kPadCount.lowest), number(kPadCount.highest),
             number(kAliasCount.lowest), number(kAliasCount.highest)}),
        say("a channel section has no Protocole key (or it is {1})", {number(kAbsentKey)}),
        say("a channel's Index is missing or empty, or its Tcanal is missing or 0 (Tcanal keeps its low 8 bits: "
            "{1} counts as 0)",
            {number(kChannelType.highest + 1)}),
        say("the section CONFIG has no NbCanaux, or it is 0 or {1}", {number(kAbsentKey)}),
        say("a PAD number is missing or outside {1} to {2}", {number(kPadNumber.lowest), number(kPadNumber.highest)}),
        say("a LAD number is missing or outside {1} to {2}", {number(kLadNumber.lowest), number(kLadNumber.highest)}),
        say("a resource or alias name is empty or longer than {1} characters, or one resource name is given two "
            "different LAD numbers",
            {number(kResourceName.highest)}),
    };
    // The texts with numbers in them are taken from `meanings` by position, 0 to 6. Inserting or
    // moving one there shifts the others, and the indices here must follow. The other texts have
    // no values to fill in.
    static const std::vector<ReturnCode> table = {
        ReturnCode{TUXAN_OK, "TUXAN_OK", tr("success: the configuration loads")},
        ReturnCode{TUXAN_ERR_ALLOC, "TUXAN_ERR_ALLOC",
                   tr("the library ran out of memory while checking that brelo.ini exists")},
        ReturnCode{ERR_BAD_SIZE, "ERR_BAD_SIZE", tr("the caller declared a buffer larger than the table can ever be")},
        ReturnCode{G_ERRPARAM, "G_ERRPARAM", tr("the caller passed a null pointer where one is required")},
        ReturnCode{TUXAN_ERR_NO_FILE, "TUXAN_ERR_NO_FILE", tr("brelo.ini cannot be opened where the library looks for it")},
        ReturnCode{TUXAN_ERR_TABLE_SIZE, "TUXAN_ERR_TABLE_SIZE", meanings[0]},
        ReturnCode{TUXAN_ERR_NO_PROTOCOL, "TUXAN_ERR_NO_PROTOCOL", meanings[1]},
        ReturnCode{TUXAN_ERR_NO_LIBRARY, "TUXAN_ERR_NO_LIBRARY",
                   tr("the section Protocole<n> of a protocol a channel uses is missing, or has no NomLib, "
                      "or an empty one")},
        ReturnCode{TUXAN_ERR_INDEX_OR_TYPE, "TUXAN_ERR_INDEX_OR_TYPE", meanings[2]},
        ReturnCode{TUXAN_ERR_NO_CHANNEL_COUNT, "TUXAN_ERR_NO_CHANNEL_COUNT", meanings[3]},
        ReturnCode{TUXAN_ERR_PAD, "TUXAN_ERR_PAD", meanings[4]},
        ReturnCode{TUXAN_ERR_LAD, "TUXAN_ERR_LAD", meanings[5]},
        ReturnCode{TUXAN_ERR_NAME, "TUXAN_ERR_NAME", meanings[6]},
    };
    return table;
}

} // namespace

// The entry is returned by value, but its name and meaning are views.
ReturnCode describeCode(uint16_t value)
{
    // A plain scan is enough for so short a table; the order of the entries matters only if two
    // shared a value.
    for (const ReturnCode &code : codeTable()) {
        if (code.value == value)
            return code;
    }
    // The value asked for is kept in the answer, so the caller can still print the code that was
    // not recognised.
    return {value, "UNKNOWN", tr("a code this tool does not know")};
}

std::string codeHex(uint16_t value)
{
    // "0x", four digits and the terminator take 7 bytes, and a 16-bit value never needs more than
    // four digits.
    char text[8];
    // %X expects an unsigned int, while a uint16_t would be promoted to int. The zeros pad small
    // codes: 17 gives "0x0011", 32785 gives "0x8011".
    platform_snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}
