/*
 * Judges a configuration file by its owner and by whether everyone may write it, and logs the
 * reason when it is refused. configFileTrusted asks configFileTrust for the verdict and the facts
 * behind it, then has configTrustReason word them for the log. The one state kept between calls is
 * a flag for each kind of file, which silences repeated messages but does not change the answer.
 */
#include "support/trust.h"

#include <atomic>

#include "support/diag.h"

ConfigTrust configFileTrust(const char *path, PlatformFileOwnership *facts)
{
    PlatformFileOwnership told{};
    // A failed query yields kUnknown, which configFileTrusted refuses like the other untrusted
    // results.
    if (platform().fileOwnership(path, &told) != 0) {
        if (facts)
            *facts = told;
        return ConfigTrust::kUnknown;
    }
    if (facts)
        *facts = told;
    if (told.owner == kOwnerOther)
        return ConfigTrust::kForeignOwner;
    return told.writableByAll ? ConfigTrust::kWritableByAll : ConfigTrust::kTrusted;
}

void configTrustReason(ConfigTrust trust, const PlatformFileOwnership &facts, char *text, size_t size)
{
    if (size == 0)
        return;
    const char *owner = facts.ownerName[0] ? facts.ownerName : "an unknown user";
    switch (trust) {
    case ConfigTrust::kTrusted:
        text[0] = '\0';
        break;
    case ConfigTrust::kForeignOwner:
        platform_snprintf(text, size, "%s owned by %s, neither an administrator nor this process's user",
                          facts.throughLink ? "it is a link" : "it is", owner);
        break;
    case ConfigTrust::kWritableByAll:
        platform_snprintf(text, size, "everyone may write it");
        break;
    case ConfigTrust::kUnknown:
        platform_snprintf(text, size, "its owner and access list cannot be read");
        break;
    }
}

bool configFileTrusted(const char *path, ConfigFileKind kind)
{
    PlatformFileOwnership facts{};
    const ConfigTrust trust = configFileTrust(path, &facts);
    if (trust == ConfigTrust::kTrusted)
        return true;
    // Once per process for each kind of file: a start-up retried at every
    // call must not repeat it.
    static std::atomic<bool> told[2];
    // The flag goes by kind, not by path, so a second refused file of the same kind is not logged.
    if (!told[static_cast<int>(kind)].exchange(true)) {
        char reason[200];
        configTrustReason(trust, facts, reason, sizeof reason);
        sd_error("file %s not used: %s", path, reason);
    }
    return false;
}
