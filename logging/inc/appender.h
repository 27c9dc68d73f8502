// Appenders: named objects that write rendered events somewhere. What an
// appender does is decided by its type; every event goes through the cycle
// open, format, append, close.
#pragma once

#include <stdio.h>

#include "logging/inc/category.h"
#include "logging/inc/factory.h"
#include "logging/inc/layout.h"

// A static, read-only record of operations shared by every appender of the
// type. open and close: 0 or -1; append: the type's own count or status.
struct log4c_appender_type {
    const char *name;
    int (*open)(log4c_appender *appender);
    int (*append)(log4c_appender *appender, const log4c_event *event);
    int (*close)(log4c_appender *appender);
};

struct log4c_appender {
    char *name;                      // owned; the factory's key (a file path for the stream types)
    log4c_layout *layout;            // borrowed; the layout "basic" when created
    const log4c_appender_type *type; // borrowed; `stream` when created
    int isopen;                      // successful opens not yet closed
    void *udata;                     // borrowed; the type's per-appender state
};

// The built-in types: "stream" (measured, rotated, appended, depth-tracking
// trace files) and "stream2" (the file holds the last line).
extern const log4c_appender_type log4c_appender_type_stream;
extern const log4c_appender_type log4c_appender_type_stream2;

// The appender called `name`, created when missing. The first call creates the
// factory and the appenders "stderr" (udata: the standard error stream) and
// "stdout" (udata: the standard output stream). Null for a null name or when
// memory runs out.
log4c_appender *log4c_appender_get(const char *name);

// A new appender of type stream with the layout "basic" (the factory's `new`);
// null for a null name or when memory runs out.
log4c_appender *log4c_appender_new(const char *name);

// Closes the appender when it is open, then releases the name and the record
// (not `udata`). Nothing but the diagnostics for null.
void log4c_appender_delete(log4c_appender *appender);

// Writes "{ name:'%s' type:'%s' layout:'%s' isopen:%d udata:%p}" ("(not set)"
// without a type, "(nil)" without a layout); nothing for a null appender or stream.
void log4c_appender_print(const log4c_appender *appender, FILE *stream);

// 0 when opened, already open, or the type has no open; -1 for a null
// appender or when the type's open fails (isopen unchanged).
int log4c_appender_open(log4c_appender *appender);

// The cycle: opens when closed, sets event->rendered to the layout's text (the
// message when the layout gives none), appends, closes. The result of the
// close; 0 without writing when the appender has no type or append; -1 for a
// null appender or a failed open.
int log4c_appender_append(log4c_appender *appender, log4c_event *event);

// 0 when closed, not open, or the type has no close; -1 for a null appender or
// when the type's close fails (the appender then counts as closed all the same).
int log4c_appender_close(log4c_appender *appender);

// The name; "(nil)" for a null appender.
const char *log4c_appender_get_name(const log4c_appender *appender);

// The udata; null for a null appender.
void *log4c_appender_get_udata(const log4c_appender *appender);

// Each sets the field and returns the previous value; null and no change for a
// null appender.
log4c_layout *log4c_appender_set_layout(log4c_appender *appender, log4c_layout *layout);
const log4c_appender_type *log4c_appender_set_type(log4c_appender *appender, const log4c_appender_type *type);
void *log4c_appender_set_udata(log4c_appender *appender, void *udata);

// The registered type called `name`; null when none or for a null name.
const log4c_appender_type *log4c_appender_type_get(const char *name);

// Registers `type` under its name; returns the type it replaces, or null.
// Null and no change for a null type (or when the registry cannot grow).
const log4c_appender_type *log4c_appender_type_set(const log4c_appender_type *type);

// Releases the type registry (it lives until the library is unloaded).
void log4c_appender_types_release(void);
