// The nine exports of TUXANW64 for a C++ caller that loads the library at run
// time and finds each export by its name.
#pragma once

#include <type_traits>

#include "config/tuxanw64.h"
#include "config/tuxanw64_export_names.h"

// One slot per export, in ordinal order, typed by its declaration in tuxanw64.h.
struct TuxanExports {
#define TUXAN_EXPORT_SLOT(name) decltype(&::name) name;
    TUXAN_EXPORT_NAMES(TUXAN_EXPORT_SLOT)
#undef TUXAN_EXPORT_SLOT
};

// Binds every export through `find(name)`, which gives the address of the
// export or null; `missing(name)` is told of each one not found. Returns the
// number of exports not found (0: all are bound).
template <typename Find, typename Missing> int tuxan_bind_exports(TuxanExports &exports, Find find, Missing missing)
{
    int notFound = 0;
    auto bind = [&](auto &slot, const char *name) {
        void *address = find(name);
        if (!address) {
            ++notFound;
            missing(name);
            return;
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
    };
#define TUXAN_BIND_EXPORT(name) bind(exports.name, #name);
    TUXAN_EXPORT_NAMES(TUXAN_BIND_EXPORT)
#undef TUXAN_BIND_EXPORT
    return notFound;
}
