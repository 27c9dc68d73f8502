// Where brelo.ini is looked for: the path worked out from the environment.
#include <string.h>

#include <string_view>

#include "config/location.h"
#include "config/tables.h"
#include "platform/platform.h"

namespace {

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

bool opensForReading(const char *path)
{
    FILE *file = platform().fopen(path, "r");
    if (!file)
        return false;
    platform().fclose(file);
    return true;
}

} // namespace

void locateConfigFile(char *path, size_t size)
{
    PathBuilder machineWide;
    machineWide.append(variable("ALLUSERSPROFILE"));
    machineWide.appendSeparator();
    machineWide.append("lumentarvio\\brelo\\");
    machineWide.append("brelo.ini");
    if (machineWide.path() && opensForReading(machineWide.path()) && copyText(path, size, machineWide.path()))
        return;

    PathBuilder fallback;
    fallback.append(variable("HOMEDRIVE"));
    fallback.append(variable("HOMEPATH"));
    std::string_view windir = variable("WINDIR");
    fallback.append(windir.size() >= 2 ? windir.substr(2) : std::string_view());
    fallback.appendSeparator();
    fallback.append("brelo.ini");
    if (!fallback.path() || !copyText(path, size, fallback.path()))
        copyText(path, size, "");
}
