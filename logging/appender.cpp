// Appender objects, their type registry, and the cycle every event goes
// through: open, format, append, close.
#include "logging/inc/appender.h"
#include "logging/inc/vocabulary.h"

#include "logging/registry.h"
#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"

namespace {

// The const type pointers that log4c_appender_type_get hands out come from here, so
// log4c_appender_types_release has to wait until no appender will use its type again.
TypeRegistry<log4c_appender_type> appenderTypes; // lives until the process ends

constexpr const sd_factory_ops *kAppenderFactoryOps =
    &kFactoryOps<log4c_appender, log4c_appender_new, log4c_appender_delete, log4c_appender_print>;

// The pre-made appenders of a new factory.
void premakeAppenders(sd_factory *factory)
{
    // Looks up through the factory it was given rather than log4c_appender_get, so it does not
    // depend on the global factory pointer. The stream is only lent to udata.
    if (auto *standardError = static_cast<log4c_appender *>(sd_factory_get(factory, "stderr")))
        standardError->udata = platform().standardError();
    if (auto *standardOutput = static_cast<log4c_appender *>(sd_factory_get(factory, "stdout")))
        standardOutput->udata = platform().standardOutput();
}

} // namespace

log4c_appender *log4c_appender_get(const char *name)
{
    sd_factory *factory =
        factoryOnFirstUse(log4c_appender_factory, "log4c_appender_factory", kAppenderFactoryOps, premakeAppenders);
    return static_cast<log4c_appender *>(sd_factory_get(factory, name));
}

log4c_appender *log4c_appender_new(const char *name)
{
    if (!name)
        return nullptr;
    auto *appender = static_cast<log4c_appender *>(sd_alloc_zeroed(1, sizeof(log4c_appender)));
    if (!appender)
        return nullptr;
    appender->name = sd_copy_string(name);
    if (!appender->name) {
        platform().free(appender);
        return nullptr;
    }
    // A new appender already has a type and a layout, so one that is named but never configured
    // can still take events. isopen and udata start at zero from the zeroed block.
    appender->type = log4c_builtin_appender_types[0];
    appender->layout = log4c_layout_get(log4c_default_layout);
    return appender;
}

void log4c_appender_delete(log4c_appender *appender)
{
    sd_debug("log4c_appender_delete['%s'", appender && appender->name ? appender->name : "(no name)");
    if (appender) {
        // The close runs while the name and the object are still whole, because the type's
        // callback receives both. udata, type and layout are not freed here; whoever set them
        // keeps that duty.
        if (appender->isopen && appender->type && appender->type->close && appender->type->close(appender) != -1)
            --appender->isopen;
        platform().free(appender->name);
        platform().free(appender);
    }
    sd_debug("]");
}

void log4c_appender_print(const log4c_appender *appender, FILE *stream)
{
    if (!appender || !stream)
        return;
    const char *layoutName = appender->layout ? log4c_layout_get_name(appender->layout) : nullptr;
    platform_fprintf(stream, "{ name:'%s' type:'%s' layout:'%s' isopen:%d udata:%p}", appender->name,
                     appender->type ? appender->type->name : "(not set)", layoutName ? layoutName : "(nil)",
                     appender->isopen, appender->udata);
}

int log4c_appender_open(log4c_appender *appender)
{
    if (!appender)
        return -1;
    if (appender->isopen)
        return 0;
    // A type without an open callback succeeds but leaves isopen at 0, so log4c_appender_close
    // will not call that type's close either.
    if (!appender->type || !appender->type->open)
        return 0;
    if (appender->type->open(appender) == -1)
        return -1;
    ++appender->isopen;
    return 0;
}

// Runs the whole cycle for one event. The result is that of the open or the close; what the type's
// append returns is not passed on.
int log4c_appender_append(log4c_appender *appender, log4c_event *event)
{
    if (!appender || !event)
        return -1;
    // Without a type or an append callback the event is dropped and counts as a success, before
    // anything is opened or formatted.
    if (!appender->type || !appender->type->append)
        return 0;
    if (!appender->isopen && log4c_appender_open(appender) == -1)
        return -1;

    const char *rendered = log4c_layout_format(appender->layout, event);
    // When the layout gives no text, the raw message is written, so the type's append sees a null
    // rendered only if the message is null too.
    event->rendered = rendered ? rendered : event->message;
    appender->type->append(appender, event);
    return log4c_appender_close(appender);
}

int log4c_appender_close(log4c_appender *appender)
{
    if (!appender)
        return -1;
    if (!appender->isopen)
        return 0;
    // With no close callback isopen stays set, so the next event skips the open and goes on with
    // the same udata.
    if (!appender->type || !appender->type->close)
        return 0;
    int result = appender->type->close(appender);
    // A failed close still counts as closed: the next event opens afresh.
    --appender->isopen;
    return result == -1 ? -1 : 0;
}

const char *log4c_appender_get_name(const log4c_appender *appender) { return appender ? appender->name : "(nil)"; }

void *log4c_appender_get_udata(const log4c_appender *appender) { return appender ? appender->udata : nullptr; }

// Returns the previous layout without freeing it; null can mean either no appender or no earlier
// layout.
log4c_layout *log4c_appender_set_layout(log4c_appender *appender, log4c_layout *layout)
{
    if (!appender)
        return nullptr;
    log4c_layout *previous = appender->layout;
    appender->layout = layout;
    return previous;
}

// Swaps only the pointer: an open appender is not closed first, and udata stays as the old type
// left it. A later close goes through the new type.
const log4c_appender_type *log4c_appender_set_type(log4c_appender *appender, const log4c_appender_type *type)
{
    if (!appender)
        return nullptr;
    const log4c_appender_type *previous = appender->type;
    appender->type = type;
    return previous;
}

void *log4c_appender_set_udata(log4c_appender *appender, void *udata)
{
    if (!appender)
        return nullptr;
    void *previous = appender->udata;
    appender->udata = udata;
    return previous;
}

const log4c_appender_type *log4c_appender_type_get(const char *name) { return appenderTypes.get(name); }

const log4c_appender_type *log4c_appender_type_set(const log4c_appender_type *type) { return appenderTypes.set(type); }

void log4c_appender_types_release(void) { appenderTypes.release(); }
