// The "dated" layout of the trace files: identifiers, local date and time to
// the millisecond, priority, category, call-depth indentation, message, and
// the entry/exit mark.
#include "logging/inc/layout.h"

#include <stdint.h>
#include <string.h>

#include "logging/inc/indent.h"
#include "platform/platform.h"
#include "support/helpers.h"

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

const char *datedFormat(const log4c_layout *, const log4c_event *event)
{
    if (!event)
        return nullptr;

    FILETIME stamp = {static_cast<DWORD>(event->timestamp & 0xFFFFFFFFu), static_cast<DWORD>(event->timestamp >> 32)};
    SYSTEMTIME eventTime = {};
    long millisecond = platform().FileTimeToSystemTime(&stamp, &eventTime) ? eventTime.wMilliseconds : 0;

    // The date and time to the second are the moment of formatting, local.
    // When the clock cannot be converted the fields read as zeros: the event
    // is still written with its own message rather than dropped or replaced.
    time_t now = platform().time(nullptr);
    struct tm local = {};
    if (!platform().localtime(&now, &local)) {
        local = {};
        local.tm_year = -1900;
        local.tm_mon = -1;
    }

    char *indent = indentation();
    int length = platform_snprintf(datedLine, sizeof datedLine, "[%X:%X] %02d/%02d/%04d %02d:%02d:%02d.%03ld %-8s %-10s %s%s%s\n",
                      static_cast<unsigned>(platform().GetCurrentProcessId()),
                      static_cast<unsigned>(platform().GetCurrentThreadId()), local.tm_mday, local.tm_mon + 1,
                      local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, millisecond,
                      log4c_priority_to_string(event->priority), orNull(event->category), indent ? indent : "",
                      orNull(event->message), markText());
    platform().free(indent);
    return log4c_layout_whole_line(datedLine, sizeof datedLine, length);
}

} // namespace

const log4c_layout_type log4c_layout_type_dated = {"dated", datedFormat};
