// Type registries and factories made on first use.
#include "logging/registry.h"

namespace {
constexpr uint64_t kRegistryBuckets = 20;

bool ensureTable(sd_hash *&table)
{
    // A failed creation leaves the pointer null, so the next call tries again.
    if (!table)
        table = sd_hash_new(kRegistryBuckets, nullptr);
    return table != nullptr;
}
} // namespace

namespace logging_detail {

const void *registryFind(sd_hash *&table, const char *name)
{
    if (!ensureTable(table))
        return nullptr;
    sd_hash_entry *entry = sd_hash_find(table, name);
    return entry ? entry->data : nullptr;
}

const void *registryPut(sd_hash *&table, const char *name, const void *record)
{
    if (!ensureTable(table))
        return nullptr;
    sd_hash_entry *entry = sd_hash_find_or_add(table, name);
    if (!entry)
        return nullptr;
    // Read before the overwrite below, which would lose it.
    const void *previous = entry->data;
    // The table's data slot is not const; the record is only ever read.
    entry->data = const_cast<void *>(record);
    return previous;
}

void registryRelease(sd_hash *&table)
{
    sd_hash_delete(table);
    // Cleared so that the next lookup makes a new table instead of using the freed one.
    table = nullptr;
}

} // namespace logging_detail

sd_factory *factoryOnFirstUse(sd_factory *&factory, const char *name, const sd_factory_ops *ops,
                              void (*premake)(sd_factory *))
{
    if (factory)
        return factory;
    factory = sd_factory_new(name, ops);
    // The caller's pointer is already set when premake runs, so a nested call for the same factory
    // returns it at once instead of making a second. The pre-made objects are requested once per
    // factory, and again after it is deleted and its pointer cleared.
    if (factory && premake)
        premake(factory);
    return factory;
}
