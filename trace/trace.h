// The trace facade: printf-style message functions at fixed trace levels,
// written on the category "TUXAN" under one process-wide lock.
//
// Every function returns nothing and never fails towards its caller. Until
// the trace start-up has switched tracing on (started flag 1), and whenever
// that start failed, they write nothing. A message is cut to 9999 characters
// and handed to the logging library as literal text.
#pragma once

#include <atomic>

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

// Written by the trace start-up only, without the lock. Tracing is on while
// g_traceStarted is 1; it is atomic because traceEnabled() reads it without
// the lock on any thread. g_traceLock exists once g_traceLockCreated is 1 and
// is never deleted.
extern std::atomic<int> g_traceStarted;
extern CRITICAL_SECTION g_traceLock;
extern int g_traceLockCreated;

// Whether a message function would write at all right now. Callers that
// trace many lines test it first, so that with tracing off they neither
// build a line's arguments nor make the call; the message functions decide
// again under the lock, so a false "on" costs a call and nothing else.
inline bool traceEnabled() { return g_traceStarted.load(std::memory_order_relaxed) == 1; }

// Whether a line at `priority` could be written right now: false when tracing
// is off, or when the category "TUXAN" filtered that priority out at the last
// line and neither a configuration load nor a change of priority has come
// since. Like traceEnabled, for callers that trace many lines; a true answer
// may still write nothing.
bool traceWouldWrite(int priority);
