/* A program of Microsoft's toolchain without its C run-time: built by clang for
 * the MSVC target, linked by lld-link against TUXANW64.lib. Its exit status is
 * the channel count that LitConfigSection reads, or 100 and up for a fault. */
#include <tuxanw64.h>

int mainCRTStartup(void);

int mainCRTStartup(void)
{
    char version[4];
    int32_t channels = 0;
    int32_t retries = 0;
    int32_t delay = 0;
    Bri_LireVersion(version); /* the version comes whatever the load gives */
    if (version[0] != TUXANW64_VERSION_STRING[0] || version[1] != TUXANW64_VERSION_STRING[1] ||
        version[2] != TUXANW64_VERSION_STRING[3] || version[3] != TUXANW64_VERSION_STRING[4])
        return 100;
    if (LitConfigSection(&channels, &retries, &delay) != TUXAN_OK)
        return 101;
    return (int)channels;
}
