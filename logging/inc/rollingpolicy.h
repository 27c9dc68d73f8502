// Rolling policies: named objects that the configuration can create and
// parameterise. No appender consults them, so they affect no output.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "logging/inc/category.h"
#include "logging/inc/factory.h"

struct log4c_rollingpolicy;

// A static, read-only record of operations. init and fini: 0 or -1.
// is_triggering_event and rollover are kept for the record's shape; nothing
// calls them.
struct log4c_rollingpolicy_type {
    const char *name;
    int (*init)(log4c_rollingpolicy *policy, void *file_udata);
    int (*is_triggering_event)(log4c_rollingpolicy *policy, const log4c_event *event, long fileSize);
    int (*rollover)(log4c_rollingpolicy *policy, FILE **stream);
    int (*fini)(log4c_rollingpolicy *policy);
};

struct log4c_rollingpolicy {
    char *name;                           // owned; the factory's key
    const log4c_rollingpolicy_type *type; // borrowed; `sizewin` when created
    void *udata;                          // the parameters (a log4c_sizewin_udata for sizewin)
    void *file_udata;                     // borrowed; what the policy was last initialised for
    uint32_t flags;                       // bit 0: initialised
};

enum { LOG4C_ROLLINGPOLICY_INITIALIZED = 0x1 };

// The size-window parameters the configuration loader attaches as a policy's
// udata (allocated with sd_alloc_zeroed); the sizewin type's fini releases it.
struct log4c_sizewin_udata {
    int maxsize; // bytes; 20480 when the loader creates it
    int maxnum;  // 5 when the loader creates it
};

// The rolling-file record the configuration loader attaches as the udata of an
// appender of type "rollingfile" and initialises its policy with.
struct log4c_rollingfile_udata {
    char *logdir;                // owned copy, or null
    char *prefix;                // owned copy, or null
    log4c_rollingpolicy *policy; // borrowed, or null
};

// The built-in type "sizewin", given to every new policy and never registered.
// Its init and fini write nothing; fini releases the policy's udata.
extern const log4c_rollingpolicy_type log4c_rollingpolicy_type_sizewin;

// The policy called `name`, created when missing; null for a null name or
// when memory runs out.
log4c_rollingpolicy *log4c_rollingpolicy_get(const char *name);

// A new policy of type sizewin, no udata, flags 0; null for a null name or
// when memory runs out.
log4c_rollingpolicy *log4c_rollingpolicy_new(const char *name);

// Finishes the policy, then releases its name and record (not udata); when the
// finish fails the policy is kept. Nothing but the diagnostics for null.
void log4c_rollingpolicy_delete(log4c_rollingpolicy *policy);

// Writes "{ name:'%s' udata:%p}"; nothing for a null policy or stream.
void log4c_rollingpolicy_print(const log4c_rollingpolicy *policy, FILE *stream);

// Stores `file_udata`, then calls the type's init when there is one, marks the
// policy initialised whatever it returned and returns its result; 0 without
// a type or init; -1 for a null policy.
int log4c_rollingpolicy_init(log4c_rollingpolicy *policy, void *file_udata);

// For an initialised policy with a type's fini: calls it; a non-zero result is
// returned and the policy stays initialised. Otherwise clears the mark; 0.
int log4c_rollingpolicy_fini(log4c_rollingpolicy *policy);

// The fields; null for a null policy.
void *log4c_rollingpolicy_get_udata(const log4c_rollingpolicy *policy);
void *log4c_rollingpolicy_get_file_udata(const log4c_rollingpolicy *policy);

// Stores udata; nothing for a null policy.
void log4c_rollingpolicy_set_udata(log4c_rollingpolicy *policy, void *udata);

// Sets the type and returns the previous one; null and no change for a null policy.
const log4c_rollingpolicy_type *log4c_rollingpolicy_set_type(log4c_rollingpolicy *policy,
                                                             const log4c_rollingpolicy_type *type);

// The registered type called `name`: always null, since no rolling-policy type
// is ever registered.
const log4c_rollingpolicy_type *log4c_rollingpolicy_type_get(const char *name);

// Releases the type registry (it lives until the library is unloaded).
void log4c_rollingpolicy_types_release(void);
