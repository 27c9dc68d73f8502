// The trace facade: printf-style message functions at fixed trace levels,
// written on the category "TUXAN" under one process-wide lock.
//
// Every function returns nothing and never fails towards its caller. Until
// the trace start-up has switched tracing on (started flag 1), and whenever
// that start failed, they write nothing. A message is cut to 9999 characters
// and handed to the logging library as literal text.
#pragma once

#include "platform/win32.h"

// Entry line: at `level` when it is 600 (INFO) or 700 (DEBUG), nothing at 800
// (TRACE), at ERROR (300) for any other value.
void traceEntry(int level, const char *format, ...) TUXAN_PRINTF(2, 3);
// Exit line: at `level` when it is 600 or 700, nothing at 800, at INFO for
// any other value.
void traceExit(int level, const char *format, ...) TUXAN_PRINTF(2, 3);
// Plain lines at INFO, DEBUG, WARN and ERROR.
void traceInfo(const char *format, ...) TUXAN_PRINTF(1, 2);
void traceDebug(const char *format, ...) TUXAN_PRINTF(1, 2);
void traceWarning(const char *format, ...) TUXAN_PRINTF(1, 2);
void traceError(const char *format, ...) TUXAN_PRINTF(1, 2);

// Written by the trace start-up only. Tracing is on while g_traceStarted is 1;
// g_traceLock exists once g_traceLockCreated is 1 and is never deleted.
extern int g_traceStarted;
extern CRITICAL_SECTION g_traceLock;
extern int g_traceLockCreated;
