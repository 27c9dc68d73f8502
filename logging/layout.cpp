// Layout objects and their type registry.
#include "logging/inc/layout.h"

#include "logging/inc/vocabulary.h"
#include "logging/registry.h"
#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"

namespace {

TypeRegistry<log4c_layout_type> layoutTypes; // lives until the process ends

constexpr const sd_factory_ops *kLayoutFactoryOps =
    &kFactoryOps<log4c_layout, log4c_layout_new, log4c_layout_delete, log4c_layout_print>;

// The pre-made layouts of a new factory.
void premakeLayouts(sd_factory *factory)
{
    // A new layout starts with the basic type, so this one is retyped once it exists. If it could
    // not be made, that step is skipped and the default layout is still requested.
    if (auto *dated = static_cast<log4c_layout *>(sd_factory_get(factory, log4c_dated_layout)))
        dated->type = &log4c_layout_type_dated;
    sd_factory_get(factory, log4c_default_layout);
}

} // namespace

log4c_layout *log4c_layout_get(const char *name)
{
    sd_factory *factory =
        factoryOnFirstUse(log4c_layout_factory, "log4c_layout_factory", kLayoutFactoryOps, premakeLayouts);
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
    // Without its name the half-made layout is freed, so a caller gets either a complete layout or
    // null.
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
    // Only the name copy and the layout itself are freed here. The type record is borrowed, and
    // udata is left untouched.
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
    // Null means there is nothing to format with. Otherwise the text comes from the type's own
    // function; both built-in types return their one static buffer, so the next format of that
    // type overwrites it.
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
    // A null type is stored as given: formatting then returns null, and printing shows "(no set)".
    layout->type = type;
    return previous;
}

const log4c_layout_type *log4c_layout_type_get(const char *name) { return layoutTypes.get(name); }

const log4c_layout_type *log4c_layout_type_set(const log4c_layout_type *type) { return layoutTypes.set(type); }

void log4c_layout_types_release(void) { layoutTypes.release(); }

const char *log4c_layout_whole_line(char *line, size_t size, int length)
{
    // A length equal to the size is already a cut, since the terminator needs a byte. With 1024
    // bytes, length 1023 fits; 1024 or a negative length puts the newline at index 1022 and the
    // terminator at 1023.
    if (size >= 2 && (length < 0 || static_cast<size_t>(length) >= size)) {
        line[size - 2] = '\n';
        line[size - 1] = '\0';
    }
    return line;
}
