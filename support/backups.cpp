// The names of a trace file's backups.
#include "support/backups.h"

#include <string.h>

namespace {

constexpr size_t kPathSize = 260; // paths hold at most 259 characters

} // namespace

bool backupName(const char *path, int number, char *name, size_t nameSize)
{
    if (number < 1 || number > kMaxBackups)
        return false;
    const char *dot = strrchr(path, '.');
    if (!dot)
        return false;
    size_t pathLength = strlen(path);
    size_t stem = static_cast<size_t>(dot - path);
    size_t length = pathLength > stem + 5 ? pathLength : stem + 5;
    if (length + 1 > nameSize || length > kPathSize - 1)
        return false;
    memcpy(name, path, pathLength);
    name[stem] = static_cast<char>('0' + number);
    memcpy(name + stem + 1, ".bak", 4);
    name[length] = '\0';
    return true;
}
