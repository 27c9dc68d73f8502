// Reading files through the platform, whose paths are the library's own
// (backslashes allowed on every build).
#include "tools/files.h"

#include "tools/messages.h"

#include <stdio.h>

#include <algorithm>

#include "platform/host/files.h"
#include "platform/platform.h"
#include "support/trust.h"

namespace {

// The size of the open `file`, left at its start; -1 when it cannot be told.
long sizeOf(FILE *file)
{
    // Returning to the start matters as much as the size: if that seek fails, the answer is -1
    // even though the size was found.
    const long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    return fseek(file, 0, SEEK_SET) == 0 ? size : -1;
}

} // namespace

// Appends after what `content` already holds. When the read fails midway, the bytes read until
// then stay in it.
FileRead readToolFile(const std::string &path, size_t limit, std::string &content)
{
    FILE *file = platform_open_file(path, "rb");
    if (file == nullptr)
        return FileRead::unreadable;
    // One byte past the limit tells a larger file; a file that grows while it
    // is read gets more room as it needs it.
    const size_t start = content.size();
    const long size = sizeOf(file);
    // For 10 bytes under a limit of 100 the room is 11, and the spare byte lets the next read meet
    // the end without growing. For 500 bytes it is 101, enough to prove the file too large. An
    // unknown size starts with at most 65536.
    size_t room = size >= 0 ? std::min(static_cast<size_t>(size), limit) + 1 : std::min<size_t>(limit + 1, 65536);
    size_t used = 0;
    FileRead result = FileRead::ok;
    try {
        content.resize(start + room);
        for (;;) {
            if (used == room) {
                if (used > limit)
                    break;
                // At least doubles the room but never goes past limit + 1. It is reached only
                // while used <= limit, so the room grows each time and the loop ends.
                room = std::min(limit + 1, room + std::max<size_t>(room, 65536));
                content.resize(start + room);
            }
            const size_t got = fread(content.data() + start + used, 1, room - used, file);
            if (got == 0)
                break;
            used += got;
        }
    } catch (...) {
        // Running out of memory is reported as a failed read, and the file is still closed below.
        result = FileRead::unreadable;
    }
    if (result == FileRead::ok && used > limit)
        result = FileRead::tooLarge;
    else if (result == FileRead::ok && ferror(file))
        result = FileRead::unreadable;
    fclose(file);
    // Cuts off the unused room and the byte past the limit.
    content.resize(start + std::min(used, limit));
    return result;
}

bool readFileFrom(const std::string &path, long offset, std::string &content)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // A failed seek skips the reading but still returns true, which tells only that the file
    // opened.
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

// A seek or position that fails gives -1 as well, like a file that does not open.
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
    // kUnknown alone does not tell an absent file from one whose facts could not be read, so the
    // size is asked for; an absent file needs no advice.
    if (trust == ConfigTrust::kTrusted || (trust == ConfigTrust::kUnknown && fileSize(path) < 0))
        return std::nullopt;
    char reason[200];
    configTrustReason(trust, facts, reason, sizeof reason);
    const std::string native = platform_native_path(path);
    // With a mode the advice is chown and chmod, otherwise icacls. The command is only put in the
    // message, not run here.
    if (facts.hasMode) {
        char mode[8];
        // The mask keeps four octal digits, so that 0644 is shown in the form chmod takes.
        snprintf(mode, sizeof mode, "%04o", facts.permissions & 07777);
        const std::string command =
            verbatim("chown root '") + native + verbatim("' && chmod go-w '") + native + "'";
        return say("not used by the library: {1}; install it owned by root (or by the user the modules run as), "
                   "writable by no one else (its mode is {2}): {3}",
                   {reason, mode, command});
    }
    const std::string command = "icacls \"" + native +
                                verbatim("\" /setowner Administrators /inheritance:r /grant:r Administrators:F SYSTEM:F Users:R");
    return say("not used by the library: {1}; install it owned by Administrators (or by the user the modules run as), "
               "writable neither by Everyone, Users nor Authenticated Users: {2}",
               {reason, command});
}
