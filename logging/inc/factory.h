// sd_factory: a process-wide store of named objects of one kind, which makes
// an object with default settings the first time its name is asked for.
#pragma once

#include <stdio.h>

#include "support/hash.h"

// How a factory makes, releases and prints its instances. Every instance
// record begins with its `name` text, under which the factory keys it.
// (`new` and `delete` are C++ keywords, hence the suffixed slot names.)
struct sd_factory_ops {
    void *(*new_instance)(const char *name); // the instance, or null
    void (*delete_instance)(void *instance);
    void (*print_instance)(void *instance, FILE *stream);
};

struct sd_factory {
    char *name;                // owned; used in diagnostics
    const sd_factory_ops *ops; // static
    sd_hash *instances;        // 20 buckets, default operations; key = the instance's own name
};

// A new, empty factory; null when either argument is null or memory runs out.
sd_factory *sd_factory_new(const char *name, const sd_factory_ops *ops);

// The instance called `name`, made with `new_instance` and stored when
// missing. Null when the factory or the name is null, when the operations have
// no `new_instance`, when it gives null or when the instance cannot be stored.
void *sd_factory_get(sd_factory *factory, const char *name);

// Releases every instance (through `delete_instance` when given, in the
// table's iteration order), the table, the name and the factory. Nothing for null.
void sd_factory_delete(sd_factory *factory);

// The four factories of the logging library, null until their first use
// (log4c_category_get, log4c_appender_get, log4c_layout_get,
// log4c_rollingpolicy_get). The shutdown deletes them in this order with
// sd_factory_delete and sets each back to null; a later use makes it afresh,
// with its pre-made objects.
extern sd_factory *log4c_category_factory;      // "log4c_category_factory"
extern sd_factory *log4c_appender_factory;      // "log4c_appender_factory"
extern sd_factory *log4c_layout_factory;        // "log4c_layout_factory"
extern sd_factory *log4c_rollingpolicy_factory; // "log4c_rollingpolicy_factory"
