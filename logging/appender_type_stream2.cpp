// The "stream2" appender: every event creates its file afresh ("w+"), so the
// file holds the last line written.
#include "logging/inc/appender.h"

#include "platform/platform.h"
#include "support/helpers.h"

namespace {

enum : uint32_t { kOpenedHere = 0x1 }; // the appender opened the stream and must close it

struct Stream2Record {
    FILE *stream;
    uint32_t state;
    Stream2Record *nextLive; // the registry of records handed out and not yet freed
};

// An appender's udata is ours only when it is one of these records; any other
// pointer (the pre-made "stderr" and "stdout" appenders carry a standard
// stream) is never read as one.
Stream2Record *liveRecords = nullptr;

Stream2Record *ownRecord(const log4c_appender *appender)
{
    for (Stream2Record *record = liveRecords; record; record = record->nextLive)
        if (record == appender->udata)
            return record;
    return nullptr;
}

void releaseRecord(Stream2Record *record)
{
    for (Stream2Record **link = &liveRecords; *link; link = &(*link)->nextLive) {
        if (*link == record) {
            *link = record->nextLive;
            break;
        }
    }
    platform().free(record);
}

int stream2Open(log4c_appender *appender)
{
    if (!appender)
        return -1;
    Stream2Record *record = ownRecord(appender);
    if (!record) {
        // No record, or a foreign udata: the appender gets a record of its
        // own; the foreign pointer is borrowed and is left alone.
        record = static_cast<Stream2Record *>(sd_alloc_zeroed(1, sizeof(Stream2Record)));
        if (!record)
            return -1;
        record->nextLive = liveRecords;
        liveRecords = record;
        appender->udata = record;
    }
    if (!record->stream) {
        FILE *stream = appender->name ? platform().fopen(appender->name, "w+") : nullptr;
        if (stream) {
            record->state |= kOpenedHere;
        } else {
            stream = platform().standardError();
        }
        record->stream = stream;
    }
    return 0;
}

int stream2Append(log4c_appender *appender, const log4c_event *event)
{
    if (!appender || !event)
        return -1;
    Stream2Record *record = ownRecord(appender);
    if (!record || !record->stream || !event->rendered)
        return -1;
    return platform().writeText(record->stream, event->rendered);
}

int stream2Close(log4c_appender *appender)
{
    if (!appender)
        return -1;
    Stream2Record *record = ownRecord(appender);
    if (!record)
        return -1;
    int result = 0;
    if ((record->state & kOpenedHere) && record->stream)
        result = platform().fclose(record->stream) == 0 ? 0 : -1;
    releaseRecord(record);
    appender->udata = nullptr;
    return result;
}

} // namespace

const log4c_appender_type log4c_appender_type_stream2 = {"stream2", stream2Open, stream2Append, stream2Close};
