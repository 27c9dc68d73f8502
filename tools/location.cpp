// The library's file locations, worked out as the library does, and the
// temporary machine-wide location of --ini.
#include "tools/location.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>
#include <system_error>

#include "platform/platform.h"
#include "support/rules.h"
#include "support/helpers.h"

namespace fs = std::filesystem;

bool readFileFrom(const std::string &path, long offset, std::string &content)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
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

namespace {

bool writeWhole(const fs::path &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out.flush());
}

// The private file that stands for the trace file `name` (the `index`th
// named), or none for a name the run's current directory already keeps
// private: a relative name without a reference.
std::optional<std::string> privateFile(const std::string &name, size_t index, const std::string &directory)
{
    const size_t slash = name.find_last_of("\\/:");
    if (slash == std::string::npos && name.find('%') == std::string::npos)
        return std::nullopt;
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base.find('%') != std::string::npos)
        base = "trace.log";
    // Names are unique; their base names need not be.
    return directory + "\\" + std::to_string(index) + "-" + base;
}

size_t skipBlanks(const std::string &text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

size_t skipName(const std::string &text, size_t at)
{
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
                                text[at] == '-' || text[at] == '.' || static_cast<unsigned char>(text[at]) >= 0x80))
        ++at;
    return at;
}

} // namespace

std::string withPrivateTraceFiles(const std::string &xml, const std::string &directory)
{
    std::string result;
    std::vector<std::string> names;
    size_t at = 0;
    while (at < xml.size()) {
        const size_t open = xml.find('<', at);
        if (open == std::string::npos)
            break;
        if (xml.compare(open, 4, "<!--") == 0) {
            const size_t close = xml.find("-->", open + 4);
            const size_t next = close == std::string::npos ? xml.size() : close + 3;
            result.append(xml, at, next - at);
            at = next;
            continue;
        }
        // Copy up to and with the element name, then attribute by attribute.
        size_t cursor = skipBlanks(xml, open + 1);
        const size_t nameEnd = skipName(xml, cursor);
        const std::string element = xml.substr(cursor, nameEnd - cursor);
        result.append(xml, at, nameEnd - at);
        cursor = nameEnd;
        const char *fileAttribute = element == "category" ? "appender" : element == "appender" ? "name" : nullptr;
        for (;;) {
            const size_t attributeStart = skipBlanks(xml, cursor);
            const size_t attributeEnd = skipName(xml, attributeStart);
            if (attributeEnd == attributeStart)
                break;
            const size_t equals = skipBlanks(xml, attributeEnd);
            if (equals >= xml.size() || xml[equals] != '=')
                break;
            const size_t quote = skipBlanks(xml, equals + 1);
            if (quote >= xml.size() || (xml[quote] != '"' && xml[quote] != '\''))
                break;
            const size_t closing = xml.find(xml[quote], quote + 1);
            if (closing == std::string::npos)
                break;
            result.append(xml, cursor, quote + 1 - cursor);
            const std::string value = xml.substr(quote + 1, closing - quote - 1);
            std::optional<std::string> replacement;
            if (fileAttribute != nullptr && xml.compare(attributeStart, attributeEnd - attributeStart, fileAttribute) == 0) {
                auto known = std::find(names.begin(), names.end(), value);
                const size_t index = static_cast<size_t>(known - names.begin()) + 1;
                if (known == names.end())
                    names.push_back(value);
                replacement = privateFile(value, index, directory);
            }
            result += replacement.value_or(value);
            result += xml[closing];
            cursor = closing + 1;
        }
        at = cursor;
    }
    result.append(xml, std::min(at, xml.size()), std::string::npos);
    return result;
}

std::unique_ptr<TemporaryLocation> TemporaryLocation::create(const fs::path *ini, const fs::path *logConfig,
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
    if (!failure && ini != nullptr) {
        // Read through the platform, which takes the library's own paths (backslashes) too.
        std::string bytes;
        if (!readWholeFile(ini->string(), bytes) || !writeWhole(iniDirectory / "brelo.ini", bytes)) {
            error = "cannot copy " + ini->string() + " into " + iniDirectory.string();
            return nullptr;
        }
    }
    const fs::path traceDirectory = root / "Application Data" / "lumentarvio" / "brelo";
    if (!failure)
        fs::create_directories(traceDirectory, failure);
    if (!failure && logConfig != nullptr) {
        std::string xml;
        if (!readWholeFile(logConfig->string(), xml)) {
            error = "cannot read " + logConfig->string();
            return nullptr;
        }
        if (!writeWhole(traceDirectory / "log4crc.xml", withPrivateTraceFiles(xml, traceDirectory.string()))) {
            error = "cannot write into " + traceDirectory.string();
            return nullptr;
        }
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
    char path[260];
    locateConfigFile(path, sizeof path);
    return path;
}

std::string expandedTraceDirectory()
{
    // As the logging start-up expands the directory it is given.
    char directory[261];
    expandConfiguredPath(kTraceDirectory, directory, sizeof directory);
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
