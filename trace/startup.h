// Trace start-up and stop, and the Windows version classifier.
#pragma once

// Starts tracing when the logging library is not running yet: creates the
// trace lock once, starts the logging library on the trace configuration
// directory, and on success creates the per-user data directory.
void traceStartup(void);

// Shuts the logging library down when tracing was started; returns its
// result, or 0.
int traceStop(void);

// The Windows version codes, by release.
enum WindowsVersionCode : int {
    kWindowsUnknown = -1,
    kWindowsNt351 = 0,
    kWindowsNt4 = 1,
    kWindows95 = 2,
    kWindows98 = 3,
    kWindowsMe = 4,
    kWindows2000 = 5,
    kWindowsXp = 6,
    kWindowsServer2003 = 7,
    kWindowsVista = 8,
    kWindows7 = 9,
    kWindowsServer2008 = 10,
    kWindowsServer2008R2 = 11,
    kWindowsOther9x = 12,
    kWindowsOtherEarlyNt = 13,
    kWindows8 = 14,
    kWindowsServer2012 = 15,
    kWindowsLaterNt = 16,
};

// The Windows version code of the running system; kWindowsUnknown when the
// version cannot be read or matches no release.
int windowsVersionCode(void);
