// Layouts: named objects that turn a logging event into the text an appender
// writes. What a layout does is decided by its type.
#pragma once

#include <stdio.h>

#include "logging/inc/category.h"
#include "logging/inc/factory.h"

struct log4c_layout;

// A static, read-only record of operations shared by every layout of the type.
struct log4c_layout_type {
    const char *name;
    // The text for `event`, in storage of the type's own, valid until the next
    // format of the same type; null when there is none.
    const char *(*format)(const log4c_layout *layout, const log4c_event *event);
};

struct log4c_layout {
    char *name;                    // owned; the factory's key
    const log4c_layout_type *type; // borrowed; `basic` when created
    void *udata;                   // borrowed; null when created
};

// The built-in types: "basic" ("%-8s %s - %s\n") and "dated" (identifiers,
// local date and time, priority, category, indentation, message, mark).
extern const log4c_layout_type log4c_layout_type_basic;
extern const log4c_layout_type log4c_layout_type_dated;

// The layout called `name`, created when missing. The first call creates the
// factory and the layouts "dated" (type dated) and "basic" (type basic).
// Null for a null name or when memory runs out.
log4c_layout *log4c_layout_get(const char *name);

// A new layout record of type basic (the factory's `new`); null for a null
// name or when memory runs out.
log4c_layout *log4c_layout_new(const char *name);

// Releases the name and the record, not `udata`. Nothing for null.
void log4c_layout_delete(log4c_layout *layout);

// Writes "{ name:'%s' type:'%s' udata:%p }" ("(no set)" without a type);
// nothing for a null layout or stream.
void log4c_layout_print(const log4c_layout *layout, FILE *stream);

// The text of the type's format; null when the layout is null, has no type, or
// its type has no format.
const char *log4c_layout_format(const log4c_layout *layout, const log4c_event *event);

// The layout's name; null for a null layout.
const char *log4c_layout_get_name(const log4c_layout *layout);

// Sets the type and returns the previous one; null and no change for a null layout.
const log4c_layout_type *log4c_layout_set_type(log4c_layout *layout, const log4c_layout_type *type);

// The registered type called `name`; null when none or for a null name.
const log4c_layout_type *log4c_layout_type_get(const char *name);

// Registers `type` under its name; returns the type it replaces, or null.
// Null and no change for a null type (or when the registry cannot grow).
const log4c_layout_type *log4c_layout_type_set(const log4c_layout_type *type);

// Releases the type registry (it lives until the library is unloaded).
void log4c_layout_types_release(void);

// For the built-in layouts: `line` (`size` bytes), formatted with a final
// "\n" and the formatter's answer `length`. A line cut to its buffer keeps
// its line end in place of its last character, so that the next line is
// never glued to it. Returns `line`.
const char *log4c_layout_whole_line(char *line, size_t size, int length);
