// Reading files through the platform, whose paths are the library's own
// (backslashes allowed on every build).
#include "tools/files.h"

#include <stdio.h>

#include "platform/platform.h"
#include "platform/process.h"
#include "support/rules.h"

bool readFileFrom(const std::string &path, long offset, std::string &content)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    if (offset == 0 || platform().fseek(file, offset, SEEK_SET) == 0) {
        char block[4096];
        size_t got;
        while ((got = platform().fread(block, 1, sizeof block, file)) > 0)
            content.append(block, got);
    }
    platform().fclose(file);
    return true;
}

bool readWholeFile(const std::string &path, std::string &content) { return readFileFrom(path, 0, content); }

long fileSize(const std::string &path)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (file == nullptr)
        return -1;
    long size = -1;
    if (platform().fseek(file, 0, SEEK_END) == 0)
        size = platform().ftell(file);
    platform().fclose(file);
    return size;
}

std::optional<std::string> untrustedConfiguration(const std::string &path)
{
    PlatformFileOwnership facts{};
    const ConfigTrust trust = configFileTrust(path.c_str(), &facts);
    if (trust == ConfigTrust::kTrusted || (trust == ConfigTrust::kUnknown && fileSize(path) < 0))
        return std::nullopt;
    char reason[200];
    configTrustReason(trust, facts, reason, sizeof reason);
    const std::string native = platform_native_path(path);
    std::string text = std::string("not used by the library: ") + reason + "; install it owned by ";
    if (facts.hasMode) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", facts.permissions & 07777);
        text += "root (or by the user the modules run as), writable by no one else (its mode is " + std::string(mode) +
                "): chown root '" + native + "' && chmod go-w '" + native + "'";
    } else {
        text += "Administrators (or by the user the modules run as), writable neither by Everyone, Users nor "
                "Authenticated Users: icacls \"" +
                native + "\" /setowner Administrators /inheritance:r /grant:r Administrators:F SYSTEM:F Users:R";
    }
    return text;
}
