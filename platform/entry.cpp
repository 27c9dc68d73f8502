// Linux: the library's load and unload reach DllMain as on Windows, where the
// system loader calls it itself (this unit is then empty).
#include "platform/win32.h"

#ifndef _WIN32

#include "platform/linux/profile.h"
#include "platform/linux/stream.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

__attribute__((constructor)) void attachLibrary() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void detachLibrary()
{
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    // What the profile reader and the streams kept would be out of reach once
    // the library is unmapped.
    linux_profile_release();
    linux_stream_release();
}

} // namespace

#endif
