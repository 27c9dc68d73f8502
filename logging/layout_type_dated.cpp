// The "dated" layout of the trace files: identifiers, local date and time to
// the millisecond, priority, category, call-depth indentation, message, and
// the entry/exit mark.
#include "logging/inc/layout.h"

#include <stdint.h>
#include <string.h>

#include "logging/inc/indent.h"
#include "platform/platform.h"
#include "support/helpers.h"
#include "support/text_writer.h"

namespace {

char datedLine[10000]; // the type's one output buffer; valid until the next format

const char *orNull(const char *text) { return text ? text : "(null)"; }

// The unit repeated for the current depth (one level less on an exit line),
// in a cleared heap block of depth × (unit length + 1) bytes; null for no
// indentation or when the block cannot be had (the line is then written flush).
char *indentation()
{
    int depth = indent_depth;
    if (depth <= 0 || !indent_unit)
        return nullptr;
    size_t unitLength = strlen(indent_unit);
    size_t levels = static_cast<size_t>(indent_mark == LOG4C_MARK_EXIT ? depth - 1 : depth);
    char *text = static_cast<char *>(sd_alloc_zeroed(static_cast<size_t>(depth), unitLength + 1));
    if (!text)
        return nullptr;
    for (size_t level = 0; level < levels; ++level)
        memcpy(text + level * unitLength, indent_unit, unitLength);
    return text;
}

const char *markText()
{
    if (indent_mark == LOG4C_MARK_ENTRY)
        return log4c_entry_mark;
    if (indent_mark == LOG4C_MARK_EXIT)
        return log4c_exit_mark;
    return "";
}

constexpr uint64_t kTicksPerSecond = 10000000;             // FILETIME counts 100 ns
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull; // 1970-01-01 in FILETIME ticks

// The event's stamp as local calendar time and its millisecond: one instant,
// converted once, so that a line's date, time and milliseconds always agree
// and the lines of one thread never go back in time. (Reading the clock
// again at formatting would give the next second to an event stamped just
// before a boundary, and a clock that lags the stamp's by a tick the
// previous one.) False when the stamp cannot be converted to calendar time;
// `millisecond` is set whenever the stamp is a FILETIME.
bool stampTime(uint64_t stamp, struct tm &local, long &millisecond)
{
    if (stamp & 0x8000000000000000ull) // beyond what FILETIME describes
        return false;
    const int64_t sinceEpoch = static_cast<int64_t>(stamp) - static_cast<int64_t>(kUnixEpochTicks);
    const int64_t perSecond = static_cast<int64_t>(kTicksPerSecond);
    int64_t seconds = sinceEpoch / perSecond;
    int64_t ticks = sinceEpoch % perSecond;
    if (ticks < 0) { // before 1970: the second below, and the ticks into it
        --seconds;
        ticks += perSecond;
    }
    millisecond = static_cast<long>(ticks / 10000);
    const time_t when = static_cast<time_t>(seconds);
    return platform().localtime(&when, &local) != nullptr;
}

// The fields of one dated line.
struct DatedFields {
    unsigned processId, threadId;
    int day, month, year, hour, minute, second;
    long millisecond;
    const char *priority, *category, *indent, *message, *mark;
};

bool inRange(long value, long lowest, long highest) { return value >= lowest && value <= highest; }

// The line "[%X:%X] %02d/%02d/%04d %02d:%02d:%02d.%03ld %-8s %-10s %s%s%s\n"
// written here, without a pass of the formatter; its length, or -1 when
// a field lies outside the ranges written here or the line does not fit, for
// the formatter to write it (the same bytes, the same cut).
int writeDatedLine(const DatedFields &fields, char *line, size_t size)
{
    if (!inRange(fields.day, 0, 99) || !inRange(fields.month, 0, 99) || !inRange(fields.year, 0, 9999) ||
        !inRange(fields.hour, 0, 99) || !inRange(fields.minute, 0, 99) || !inRange(fields.second, 0, 99) ||
        !inRange(fields.millisecond, 0, 999))
        return -1;
    TextWriter out(line, size);
    out.bytes("[", 1);
    out.hex(fields.processId, true);
    out.bytes(":", 1);
    out.hex(fields.threadId, true);
    out.bytes("] ", 2);
    out.decimal(fields.day, 2);
    out.bytes("/", 1);
    out.decimal(fields.month, 2);
    out.bytes("/", 1);
    out.decimal(fields.year, 4);
    out.bytes(" ", 1);
    out.decimal(fields.hour, 2);
    out.bytes(":", 1);
    out.decimal(fields.minute, 2);
    out.bytes(":", 1);
    out.decimal(fields.second, 2);
    out.bytes(".", 1);
    out.decimal(fields.millisecond, 3);
    out.bytes(" ", 1);
    out.text(fields.priority, 8);
    out.bytes(" ", 1);
    out.text(fields.category, 10);
    out.bytes(" ", 1);
    out.text(fields.indent);
    out.text(fields.message);
    out.text(fields.mark);
    out.bytes("\n", 1);
    if (out.cut())
        return -1;
    out.finish();
    return static_cast<int>(out.used());
}

const char *datedFormat(const log4c_layout *, const log4c_event *event)
{
    if (!event)
        return nullptr;

    // When the stamp cannot be converted the fields read as zeros: the event
    // is still written with its own message rather than dropped or replaced.
    struct tm local = {};
    long millisecond = 0;
    if (!stampTime(event->timestamp, local, millisecond)) {
        local = {};
        local.tm_year = -1900;
        local.tm_mon = -1;
    }

    char *indent = indentation();
    const unsigned processId = static_cast<unsigned>(platform().GetCurrentProcessId());
    const unsigned threadId = static_cast<unsigned>(platform().GetCurrentThreadId());
    const DatedFields fields = {processId,       threadId,      local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                                local.tm_hour,   local.tm_min,  local.tm_sec,  millisecond,
                                log4c_priority_to_string(event->priority),   orNull(event->category),
                                indent ? indent : "", orNull(event->message), markText()};
    int length = writeDatedLine(fields, datedLine, sizeof datedLine);
    if (length < 0)
        length = platform_snprintf(datedLine, sizeof datedLine, "[%X:%X] %02d/%02d/%04d %02d:%02d:%02d.%03ld %-8s %-10s %s%s%s\n",
                                   fields.processId, fields.threadId, fields.day, fields.month, fields.year, fields.hour,
                                   fields.minute, fields.second, fields.millisecond, fields.priority, fields.category,
                                   fields.indent, fields.message, fields.mark);
    platform().free(indent);
    return log4c_layout_whole_line(datedLine, sizeof datedLine, length);
}

} // namespace

const log4c_layout_type log4c_layout_type_dated = {"dated", datedFormat};
