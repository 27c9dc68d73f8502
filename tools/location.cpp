// The library's file locations, worked out as the library does, and the
// temporary machine-wide location of --ini.
#include "tools/location.h"

#include <random>
#include <system_error>

#include "platform/platform.h"
#include "support/helpers.h"

namespace fs = std::filesystem;

namespace {

std::string environment(const char *name)
{
    const char *value = platform().getenv(name);
    return value != nullptr ? value : "";
}

void appendSeparator(std::string &path)
{
    if (path.empty() || path.back() != '\\')
        path += '\\';
}

bool opens(const std::string &path)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    platform().fclose(file);
    return true;
}

} // namespace

std::unique_ptr<TemporaryLocation> TemporaryLocation::create(const fs::path &ini, const fs::path *logConfig,
                                                             std::string &error)
{
    std::error_code failure;
    const fs::path base = fs::temp_directory_path(failure);
    if (failure) {
        error = "no temporary directory: " + failure.message();
        return nullptr;
    }
    std::random_device seed;
    std::mt19937_64 draw(seed());
    fs::path root;
    for (int attempt = 0; attempt < 16 && root.empty(); ++attempt) {
        char name[32];
        platform_snprintf(name, sizeof name, "tuxan-%016llx", static_cast<unsigned long long>(draw()));
        const fs::path candidate = base / name;
        if (fs::create_directory(candidate, failure))
            root = candidate;
    }
    if (root.empty()) {
        error = "cannot create a directory in " + base.string();
        return nullptr;
    }
    fs::permissions(root, fs::perms::owner_all, failure);
    std::unique_ptr<TemporaryLocation> location(new TemporaryLocation(root));

    const fs::path iniDirectory = root / "lumentarvio" / "brelo";
    fs::create_directories(iniDirectory, failure);
    if (!failure)
        fs::copy_file(ini, iniDirectory / "brelo.ini", failure);
    if (!failure && logConfig != nullptr) {
        const fs::path traceDirectory = root / "Application Data" / "lumentarvio" / "brelo";
        fs::create_directories(traceDirectory, failure);
        if (!failure)
            fs::copy_file(*logConfig, traceDirectory / "log4crc.xml", failure);
    }
    if (failure) {
        error = "cannot lay out " + root.string() + ": " + failure.message();
        return nullptr;
    }
    return location;
}

TemporaryLocation::~TemporaryLocation()
{
    std::error_code ignored;
    fs::remove_all(rootPath, ignored);
}

std::string configurationFilePath()
{
    std::string machineWide = environment("ALLUSERSPROFILE");
    appendSeparator(machineWide);
    machineWide += "lumentarvio\\brelo\\brelo.ini";
    if (opens(machineWide))
        return machineWide;

    const std::string windows = environment("WINDIR");
    std::string fallback =
        environment("HOMEDRIVE") + environment("HOMEPATH") + (windows.size() >= 2 ? windows.substr(2) : std::string());
    appendSeparator(fallback);
    return fallback + "brelo.ini";
}

std::string expandedTraceDirectory()
{
    char directory[261] = {};
    platform_snprintf(directory, sizeof directory, "%s", kTraceDirectory);
    sd_expand_env(directory, sizeof directory);
    return directory;
}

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
