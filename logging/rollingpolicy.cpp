// Rolling-policy objects and their (always empty) type registry. A policy is
// a named record the configuration can create and give parameters to; no
// appender consults one, so it rotates nothing (the trace files' rotation is
// rotation.cpp's).
#include "logging/inc/rollingpolicy.h"

#include "logging/registry.h"
#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"

namespace {

// Makes, sets up, tears down and frees named policy records. A lookup goes through a factory made
// on first use, which gets its create, delete and print callbacks from the functions below. A new
// record carries the sizewin type; init stores the file data, calls the type's init and marks the
// record initialised, and fini clears that mark after the type's own clean-up. Delete runs fini
// first and frees the record only when that succeeds.
TypeRegistry<log4c_rollingpolicy_type> rollingPolicyTypes; // lives until the process ends; nothing registers into it

constexpr const sd_factory_ops *kPolicyFactoryOps =
    &kFactoryOps<log4c_rollingpolicy, log4c_rollingpolicy_new, log4c_rollingpolicy_delete, log4c_rollingpolicy_print>;

} // namespace

log4c_rollingpolicy *log4c_rollingpolicy_get(const char *name)
{
    sd_factory *factory =
        factoryOnFirstUse(log4c_rollingpolicy_factory, "log4c_rollingpolicy_factory", kPolicyFactoryOps);
    return static_cast<log4c_rollingpolicy *>(sd_factory_get(factory, name));
}

log4c_rollingpolicy *log4c_rollingpolicy_new(const char *name)
{
    sd_debug("log4c_rollingpolicy_new[ ");
    if (!name)
        return nullptr;
    sd_debug("new policy name='%s'", name);
    // The zeroed record starts with no flag and no udata, so a delete before any init does not
    // call the type's fini.
    auto *policy = static_cast<log4c_rollingpolicy *>(sd_alloc_zeroed(1, sizeof(log4c_rollingpolicy)));
    if (policy) {
        policy->name = sd_copy_string(name);
        if (!policy->name) {
            platform().free(policy);
            policy = nullptr;
        } else {
            policy->type = &log4c_rollingpolicy_type_sizewin;
        }
    }
    sd_debug("]");
    return policy;
}

void log4c_rollingpolicy_delete(log4c_rollingpolicy *policy)
{
    sd_debug("log4c_rollingpolicy_delete['%s'", policy && policy->name ? policy->name : "(no name)");
    if (policy) {
        // The type's fini needs the whole record, since it reads udata from it. When it fails
        // nothing is freed and the pointer stays valid.
        if (log4c_rollingpolicy_fini(policy) != 0) {
            sd_error("failed to fini rollingpolicy");
        } else {
            if (policy->name) {
                sd_debug("freeing policy name");
                platform().free(policy->name);
            }
            sd_debug("freeing this rolling policy instance");
            platform().free(policy);
        }
    }
    sd_debug("]");
}

void log4c_rollingpolicy_print(const log4c_rollingpolicy *policy, FILE *stream)
{
    if (!policy || !stream)
        return;
    platform_fprintf(stream, "{ name:'%s' udata:%p}", policy->name, policy->udata);
}

int log4c_rollingpolicy_init(log4c_rollingpolicy *policy, void *file_udata)
{
    if (!policy)
        return -1;
    policy->file_udata = file_udata;
    // A type without an init counts as success but leaves the flag clear, so its fini will not be
    // called either.
    if (!policy->type || !policy->type->init)
        return 0;
    int result = policy->type->init(policy, file_udata);
    policy->flags |= LOG4C_ROLLINGPOLICY_INITIALIZED;
    return result;
}

int log4c_rollingpolicy_fini(log4c_rollingpolicy *policy)
{
    sd_debug("log4c_rollingpolicy_fini['%s'", policy && policy->name ? policy->name : "(no name");
    if (policy && (policy->flags & LOG4C_ROLLINGPOLICY_INITIALIZED) && policy->type && policy->type->fini) {
        int result = policy->type->fini(policy);
        if (result != 0) {
            sd_debug("Call to rollingpolicy fini failed");
            sd_debug("]");
            // The flag stays set here, so a later fini or delete calls the type again.
            return result;
        }
    }
    if (policy)
        policy->flags &= ~static_cast<uint32_t>(LOG4C_ROLLINGPOLICY_INITIALIZED);
    sd_debug("]");
    return 0;
}

void *log4c_rollingpolicy_get_udata(const log4c_rollingpolicy *policy) { return policy ? policy->udata : nullptr; }

void *log4c_rollingpolicy_get_file_udata(const log4c_rollingpolicy *policy)
{
    return policy ? policy->file_udata : nullptr;
}

// For an initialised sizewin policy, fini passes this pointer to the platform's free, so it must
// come from the matching allocator and belong to the policy from here on.
void log4c_rollingpolicy_set_udata(log4c_rollingpolicy *policy, void *udata)
{
    if (policy)
        policy->udata = udata;
}

// Swaps the pointer only: flag and udata stay, so a later fini of an initialised policy goes to
// the new type.
const log4c_rollingpolicy_type *log4c_rollingpolicy_set_type(log4c_rollingpolicy *policy,
                                                             const log4c_rollingpolicy_type *type)
{
    if (!policy)
        return nullptr;
    const log4c_rollingpolicy_type *previous = policy->type;
    policy->type = type;
    return previous;
}

const log4c_rollingpolicy_type *log4c_rollingpolicy_type_get(const char *name) { return rollingPolicyTypes.get(name); }

void log4c_rollingpolicy_types_release(void) { rollingPolicyTypes.release(); }
