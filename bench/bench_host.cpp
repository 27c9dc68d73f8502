// bench_host: times exported calls inside the process that loaded the
// library, so that start-up is not counted. Built for both builds; under Wine
// the win64 library's profile reads are answered by Wine's own functions.
//
//   bench_host <library> <ALLUSERSPROFILE> <seconds> <call>...
//
// Calls: LitTableResources, LitNombreResources, LitConfigSection. For each,
// after one call that warms the caches, it runs the call for about the given
// time and prints "<call> <code> <calls> <ns per call>". Exit status: 0 when
// every call returned 0, 1 when one did not, 2 when the library or an export
// could not be had.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "config/tuxanw64_exports.h"
#include "platform/host/environment.h"
#include "platform/host/libraries.h"

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: bench_host <library> <ALLUSERSPROFILE> <seconds> <call>...\n");
        return 2;
    }
    const double seconds = atof(argv[3]);
    if (platform_set_variable("ALLUSERSPROFILE", argv[2]) != 0) {
        fprintf(stderr, "cannot set ALLUSERSPROFILE\n");
        return 2;
    }
    void *library = platform_library_open(argv[1]);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], platform_library_error().c_str());
        return 2;
    }
    TuxanExports dll{};
    if (tuxan_bind_exports(
            dll, [library](const char *name) { return platform_library_symbol(library, name); },
            [&](const char *name) { fprintf(stderr, "the export %s is missing from %s\n", name, argv[1]); }) != 0)
        return 2;

    std::vector<unsigned char> buffer(TUXAN_RESOURCE_TABLE_BYTES);
    int status = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string name = argv[i];
        std::function<uint16_t()> call;
        if (name == "LitTableResources") {
            call = [&] {
                uint16_t size = TUXAN_RESOURCE_TABLE_BYTES;
                return dll.LitTableResources(buffer.data(), &size);
            };
        } else if (name == "LitNombreResources") {
            call = [&] {
                uint16_t records = 0;
                return dll.LitNombreResources(&records);
            };
        } else if (name == "LitConfigSection") {
            call = [&] {
                int32_t channels = 0, retries = 0, delay = 0;
                return dll.LitConfigSection(&channels, &retries, &delay);
            };
        } else {
            fprintf(stderr, "unknown call %s\n", name.c_str());
            return 2;
        }
        uint16_t code = call();
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto until = start + std::chrono::duration<double>(seconds);
        long calls = 0;
        auto now = start;
        do {
            code = call();
            ++calls;
            now = Clock::now();
        } while (now < until);
        const double ns = std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(calls);
        printf("%s 0x%04x %ld %.1f\n", name.c_str(), code, calls, ns);
        fflush(stdout);
        if (code != 0)
            status = 1;
    }
    platform_library_close(library);
    return status;
}
