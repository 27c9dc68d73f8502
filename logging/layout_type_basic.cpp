// The "basic" layout: priority, category and message on one line.
#include "logging/inc/layout.h"

#include "platform/platform.h"

namespace {

char basicLine[1024]; // the type's one output buffer; valid until the next format

const char *orNull(const char *text) { return text ? text : "(null)"; }

const char *basicFormat(const log4c_layout *, const log4c_event *event)
{
    if (!event)
        return nullptr;
    int length = platform_snprintf(basicLine, sizeof basicLine, "%-8s %s - %s\n",
                                   log4c_priority_to_string(event->priority), orNull(event->category),
                                   orNull(event->message));
    return log4c_layout_whole_line(basicLine, sizeof basicLine, length);
}

} // namespace

const log4c_layout_type log4c_layout_type_basic = {"basic", basicFormat};
