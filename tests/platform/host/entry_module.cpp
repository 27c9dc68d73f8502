// A shared library with a DllMain, for the load-time entry test: it appends
// each process attach (1) and detach (0) to the file named by TUXAN_ENTRY_LOG.
#include <stdlib.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    const char *path = getenv("TUXAN_ENTRY_LOG");
    if (path && (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH)) {
        if (FILE *log = platform().fopen(path, "ab")) {
            platform_fprintf(log, "%d\n", static_cast<int>(reason));
            platform().fclose(log);
        }
    }
    return TRUE;
}
