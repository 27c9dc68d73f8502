// Reading files through the platform, whose paths are the library's own
// (backslashes allowed on every build).
#include "tools/files.h"

#include "platform/platform.h"

// Reads a file's bytes or measures its size through platform(), closing what it opened; a failed
// open gives false or -1, and bytes are added after what `content` already holds.
bool readFileFrom(const std::string &path, long offset, std::string &content)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // Offset 0 skips the seek, so reading from the start does not depend on one succeeding.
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
