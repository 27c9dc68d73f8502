// Linux: the Win32 last-error of the calling thread, set by the Linux layer
// where Windows sets it.
#pragma once

#include "platform/win32.h"

DWORD linux_last_error(void) noexcept;
void linux_set_last_error(DWORD code) noexcept;

// The last-error Windows gives for the failure that `error` (an errno) tells of.
DWORD linux_error_from_errno(int error) noexcept;
