// Categories: named, dotted, in a tree under "root"; each with a priority
// threshold, an additivity flag and one appender. And the logging event.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "logging/inc/priority.h"
#include "platform/win32.h"

struct log4c_appender;

struct log4c_category {
    char *name;               // owned; the dotted name
    int priority;             // threshold; LOG4C_PRIORITY_NOTSET when created
    int additive;             // 0 or 1; 1 when created
    log4c_category *parent;   // borrowed; null for "root"
    log4c_appender *appender; // borrowed; null when created
};

struct log4c_location {
    const char *file;
    int line;
    const char *function;
    void *data;
};

struct log4c_buffer {
    uint64_t size;
    uint64_t max_size;
    char *data;
};

struct log4c_event {
    const char *category; // borrowed: the category's name
    int priority;
    const char *message;
    const char *rendered; // set by the appender cycle
    log4c_buffer buffer;
    uint64_t timestamp; // FILETIME units: 100 ns since 1601-01-01 UTC
    const log4c_location *location;
};

// The category of that name, created with its ancestors when missing; null for
// a null name, for a name of more than 259 characters (with an sd_error
// diagnostic) or when memory runs out.
log4c_category *log4c_category_get(const char *name);

// Changes at every load of a configuration, every change of a category's
// priority and every release of the categories: whoever keeps a category
// pointer or a priority across calls looks it up again when it sees a new
// value. Starts at 0.
extern unsigned log4c_category_generation;

// A new category record (the category factory's `new`); null for a null name.
log4c_category *log4c_category_new(const char *name);

// Releases the category's name and record (the category factory's `delete`).
void log4c_category_delete(log4c_category *category);

// Writes "{ name:'%s' priority:%s additive:%d appender:'%s' parent:'%s' }";
// nothing for a null category.
void log4c_category_print(const log4c_category *category, FILE *stream);

// Each returns the previous value; for a null category: 600, -1, null, and no change.
int log4c_category_set_priority(log4c_category *category, int priority);
int log4c_category_set_additivity(log4c_category *category, int additive);
log4c_appender *log4c_category_set_appender(log4c_category *category, log4c_appender *appender);

// The first priority other than NOTSET up the parent chain (900 when none);
// 600 for a null category.
int log4c_category_chained_priority(const log4c_category *category);

// Formats `message` (literal text) into an event and hands it to the nearest
// appender reached through additive categories.
void log4c_category_dispatch(const log4c_category *category, const log4c_location *location, int priority,
                             const char *message);

// Log `message` (literal text, never a format) at `priority`: plain, entry
// and exit lines. When the priority passes they set indent_mark (plain, entry, exit)
// and dispatch.
void log4c_category_log(const log4c_category *category, int priority, const char *message);
void log4c_category_log_entry(const log4c_category *category, int priority, const char *message);
void log4c_category_log_exit(const log4c_category *category, int priority, const char *message);
