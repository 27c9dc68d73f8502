// The nine exports of TUXANW64 for a C++ caller that loads the library at run
// time and finds each export by its name.
#pragma once

#include <type_traits>

#include "config/tuxanw64.h"

struct TuxanExports {
    decltype(&::LitNombreResources) LitNombreResources;
    decltype(&::LitTableResources) LitTableResources;
    decltype(&::LitCheminExe) LitCheminExe;
    decltype(&::LitNombreProtocoles) LitNombreProtocoles;
    decltype(&::LitTableProtocoles) LitTableProtocoles;
    decltype(&::Bri_LireVersion) Bri_LireVersion;
    decltype(&::DonneNombreRessources) DonneNombreRessources;
    decltype(&::DonneTableRessources) DonneTableRessources;
    decltype(&::LitConfigSection) LitConfigSection;
};

// Binds every export through `find(name)`, which gives the address of the
// export or null; `missing(name)` is told of each one not found. Returns the
// number of exports not found (0: all nine are bound).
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
    bind(exports.LitNombreResources, "LitNombreResources");
    bind(exports.LitTableResources, "LitTableResources");
    bind(exports.LitCheminExe, "LitCheminExe");
    bind(exports.LitNombreProtocoles, "LitNombreProtocoles");
    bind(exports.LitTableProtocoles, "LitTableProtocoles");
    bind(exports.Bri_LireVersion, "Bri_LireVersion");
    bind(exports.DonneNombreRessources, "DonneNombreRessources");
    bind(exports.DonneTableRessources, "DonneTableRessources");
    bind(exports.LitConfigSection, "LitConfigSection");
    return notFound;
}
