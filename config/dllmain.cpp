// The module entry point, and the location of brelo.ini worked out once at
// attach.
#include "config/calllock.h"
#include "config/tables.h"
#include "logging/inc/init.h"
#include "platform/platform.h"
#include "support/locations.h"
#include "trace/startup.h"

namespace {

void attach() noexcept
{
    createCallLock();
    traceStartup();
    locateConfigFile(g_config.configPath, sizeof g_config.configPath);
}

void detach(bool processEnds) noexcept
{
    if (log4c_is_initialized())
        traceStop();
    // Unloaded while the process goes on (no reserved pointer): what the
    // logging library still holds (type registries, objects of a failed
    // start-up or of nocleanup) would otherwise be lost at every unload.
    if (!processEnds)
        log4c_unload();
}

} // namespace

// Declared by the system's headers without noexcept; the
// work it does is noexcept, so nothing can unwind into the loader.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        attach();
        break;
    case DLL_PROCESS_DETACH:
        detach(reserved != nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}
