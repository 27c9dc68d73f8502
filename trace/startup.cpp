// Trace start-up and stop: switches the facade on by starting the logging
// library on the trace configuration directory, then makes sure the per-user
// data directory exists; and the Windows version classifier that chooses that
// directory's layout.
#include "trace/startup.h"

#include <stdint.h>
#include <string.h>

#include "logging/inc/init.h"
#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "support/helpers.h"
#include "support/locations.h"
#include "trace/trace.h"

namespace {

constexpr const char kLocalAppData[] = "%USERPROFILE%\\AppData\\Local\\";
constexpr const char kLocalSettings[] = "%USERPROFILE%\\Local Settings\\Application Data\\";
constexpr size_t kUserDirectorySize = 261;

constexpr int kAny = -1;

struct VersionRow {
    uint32_t majorLow, majorHigh; // the major version, compared unsigned
    int minor;
    int platformId;
    int productType;
    WindowsVersionCode code;
};

constexpr uint32_t kAnyMajor = UINT32_MAX;

// The first row that matches gives the code.
constexpr VersionRow kVersions[] = {
    {3, 3, 51, kAny, kAny, kWindowsNt351},
    {4, 4, 0, VER_PLATFORM_WIN32_NT, kAny, kWindowsNt4},
    {4, 4, 0, VER_PLATFORM_WIN32_WINDOWS, kAny, kWindows95},
    {4, 4, 10, VER_PLATFORM_WIN32_WINDOWS, kAny, kWindows98},
    {4, 4, 90, VER_PLATFORM_WIN32_WINDOWS, kAny, kWindowsMe},
    {0, kAnyMajor, kAny, VER_PLATFORM_WIN32_WINDOWS, kAny, kWindowsOther9x},
    {0, 4, kAny, VER_PLATFORM_WIN32_NT, kAny, kWindowsOtherEarlyNt},
    {5, 5, 0, VER_PLATFORM_WIN32_NT, kAny, kWindows2000},
    {5, 5, 1, VER_PLATFORM_WIN32_NT, kAny, kWindowsXp},
    {5, 5, 2, VER_PLATFORM_WIN32_NT, kAny, kWindowsServer2003},
    {6, 6, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, kWindowsVista},
    {6, 6, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, kWindows7},
    {6, 6, 2, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, kWindows8},
    {6, 6, 2, kAny, kAny, kWindowsServer2012},
    {6, 6, 1, kAny, kAny, kWindowsServer2008R2},
    {6, 6, 0, kAny, kAny, kWindowsServer2008},
    {0, kAnyMajor, kAny, VER_PLATFORM_WIN32_NT, kAny, kWindowsLaterNt},
};

constexpr bool matches(int wanted, uint32_t actual)
{
    return wanted == kAny || static_cast<uint32_t>(wanted) == actual;
}

// Codes whose per-user data lives under "AppData\Local".
bool usesAppDataLocal(int code)
{
    return code == kWindowsVista || code == kWindows7 || code == kWindowsServer2008 || code == kWindowsServer2008R2 ||
           code == kWindows8;
}

// Appends `text`; false, the directory unchanged, when it would not fit.
bool append(char (&directory)[kUserDirectorySize], const char *text)
{
    size_t used = strlen(directory);
    size_t added = strlen(text);
    if (used + added >= sizeof directory)
        return false;
    memcpy(directory + used, text, added + 1);
    return true;
}

void createUserDirectory()
{
    char directory[kUserDirectorySize] = {};
    const char *base = usesAppDataLocal(windowsVersionCode()) ? kLocalAppData : kLocalSettings;
    memcpy(directory, base, strlen(base) + 1);
    // Existing directories and refused creations are no error; nor is an
    // unexpanded profile, which would create the directories under the
    // current one.
    if (sd_expand_path(directory, sizeof directory) != 0 || !append(directory, kVendorFolder))
        return;
    platform().CreateDirectoryA(directory, nullptr);
    if (!append(directory, "\\") || !append(directory, kProductFolder))
        return;
    platform().CreateDirectoryA(directory, nullptr);
}

} // namespace

void traceStartup(void)
{
    if (log4c_is_initialized())
        return;
    g_traceStarted = 1;
    if (!g_traceLockCreated) {
        platform().InitializeCriticalSection(&g_traceLock);
        g_traceLockCreated = 1;
    }
    if (log4c_init(kTraceDirectory, "ERROR", log4c_trace_category) == 0)
        createUserDirectory();
    else
        g_traceStarted = 0;
}

int traceStop(void)
{
    if (g_traceStarted == 1)
        return log4c_fini();
    return 0;
}

int windowsVersionCode(void)
{
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!platform().GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info))) {
        // Older systems know only the plain record; the product type stays 0.
        info = {};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!platform().GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info)))
            return kWindowsUnknown;
    }
    for (const VersionRow &row : kVersions) {
        if (info.dwMajorVersion >= row.majorLow && info.dwMajorVersion <= row.majorHigh &&
            matches(row.minor, info.dwMinorVersion) && matches(row.platformId, info.dwPlatformId) &&
            matches(row.productType, info.wProductType))
            return row.code;
    }
    return kWindowsUnknown;
}
