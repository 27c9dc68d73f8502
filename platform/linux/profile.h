// Linux: GetPrivateProfileIntA and GetPrivateProfileStringA, answering as
// Windows does; out of memory, as for a missing file, with the last-error
// ERROR_NOT_ENOUGH_MEMORY.
#pragma once

#include <stddef.h>

#include "platform/win32.h"

UINT linux_profile_int(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path) noexcept;
DWORD linux_profile_string(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD bufferSize,
                           LPCSTR path) noexcept;

// Between Begin and End, reads of `path` on the calling thread answer from the
// snapshot confirmed at Begin; other threads read as outside a session. A
// second Begin on a thread replaces its first session. A read given the very
// buffer Begin was given is taken for the session's path without comparing its
// text: the caller keeps that text unchanged until End.
void linux_profile_session_begin(LPCSTR path) noexcept;
void linux_profile_session_end(void) noexcept;

// Heap bytes of the parsed files kept between calls.
size_t linux_profile_kept_bytes(void) noexcept;

// Releases the kept snapshots and the reader's state (and the calling
// thread's session); a later read starts afresh. Called when the library unloads.
void linux_profile_release(void) noexcept;
