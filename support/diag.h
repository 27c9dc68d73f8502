// Diagnostics of the logging machinery itself.
//
// Each writes "[DEBUG] " or "[ERROR] ", the formatted message and "\n" to the
// standard error stream, but only while SD_DEBUG (for sd_debug) or SD_ERROR
// (for sd_error) is defined in the environment, whatever its value. The
// variable is looked up at every call.
#pragma once

#include "platform/win32.h"

// Returns the number of characters written (prefix, message and line end);
// 0 when SD_DEBUG is not defined.
int sd_debug(const char *format, ...) TUXAN_PRINTF(1, 2);

// Returns the number of characters written; 0 when SD_ERROR is not defined.
int sd_error(const char *format, ...) TUXAN_PRINTF(1, 2);

// 1 when sd_debug (SD_DEBUG defined) or sd_error (SD_ERROR defined) would
// write now, else 0: for callers that skip work whose only result is a
// diagnostic. Looked up at every call, as the diagnostics do.
int sd_debug_enabled(void);
int sd_error_enabled(void);
