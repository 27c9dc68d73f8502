// late_host: loads the product library while no logging configuration exists,
// makes a call, puts the configuration in place, and makes a second call.
//
//   late_host <library path> <configuration source> <configuration destination>
//
// Prints one line per call, "LitNombreResources code=0x<4 hex digits>".
// Exit status: 0 when both calls ran, 2 when the library or its export cannot
// be had, 3 for bad arguments or a configuration that cannot be copied.
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <system_error>

#include "config/tuxanw64.h"
#include "platform/dynlib.h"

namespace {

void call(decltype(&::LitNombreResources) litNombreResources)
{
    uint16_t count = 0;
    printf("LitNombreResources code=0x%04x\n", static_cast<unsigned>(litNombreResources(&count)));
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: late_host <library> <configuration source> <configuration destination>\n");
        return 3;
    }
    void *library = platform_library_open(argv[1]);
    if (!library)
        return 2;
    auto litNombreResources =
        reinterpret_cast<decltype(&::LitNombreResources)>(platform_library_symbol(library, "LitNombreResources"));
    if (!litNombreResources)
        return 2;
    call(litNombreResources);
    std::error_code failed;
    std::filesystem::copy_file(argv[2], argv[3], std::filesystem::copy_options::overwrite_existing, failed);
    if (failed)
        return 3;
    call(litNombreResources);
    platform_library_close(library);
    return 0;
}
