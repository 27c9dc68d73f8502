// The library's file locations, worked out as the library does, and the
// temporary machine-wide location of --ini.
#include "tools/location.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <fstream>
#include <string_view>
#include <vector>
#include <system_error>

#include "platform/platform.h"
#include "platform/process.h"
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
            if (fileAttribute != nullptr &&
                xml.compare(attributeStart, attributeEnd - attributeStart, fileAttribute) == 0) {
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

fs::path toolPath(const std::string &utf8)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(utf8.data()), utf8.size()));
}

std::string toolPathText(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char *>(text.data()), text.size());
}

std::optional<std::string> libraryPathProblem(const std::string &path, std::string &libraryPath)
{
    if (platform_ansi_from_utf8(path, libraryPath))
        return std::nullopt;
    return path + " holds characters that the ANSI code page cannot hold: the library cannot reach it, and no "
                  "module can either";
}

FileRead readToolFile(const std::string &path, size_t limit, std::string &content)
{
    FILE *file = platform_open_file(path, "rb");
    if (file == nullptr)
        return FileRead::unreadable;
    FileRead result = FileRead::ok;
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        const size_t room = limit - std::min(limit, content.size());
        content.append(block, std::min(got, room));
        if (got > room) {
            result = FileRead::tooLarge;
            break;
        }
    }
    if (result == FileRead::ok && ferror(file))
        result = FileRead::unreadable;
    fclose(file);
    return result;
}

std::unique_ptr<TemporaryLocation> TemporaryLocation::create(const std::string *ini, const std::string *logConfig,
                                                             std::string &error)
{
    // Made afresh, for this user alone: never a folder that someone else could have made first.
    const std::string made = platform_private_directory("tuxan", error);
    if (made.empty())
        return nullptr;
    const fs::path root = toolPath(made);
    std::string libraryRoot;
    const std::optional<std::string> unreachable = libraryPathProblem(made, libraryRoot);
    std::unique_ptr<TemporaryLocation> location(new TemporaryLocation(root, libraryRoot));
    if (unreachable) {
        error = "the temporary folder " + *unreachable;
        return nullptr;
    }

    std::error_code failure;
    const fs::path iniDirectory = root / "lumentarvio" / "brelo";
    fs::create_directories(iniDirectory, failure);
    if (!failure && ini != nullptr) {
        std::string bytes;
        const FileRead read = readToolFile(*ini, kProfileReadLimit, bytes);
        if (read == FileRead::tooLarge) {
            error = *ini + " is larger than " + std::to_string(kProfileReadLimit >> 20) +
                    " MiB: not read (a brelo.ini of 254 resources takes some 20 KB)";
            return nullptr;
        }
        if (read != FileRead::ok || !writeWhole(iniDirectory / "brelo.ini", bytes)) {
            error = "cannot copy " + *ini + " into " + toolPathText(iniDirectory);
            return nullptr;
        }
    }
    const fs::path traceDirectory = root / "Application Data" / "lumentarvio" / "brelo";
    if (!failure)
        fs::create_directories(traceDirectory, failure);
    if (!failure && logConfig != nullptr) {
        std::string xml;
        const FileRead read = readToolFile(*logConfig, kLogConfigReadLimit, xml);
        if (read == FileRead::tooLarge) {
            error = *logConfig + " is larger than " + std::to_string(kLogConfigReadLimit >> 20) +
                    " MiB: the library refuses it and tracing stays off";
            return nullptr;
        }
        if (read != FileRead::ok) {
            error = "cannot read " + *logConfig;
            return nullptr;
        }
        const std::string libraryTraceDirectory = libraryRoot + "\\Application Data\\lumentarvio\\brelo";
        if (!writeWhole(traceDirectory / "log4crc.xml", withPrivateTraceFiles(xml, libraryTraceDirectory))) {
            error = "cannot write into " + toolPathText(traceDirectory);
            return nullptr;
        }
    }
    if (failure) {
        error = "cannot lay out " + made + ": " + failure.message();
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
