// The Windows platform's look at who owns a configuration file and who may
// write it: the owner SID and the DACL, for the trust check.
#include "platform/windows/internal.h"

#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>

namespace windows_platform {

namespace {

// The owner SIDs that stand for the machine's administrators.
bool isAdministrators(PSID sid)
{
    // NT SERVICE\TrustedInstaller: S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
    static const DWORD kTrustedInstaller[] = {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u};
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID installer = nullptr;
    if (!AllocateAndInitializeSid(&nt, 6, kTrustedInstaller[0], kTrustedInstaller[1], kTrustedInstaller[2],
                                  kTrustedInstaller[3], kTrustedInstaller[4], kTrustedInstaller[5], 0, 0, &installer))
        return false;
    const bool same = EqualSid(sid, installer) != FALSE;
    FreeSid(installer);
    return same;
}

bool isThisUser(PSID sid)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const bool same = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                      EqualSid(sid, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid);
    CloseHandle(token);
    return same;
}

// Whether `dacl` lets Everyone, Users or Authenticated Users write (a null
// DACL lets anyone do anything). Deny entries are not weighed: an allowing
// entry for them is enough to refuse.
bool writableByAll(const ACL *dacl)
{
    constexpr ACCESS_MASK kWriting =
        FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
    if (!dacl)
        return true;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!GetAce(const_cast<ACL *>(dacl), i, &entry))
            return true;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        if ((allowed->Mask & kWriting) &&
            (IsWellKnownSid(sid, WinWorldSid) || IsWellKnownSid(sid, WinBuiltinUsersSid) ||
             IsWellKnownSid(sid, WinAuthenticatedUserSid)))
            return true;
    }
    return false;
}

} // namespace

int fileOwnership(const char *path, PlatformFileOwnership *facts) noexcept
{
    if (!path || !facts)
        return -1;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return -1;
    if (!owner) {
        LocalFree(descriptor);
        return -1;
    }
    facts->owner = isAdministrators(owner) ? kOwnerAdministrators : isThisUser(owner) ? kOwnerThisUser : kOwnerOther;
    facts->writableByAll = writableByAll(dacl);
    facts->hasMode = false;
    facts->permissions = 0;
    facts->throughLink = false;
    facts->ownerName[0] = '\0';
    char *text = nullptr;
    if (ConvertSidToStringSidA(owner, &text)) {
        snprintf(facts->ownerName, sizeof facts->ownerName, "%s", text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return 0;
}

} // namespace windows_platform
