// The "stream" appender of the trace files: every event measures the file,
// has it rotated (rotation.h) once it has grown past `filesize`, appends one
// line unbuffered and closes the file again. It also keeps the call depth of
// its file for the dated layout.
#include "logging/inc/appender.h"

#include <string.h>

#include "logging/inc/config.h"
#include "logging/inc/indent.h"
#include "logging/rotation.h"
#include "platform/platform.h"
#include "support/locations.h"
#include "support/helpers.h"

namespace {

constexpr size_t kPathSize = 260;
// The first depth-table entry named exactly `name`; null when none. An empty
// name is a name like any other: it has the first unused entry, whose name
// is empty too.
log4c_indent_entry *depthEntry(const char *name)
{
    if (!indent_table || !name)
        return nullptr;
    for (int index = 0; index < indent_table_count; ++index) {
        log4c_indent_entry &entry = indent_table[index];
        if (strncmp(entry.name, name, sizeof entry.name) == 0 && strlen(name) < sizeof entry.name)
            return &entry;
    }
    return nullptr;
}

// An unbuffered stream appending to `path`, or null.
FILE *openUnbuffered(const char *path)
{
    FILE *stream = platform().fopenAppend(path);
    if (stream)
        platform().setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// The file opened for appending, rotated first when it has grown past
// `filesize`. It is measured through the stream that appends to it, which
// proves it a regular file of its own anyway, so that a line opens its file
// once; only a rotation closes it and opens it again.
FILE *openRotated(const char *path)
{
    FILE *stream = openUnbuffered(path);
    if (!stream || !rotationDue(path, stream))
        return stream;
    platform().fclose(stream);
    rotateDue(path);
    return openUnbuffered(path);
}

int streamOpen(log4c_appender *appender)
{
    if (!appender)
        return -1;
    FILE *stream = nullptr;
    if (log4c_indent_entry *entry = depthEntry(appender->name))
        indent_depth = entry->depth;

    // A name that does not fit, or whose reference would leave a path under
    // the current directory, is no file to open: its lines go to standard error.
    char path[kPathSize];
    if (expandConfiguredPath(appender->name, path, sizeof path) == PathExpansion::kExpanded)
        stream = openRotated(path);
    if (!stream) {
        stream = platform().standardError();
        platform().setvbuf(stream, nullptr, _IONBF, 0);
    }
    appender->udata = stream;
    return 0;
}

int streamAppend(log4c_appender *appender, const log4c_event *event)
{
    if (!appender || !event)
        return -1;
    if (log4c_indent_entry *entry = depthEntry(appender->name)) {
        if (indent_mark == LOG4C_MARK_ENTRY)
            ++entry->depth;
        else if (indent_mark == LOG4C_MARK_EXIT)
            --entry->depth;
    }
    auto *stream = static_cast<FILE *>(appender->udata);
    if (!stream || !event->rendered)
        return -1;
    return platform().writeText(stream, event->rendered);
}

int streamClose(log4c_appender *appender)
{
    if (!appender)
        return -1;
    auto *stream = static_cast<FILE *>(appender->udata);
    if (!stream)
        return 0;
    // The stream is not used again whatever the close says.
    appender->udata = nullptr;
    // A file's stream is flushed by its close.
    if (stream == platform().standardError() || stream == platform().standardOutput()) {
        platform().fflush(stream);
        return 0;
    }
    return platform().fclose(stream) == 0 ? 0 : -1;
}

} // namespace

const log4c_appender_type log4c_appender_type_stream = {"stream", streamOpen, streamAppend, streamClose};
