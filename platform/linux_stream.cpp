// Linux: paths with backslashes, and C streams with msvcrt's text mode.
#include "platform/linux_stream.h"

std::string linux_path(const char *path)
{
    std::string converted = path ? path : "";
    for (char &c : converted)
        if (c == '\\')
            c = '/';
    return converted;
}

// TODO(platform): text-mode translation.
FILE *linux_fopen(const char *path, const char *mode)
{
    if (!path || !mode)
        return nullptr;
    return fopen(linux_path(path).c_str(), mode);
}
