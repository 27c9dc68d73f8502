// Layout objects and their type registry.
#include "logging/inc/layout.h"

#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"

namespace {

constexpr uint64_t kRegistryBuckets = 20;
sd_hash *layoutTypes = nullptr; // lives until the process ends

void *layoutNew(const char *name) { return log4c_layout_new(name); }
void layoutDelete(void *instance) { log4c_layout_delete(static_cast<log4c_layout *>(instance)); }
void layoutPrint(void *instance, FILE *stream)
{
    log4c_layout_print(static_cast<const log4c_layout *>(instance), stream);
}

constexpr sd_factory_ops kLayoutFactoryOps = {layoutNew, layoutDelete, layoutPrint};

// The factory, made on first use together with its pre-made layouts.
sd_factory *layoutFactory()
{
    if (log4c_layout_factory)
        return log4c_layout_factory;
    log4c_layout_factory = sd_factory_new("log4c_layout_factory", &kLayoutFactoryOps);
    if (!log4c_layout_factory)
        return nullptr;
    if (auto *dated = static_cast<log4c_layout *>(sd_factory_get(log4c_layout_factory, "dated")))
        dated->type = &log4c_layout_type_dated;
    sd_factory_get(log4c_layout_factory, "basic");
    return log4c_layout_factory;
}

bool ensureRegistry()
{
    if (!layoutTypes)
        layoutTypes = sd_hash_new(kRegistryBuckets, nullptr);
    return layoutTypes != nullptr;
}

} // namespace

log4c_layout *log4c_layout_get(const char *name)
{
    sd_factory *factory = layoutFactory();
    if (!factory)
        return nullptr;
    return static_cast<log4c_layout *>(sd_factory_get(factory, name));
}

log4c_layout *log4c_layout_new(const char *name)
{
    if (!name)
        return nullptr;
    auto *layout = static_cast<log4c_layout *>(sd_alloc_zeroed(1, sizeof(log4c_layout)));
    if (!layout)
        return nullptr;
    layout->name = sd_copy_string(name);
    if (!layout->name) {
        platform().free(layout);
        return nullptr;
    }
    layout->type = &log4c_layout_type_basic;
    return layout;
}

void log4c_layout_delete(log4c_layout *layout)
{
    if (!layout)
        return;
    platform().free(layout->name);
    platform().free(layout);
}

void log4c_layout_print(const log4c_layout *layout, FILE *stream)
{
    if (!layout || !stream)
        return;
    platform_fprintf(stream, "{ name:'%s' type:'%s' udata:%p }", layout->name,
                     layout->type ? layout->type->name : "(no set)", layout->udata);
}

const char *log4c_layout_format(const log4c_layout *layout, const log4c_event *event)
{
    if (!layout || !layout->type || !layout->type->format)
        return nullptr;
    return layout->type->format(layout, event);
}

const char *log4c_layout_get_name(const log4c_layout *layout) { return layout ? layout->name : nullptr; }

const log4c_layout_type *log4c_layout_set_type(log4c_layout *layout, const log4c_layout_type *type)
{
    if (!layout)
        return nullptr;
    const log4c_layout_type *previous = layout->type;
    layout->type = type;
    return previous;
}

const log4c_layout_type *log4c_layout_type_get(const char *name)
{
    if (!name || !ensureRegistry())
        return nullptr;
    sd_hash_entry *entry = sd_hash_find(layoutTypes, name);
    return entry ? static_cast<const log4c_layout_type *>(entry->data) : nullptr;
}

const log4c_layout_type *log4c_layout_type_set(const log4c_layout_type *type)
{
    if (!type || !ensureRegistry())
        return nullptr;
    sd_hash_entry *entry = sd_hash_find_or_add(layoutTypes, type->name);
    if (!entry)
        return nullptr;
    auto *previous = static_cast<const log4c_layout_type *>(entry->data);
    // The registry borrows the static record; it never writes through it.
    entry->data = const_cast<log4c_layout_type *>(type);
    return previous;
}

void log4c_layout_types_release(void)
{
    sd_hash_delete(layoutTypes);
    layoutTypes = nullptr;
}

const char *log4c_layout_whole_line(char *line, size_t size, int length)
{
    if (size >= 2 && (length < 0 || static_cast<size_t>(length) >= size)) {
        line[size - 2] = '\n';
        line[size - 1] = '\0';
    }
    return line;
}
