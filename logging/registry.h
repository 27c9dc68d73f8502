// The two stores every object kind of the logging library keeps: a registry
// of its type records by name, and its factory of named objects. Both are
// made on first use and live in one process-wide pointer each.
#pragma once

#include <stdio.h>

#include "logging/inc/factory.h"
#include "support/hash.h"

namespace logging_detail {

// The untyped core of TypeRegistry; `table` is made on first use.
const void *registryFind(sd_hash *&table, const char *name);
const void *registryPut(sd_hash *&table, const char *name, const void *record);
void registryRelease(sd_hash *&table);

} // namespace logging_detail

// A registry of the static type records of one object kind, keyed by each
// record's `name`. It borrows the records and never writes through them. Its
// table is made at the first get or set and lives until release.
template <typename Type> class TypeRegistry {
public:
    // The record registered under `name`; null for a null name, an unknown
    // name, or when the table cannot be made.
    const Type *get(const char *name)
    {
        if (!name)
            return nullptr;
        return static_cast<const Type *>(logging_detail::registryFind(table_, name));
    }
    // Registers `type` under its name; the record it replaces, or null (also
    // for a null record, or when memory runs out).
    const Type *set(const Type *type)
    {
        if (!type)
            return nullptr;
        return static_cast<const Type *>(logging_detail::registryPut(table_, type->name, type));
    }
    // Frees the table; the next get or set makes it afresh, empty.
    void release() { logging_detail::registryRelease(table_); }

private:
    sd_hash *table_ = nullptr;
};

// The operations record of a factory of `Object`s, from the kind's own new,
// delete and print functions.
template <typename Object, Object *(*New)(const char *), void (*Delete)(Object *),
          void (*Print)(const Object *, FILE *)>
inline constexpr sd_factory_ops kFactoryOps = {
    [](const char *name) -> void * { return New(name); },
    [](void *instance) { Delete(static_cast<Object *>(instance)); },
    [](void *instance, FILE *stream) { Print(static_cast<const Object *>(instance), stream); },
};

// The factory held in `factory`, made with `name` and `ops` when it is null;
// `premake`, when given, then makes the kind's pre-made objects in it. Null
// when the factory cannot be made.
sd_factory *factoryOnFirstUse(sd_factory *&factory, const char *name, const sd_factory_ops *ops,
                              void (*premake)(sd_factory *) = nullptr);
