// Where the library's files lie: brelo.ini found from the environment, and
// configured paths expanded.
#include "support/locations.h"

#include <string.h>

#include <string_view>

#include "platform/platform.h"
#include "support/helpers.h"
#include "support/trust.h"

namespace {

constexpr size_t kPathSize = 260; // paths hold at most 259 characters

// A path assembled piece by piece in a fixed buffer; once a piece does not
// fit the path is lost for good, never cut into the name of another file.
class PathBuilder {
public:
    void append(std::string_view piece)
    {
        if (piece.empty() || overflowed)
            return;
        if (piece.size() >= sizeof text - length) {
            overflowed = true;
            return;
        }
        memcpy(text + length, piece.data(), piece.size());
        length += piece.size();
        text[length] = '\0';
    }
    void appendSeparator()
    {
        if (length == 0 || text[length - 1] != '\\')
            append("\\");
    }
    // The path, or null when it could not be held whole.
    const char *path() const { return overflowed ? nullptr : text; }

private:
    char text[kPathSize] = {};
    size_t length = 0;
    bool overflowed = false;
};

std::string_view variable(const char *name)
{
    const char *value = platform().getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Copies `text` whole into `size` bytes, the rest zero-filled; false, and
// nothing copied, when it does not fit.
bool copyWhole(char *destination, size_t size, const char *text)
{
    size_t length = strlen(text);
    if (length >= size)
        return false;
    memset(destination, 0, size);
    memcpy(destination, text, length);
    return true;
}

} // namespace

bool opensForReading(const char *path)
{
    FILE *file = platform().fopen(path, "r");
    if (!file)
        return false;
    platform().fclose(file);
    return true;
}

PathExpansion expandConfiguredPath(const char *text, char *path, size_t size)
{
    if (size == 0)
        return PathExpansion::kTooLong;
    path[0] = '\0';
    if (!text || strlen(text) >= size)
        return PathExpansion::kTooLong;
    memcpy(path, text, strlen(text) + 1);
    return sd_expand_path(path, size) == 0 ? PathExpansion::kExpanded : PathExpansion::kUnexpanded;
}

void locateConfigFile(char *path, size_t size)
{
    PathBuilder machineWide;
    machineWide.append(variable("ALLUSERSPROFILE"));
    machineWide.appendSeparator();
    machineWide.append(kBreloFolder.text);
    machineWide.appendSeparator();
    machineWide.append(kConfigFileName);
    // A file that another user could have put or changed there is as one
    // that is not there.
    if (machineWide.path() && opensForReading(machineWide.path()) &&
        configFileTrusted(machineWide.path(), ConfigFileKind::kBreloIni) && copyWhole(path, size, machineWide.path()))
        return;

    PathBuilder fallback;
    fallback.append(variable("HOMEDRIVE"));
    fallback.append(variable("HOMEPATH"));
    std::string_view windir = variable("WINDIR");
    fallback.append(windir.size() >= 2 ? windir.substr(2) : std::string_view());
    fallback.appendSeparator();
    fallback.append(kConfigFileName);
    if (!fallback.path() || !copyWhole(path, size, fallback.path()))
        memset(path, 0, size);
}
