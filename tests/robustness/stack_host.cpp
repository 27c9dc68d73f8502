// stack_host: loads the product library, calls every export and unloads it,
// all on a thread whose stack is 64 KB with a guard page below it, as the
// small thread stacks of server hosts are.
//
//   stack_host <library path>
//
// Prints one "<export> code=0x<4 hex>" line per call, then "below intact" or
// "below changed" for the memory under the guard page. Exit status: 0 after
// the run, 2 when the library, an export or the thread is missing. A frame
// that reaches the guard page ends the process.
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "config/tuxanw64.h"
#include "platform/dynlib.h"
#include "platform/process.h"

namespace {

constexpr size_t kStackSize = 64 * 1024;

struct Run {
    const char *libraryPath = nullptr;
    std::vector<std::string> lines; // on the heap: the small stack is the library's
    bool loaded = false;
};

template <typename Function> Function symbol(void *library, const char *name)
{
    return reinterpret_cast<Function>(platform_library_symbol(library, name));
}

void note(Run &run, const char *name, uint16_t code)
{
    char text[64];
    snprintf(text, sizeof text, "%s code=0x%04x", name, code);
    run.lines.emplace_back(text);
}

void callEverything(void *argument)
{
    Run &run = *static_cast<Run *>(argument);
    void *library = platform_library_open(run.libraryPath);
    if (!library)
        return;
    run.loaded = true;
    // Every buffer on the heap, at the largest size a caller may declare.
    auto records = std::make_unique<ResourceRecord[]>(255);
    auto protocols = std::make_unique<ProtocolRecord[]>(10);
    auto compact = std::make_unique<CompactResourceRecord[]>(255);
    auto text = std::make_unique<char[]>(512);
    uint16_t count = 0, size = 0;
    int32_t channels = 0, retries = 0, delay = 0;
    for (int round = 0; round < 2; ++round) {
        note(run, "LitNombreResources", symbol<decltype(&LitNombreResources)>(library, "LitNombreResources")(&count));
        size = 26010;
        note(run, "LitTableResources",
             symbol<decltype(&LitTableResources)>(library, "LitTableResources")(records.get(), &size));
        note(run, "LitCheminExe", symbol<decltype(&LitCheminExe)>(library, "LitCheminExe")(text.get()));
        note(run, "LitNombreProtocoles",
             symbol<decltype(&LitNombreProtocoles)>(library, "LitNombreProtocoles")(&count));
        size = 2620;
        note(run, "LitTableProtocoles",
             symbol<decltype(&LitTableProtocoles)>(library, "LitTableProtocoles")(protocols.get(), &size));
        note(run, "Bri_LireVersion", symbol<decltype(&Bri_LireVersion)>(library, "Bri_LireVersion")(text.get()));
        note(run, "DonneNombreRessources",
             symbol<decltype(&DonneNombreRessources)>(library, "DonneNombreRessources")(&count));
        count = 255;
        note(run, "DonneTableRessources",
             symbol<decltype(&DonneTableRessources)>(library, "DonneTableRessources")(compact.get(), &count));
        note(run, "LitConfigSection",
             symbol<decltype(&LitConfigSection)>(library, "LitConfigSection")(&channels, &retries, &delay));
    }
    platform_library_close(library);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: stack_host <library>\n");
        return 2;
    }
    Run run;
    run.libraryPath = argv[1];
    bool belowIntact = false;
    if (platform_run_on_small_stack(kStackSize, callEverything, &run, belowIntact) != 0 || !run.loaded) {
        printf("cannot run the library on a small stack\n");
        return 2;
    }
    for (const std::string &line : run.lines)
        printf("%s\n", line.c_str());
    printf("%s\n", belowIntact ? "below intact" : "below changed");
    return 0;
}
