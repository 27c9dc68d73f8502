/* Compiled as C89 and as C++98 by the build: the public header needs no newer
 * language (its layout checks fall back to a form these accept). */
#include <tuxanw64.h>

const char *header_check_version(char *digits);

const char *header_check_version(char *digits)
{
    ResourceRecord resource;
    CompactResourceRecord compact;
    ProtocolRecord protocol;
    uint16_t size = (uint16_t)(sizeof resource + sizeof compact + sizeof protocol);
    (void)size;
    return Bri_LireVersion(digits) == TUXAN_OK ? TUXANW64_VERSION_STRING : "";
}
