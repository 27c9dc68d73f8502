// The table in force and the printf-style conveniences over it.
#include "platform/platform.h"

// Filled by the platform-specific unit; constant-initialised, so the table is
// in force before any load-time constructor runs.
extern const PlatformCalls kSystemPlatform;

const PlatformCalls *g_platform = &kSystemPlatform;

const PlatformCalls &platform_system() { return kSystemPlatform; }

const PlatformCalls *platform_install(const PlatformCalls *calls)
{
    const PlatformCalls *previous = g_platform;
    g_platform = calls ? calls : &platform_system();
    return previous;
}

int platform_fprintf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = platform().vfprintf(stream, format, args);
    va_end(args);
    return written;
}

int platform_snprintf(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = platform().vsnprintf(buffer, size, format, args);
    va_end(args);
    return written;
}
