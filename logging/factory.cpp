// The factory: a name-keyed store that makes objects on demand, and the four
// factory pointers of the library.
#include "logging/inc/factory.h"

#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"

sd_factory *log4c_category_factory = nullptr;
sd_factory *log4c_appender_factory = nullptr;
sd_factory *log4c_layout_factory = nullptr;
sd_factory *log4c_rollingpolicy_factory = nullptr;

namespace {
constexpr uint64_t kFactoryBuckets = 20;
} // namespace

sd_factory *sd_factory_new(const char *name, const sd_factory_ops *ops)
{
    if (!name || !ops)
        return nullptr;
    auto *factory = static_cast<sd_factory *>(sd_alloc_zeroed(1, sizeof(sd_factory)));
    if (!factory)
        return nullptr;
    factory->name = sd_copy_string(name);
    factory->ops = ops;
    factory->instances = sd_hash_new(kFactoryBuckets, nullptr);
    if (!factory->name || !factory->instances) {
        sd_hash_delete(factory->instances);
        platform().free(factory->name);
        platform().free(factory);
        return nullptr;
    }
    return factory;
}

void *sd_factory_get(sd_factory *factory, const char *name)
{
    if (!factory || !name)
        return nullptr;
    if (sd_hash_entry *entry = sd_hash_find(factory->instances, name))
        return entry->data;
    if (!factory->ops->new_instance)
        return nullptr;

    // `new_instance` may itself fill this factory (a category makes its
    // ancestors), so the table is looked at again only after it returns.
    void *instance = factory->ops->new_instance(name);
    if (!instance)
        return nullptr;

    // Every instance record begins with its name: that copy is the key, so
    // the key lives exactly as long as the instance.
    const char *key = *static_cast<char **>(instance);
    if (!sd_hash_put(factory->instances, key, instance)) {
        if (factory->ops->delete_instance)
            factory->ops->delete_instance(instance);
        return nullptr;
    }
    return instance;
}

void sd_factory_delete(sd_factory *factory)
{
    sd_debug("sd_factory_delete['%s',", factory && factory->name ? factory->name : "(no name)");
    if (factory) {
        if (factory->ops->delete_instance) {
            for (sd_hash_entry *entry = sd_hash_first(factory->instances); entry; entry = sd_hash_next(entry))
                factory->ops->delete_instance(entry->data);
        }
        sd_hash_delete(factory->instances);
        platform().free(factory->name);
        platform().free(factory);
    }
    sd_debug("]");
}
