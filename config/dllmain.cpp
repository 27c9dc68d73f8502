// The module entry point, and the location of brelo.ini worked out once at
// attach.
#include "config/location.h"
#include "config/tables.h"
#include "logging/inc/init.h"
#include "platform/platform.h"
#include "trace/startup.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        traceStartup();
        locateConfigFile(g_config.configPath, sizeof g_config.configPath);
        break;
    case DLL_PROCESS_DETACH:
        if (log4c_is_initialized())
            traceStop();
        // Unloaded while the process goes on (no reserved pointer): what the
        // logging library still holds (type registries, objects of a failed
        // start-up or of nocleanup) would otherwise be lost at every unload.
        if (!reserved)
            log4c_unload();
        break;
    default:
        break;
    }
    return TRUE;
}
