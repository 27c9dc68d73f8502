// The trace facade: formats each message into its buffer and hands it to the
// logging library under the trace lock.
#include "trace/trace.h"

#include <stdarg.h>

#include "logging/inc/category.h"
#include "logging/inc/priority.h"
#include "platform/platform.h"

std::atomic<int> g_traceStarted{0};
CRITICAL_SECTION g_traceLock;
int g_traceLockCreated = 0;

namespace {

constexpr const char *kTraceCategory = "TUXAN";
constexpr size_t kMessageSize = 10000;

// Guarded by the trace lock; not on the stack, which on a host's small thread
// stack could not take it.
char g_message[kMessageSize];

enum class LineKind { Plain, Entry, Exit };

constexpr bool isTraceLevel(int level) { return level == LOG4C_PRIORITY_INFO || level == LOG4C_PRIORITY_DEBUG; }

// `level` is the caller's for entry and exit lines, the fixed one otherwise.
void writeLine(LineKind kind, int level, const char *format, va_list args)
{
    // The lock exists from the first start-up on; a message that would come
    // before it (a misuse) is dropped rather than entering an unmade lock.
    if (!g_traceLockCreated)
        return;
    // Tracing off writes nothing, lock or no lock: a load traces thousands of
    // lines, and taking the lock for each would cost more than the load. The
    // flag read under the lock below still decides when tracing is on.
    if (!traceEnabled())
        return;
    platform().EnterCriticalSection(&g_traceLock);
    if (g_traceStarted == 1) {
        const log4c_category *category = log4c_category_get(kTraceCategory);
        char *message = g_message;
        if (platform().vsnprintf(message, kMessageSize, format ? format : "", args) < 0)
            message[0] = '\0';
        message[kMessageSize - 1] = '\0';
        switch (kind) {
        case LineKind::Plain:
            log4c_category_log(category, level, message);
            break;
        case LineKind::Entry:
            if (level != LOG4C_PRIORITY_TRACE)
                log4c_category_log_entry(category, isTraceLevel(level) ? level : LOG4C_PRIORITY_ERROR, message);
            break;
        case LineKind::Exit:
            if (level != LOG4C_PRIORITY_TRACE)
                log4c_category_log_exit(category, isTraceLevel(level) ? level : LOG4C_PRIORITY_INFO, message);
            break;
        }
    }
    platform().LeaveCriticalSection(&g_traceLock);
}

} // namespace

void traceEntry(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(LineKind::Entry, level, format, args);
    va_end(args);
}

void traceExit(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(LineKind::Exit, level, format, args);
    va_end(args);
}

void traceInfo(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(LineKind::Plain, LOG4C_PRIORITY_INFO, format, args);
    va_end(args);
}

void traceDebug(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(LineKind::Plain, LOG4C_PRIORITY_DEBUG, format, args);
    va_end(args);
}

void traceWarning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(LineKind::Plain, LOG4C_PRIORITY_WARN, format, args);
    va_end(args);
}

void traceError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(LineKind::Plain, LOG4C_PRIORITY_ERROR, format, args);
    va_end(args);
}
