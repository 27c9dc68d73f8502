// The trace facade: formats each message into its buffer and hands it to the
// logging library under the trace lock.
#include "trace/trace.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "logging/inc/category.h"
#include "logging/inc/priority.h"
#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "support/text_writer.h"
#include "support/trace_text.h"

std::atomic<int> g_traceStarted{0};
CRITICAL_SECTION g_traceLock;
int g_traceLockCreated = 0;

namespace {

constexpr const char *kTraceCategory = log4c_trace_category;
constexpr size_t kMessageSize = 10000;

// Guarded by the trace lock; not on the stack, which on a host's small thread
// stack could not take it.
char g_message[kMessageSize];
// The message with its control characters escaped, when it has any.
char g_escapedMessage[kMessageSize];

enum class LineKind { Plain, Entry, Exit };

constexpr bool isTraceLevel(int level) { return level == LOG4C_PRIORITY_INFO || level == LOG4C_PRIORITY_DEBUG; }

unsigned currentGeneration()
{
    return std::atomic_ref<unsigned>(log4c_category_generation).load(std::memory_order_relaxed);
}

// What the last line learnt under the lock: the category generation it saw
// (high half) and the chained priority of "TUXAN" then (low half), in one
// word so that a reader outside the lock never pairs one line's generation
// with another's priority.
std::atomic<uint64_t> g_keptThreshold{0};
std::atomic<bool> g_thresholdKnown{false};

uint64_t packThreshold(unsigned generation, int threshold)
{
    return static_cast<uint64_t>(generation) << 32 | static_cast<uint32_t>(threshold);
}

// The category "TUXAN", kept between lines and looked up again once the
// logging library has loaded, changed or released its categories; null while
// the look-up fails (the next line then tries again). Notes its chained
// priority for traceWouldWrite. Under the trace lock.
const log4c_category *traceCategory()
{
    static const log4c_category *kept = nullptr;
    static unsigned keptGeneration = 0;
    const unsigned generation = currentGeneration();
    if (!kept || keptGeneration != generation) {
        kept = log4c_category_get(kTraceCategory);
        keptGeneration = generation;
    }
    g_keptThreshold.store(packThreshold(generation, log4c_category_chained_priority(kept)), std::memory_order_relaxed);
    g_thresholdKnown.store(true, std::memory_order_relaxed);
    return kept;
}

// The level a line is logged at; LOG4C_PRIORITY_TRACE for an entry or exit
// line that is not written at all.
int lineLevel(LineKind kind, int level)
{
    switch (kind) {
    case LineKind::Entry:
        return level == LOG4C_PRIORITY_TRACE || isTraceLevel(level) ? level : LOG4C_PRIORITY_ERROR;
    case LineKind::Exit:
        return level == LOG4C_PRIORITY_TRACE || isTraceLevel(level) ? level : LOG4C_PRIORITY_INFO;
    case LineKind::Plain:
        break;
    }
    return level;
}

// The message of `format` formatted here when it uses only the conversions
// the traces use, without flags, width or precision: %s (of a text), %d, %i,
// %c, %hx and %%. The formatter's bytes, cut where it cuts (the first
// kMessageSize - 1 characters), without a pass of the C runtime's formatter,
// whose set-up outweighs such a message. False at any other conversion or a
// null text; the formatter then writes it all again.
bool formatPlainConversions(char *message, const char *format, va_list args)
{
    TextWriter out(message, kMessageSize);
    for (const char *at = format;;) {
        const char *percent = strchr(at, '%');
        if (!percent) {
            out.bytes(at, strlen(at));
            break;
        }
        out.bytes(at, static_cast<size_t>(percent - at));
        at = percent + 2;
        switch (percent[1]) {
        case 's': {
            const char *text = va_arg(args, const char *);
            if (!text)
                return false;
            out.bytes(text, strlen(text));
            break;
        }
        case 'd':
        case 'i':
            out.decimal(va_arg(args, int));
            break;
        case 'c':
            out.character(static_cast<char>(static_cast<unsigned char>(va_arg(args, int))));
            break;
        case 'h':
            if (percent[2] != 'x')
                return false;
            ++at;
            out.hex(static_cast<unsigned short>(va_arg(args, int)), false);
            break;
        case '%':
            out.character('%');
            break;
        default:
            return false;
        }
    }
    out.finish();
    return true;
}

// Formats the message and logs it at `level` on `category` as a line of `kind`.
// Under the trace lock, which guards the message buffer.
void logMessage(LineKind kind, const log4c_category *category, int level, const char *format, va_list args)
{
    char *message = g_message;
    if (!format)
        format = "";
    va_list direct;
    va_copy(direct, args);
    const bool written = formatPlainConversions(message, format, direct);
    va_end(direct);
    if (!written && platform().vsnprintf(message, kMessageSize, format, args) < 0)
        message[0] = '\0';
    message[kMessageSize - 1] = '\0';
    // The values traced are neutralised here, the one place every trace line
    // is formatted (the format texts themselves hold no control character):
    // see escapeTraceText for the form and why.
    if (traceTextNeedsEscape(message)) {
        escapeTraceText(message, g_escapedMessage, sizeof g_escapedMessage);
        message = g_escapedMessage;
    }
    switch (kind) {
    case LineKind::Plain:
        log4c_category_log(category, level, message);
        break;
    case LineKind::Entry:
        log4c_category_log_entry(category, level, message);
        break;
    case LineKind::Exit:
        log4c_category_log_exit(category, level, message);
        break;
    }
}

// `level` is the caller's for entry and exit lines, the fixed one otherwise.
void writeLine(LineKind kind, int level, const char *format, va_list args)
{
    // The lock exists from the first start-up on; a message that would come
    // before it (a misuse) is dropped rather than entering an unmade lock.
    if (!g_traceLockCreated)
        return;
    // A line that cannot be written (tracing off, or a priority the category
    // filters out) is dropped lock or no lock: a load traces thousands of
    // lines, and taking the lock for each would cost more than the load. The
    // flag and the priority read under the lock below still decide.
    const int priority = lineLevel(kind, level);
    if (!traceWouldWrite(priority))
        return;
    platform().EnterCriticalSection(&g_traceLock);
    if (g_traceStarted == 1 && priority != LOG4C_PRIORITY_TRACE) {
        const log4c_category *category = traceCategory();
        // A line the category's priority filters out is not even formatted:
        // the logging operation would drop it untouched, so the output is
        // the same.
        if (log4c_category_chained_priority(category) >= priority)
            logMessage(kind, category, priority, format, args);
    }
    platform().LeaveCriticalSection(&g_traceLock);
}

} // namespace

bool traceWouldWrite(int priority)
{
    if (!traceEnabled())
        return false;
    if (!g_thresholdKnown.load(std::memory_order_relaxed))
        return true;
    const uint64_t kept = g_keptThreshold.load(std::memory_order_relaxed);
    if (static_cast<unsigned>(kept >> 32) != currentGeneration())
        return true;
    return priority <= static_cast<int>(static_cast<uint32_t>(kept));
}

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
