// The "sizewin" rolling-policy type, the type of every policy: it keeps the
// parameters the configuration attaches and rolls nothing (the trace files'
// rotation is rotation.cpp's).
#include "logging/inc/rollingpolicy.h"

#include "platform/platform.h"

namespace {

// The parameters stay in the policy's udata; there is nothing to set up.
int sizewinInit(log4c_rollingpolicy *, void *) { return 0; }

// Releases the size-window record the configuration attached.
int sizewinFini(log4c_rollingpolicy *policy)
{
    if (!policy)
        return 0;
    platform().free(policy->udata);
    policy->udata = nullptr;
    return 0;
}

} // namespace

const log4c_rollingpolicy_type log4c_rollingpolicy_type_sizewin = {
    "sizewin", sizewinInit, nullptr, nullptr, sizewinFini,
};
