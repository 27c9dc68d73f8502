// Trace start-up and stop, and the Windows version classifier.
#pragma once

// Starts tracing when the logging library is not running yet: creates the
// trace lock once, starts the logging library on the trace configuration
// directory, and on success creates the per-user data directory.
void traceStartup(void);

// Shuts the logging library down when tracing was started; returns its
// result, or 0.
int traceStop(void);

// The Windows version code, -1 to 16.
int windowsVersionCode(void);
