// Linux: GetPrivateProfileIntA and GetPrivateProfileStringA, answering as Windows does.
#include "platform/linux_profile.h"

// TODO(platform): the real reader.
UINT linux_profile_int(LPCSTR, LPCSTR, INT defaultValue, LPCSTR) { return static_cast<UINT>(defaultValue); }

DWORD linux_profile_string(LPCSTR, LPCSTR, LPCSTR, LPSTR buffer, DWORD bufferSize, LPCSTR)
{
    if (buffer && bufferSize)
        buffer[0] = '\0';
    return 0;
}
