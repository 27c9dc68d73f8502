// Whether a configuration file (log4crc.xml, brelo.ini) may be read: only one
// that no other user could have put there or changed. A file that is not
// trusted is used as one that is not there.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

enum class ConfigTrust {
    kTrusted,       // owned by the administrators or by this process's user, and not everyone may write it
    kForeignOwner,  // owned by another user
    kWritableByAll, // everyone may write it
    kUnknown,       // its owner or access list cannot be read
};

// The trust of the file at `path` (which opens for reading), with what the
// platform told of it into `facts` when given.
ConfigTrust configFileTrust(const char *path, PlatformFileOwnership *facts = nullptr);

// Why a file of that trust is not used, in words ("it is owned by uid 65534,
// neither an administrator nor this process's user"), into `text` (`size`
// bytes, terminated); empty for kTrusted.
void configTrustReason(ConfigTrust trust, const PlatformFileOwnership &facts, char *text, size_t size);

// configFileTrust, and when the file is not trusted, sd_error "file %s not
// used: %s" with its reason, once per process for each `kind` of file.
enum class ConfigFileKind { kLoggingConfiguration, kBreloIni };
bool configFileTrusted(const char *path, ConfigFileKind kind);
