// Diagnostics of the logging machinery itself, switched on by SD_DEBUG and
// SD_ERROR in the environment (looked up at every call).
#include "support/diag.h"

#include <stdarg.h>

#include "platform/platform.h"

namespace {

// A failed write adds nothing to the count.
int counted(int written) { return written > 0 ? written : 0; }

int diagnose(int enabled, const char *prefix, const char *format, va_list args)
{
    if (!enabled)
        return 0;
    FILE *stream = platform().standardError();
    int total = counted(platform_fprintf(stream, "%s", prefix));
    if (format)
        total += counted(platform().vfprintf(stream, format, args));
    total += counted(platform_fprintf(stream, "\n"));
    return total;
}

} // namespace

int sd_debug(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = diagnose(sd_debug_enabled(), "[DEBUG] ", format, args);
    va_end(args);
    return written;
}

int sd_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = diagnose(sd_error_enabled(), "[ERROR] ", format, args);
    va_end(args);
    return written;
}

int sd_debug_enabled(void) { return platform().getenv("SD_DEBUG") ? 1 : 0; }

int sd_error_enabled(void) { return platform().getenv("SD_ERROR") ? 1 : 0; }
