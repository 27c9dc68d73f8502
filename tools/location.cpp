// The library's file locations, worked out as the library does, and the
// temporary machine-wide location of --ini.
#include "tools/location.h"

#include <algorithm>
#include <optional>
#include <fstream>
#include <string_view>
#include <vector>
#include <system_error>

#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "platform/host/files.h"
#include "support/domnode.h"
#include "support/helpers.h"
#include "support/locations.h"
#include "tools/files.h"

namespace fs = std::filesystem;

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

template <typename Visit> void forEachNode(const sd_list *list, Visit visit)
{
    if (list == nullptr)
        return;
    for (sd_list_node *item = sd_list_first(const_cast<sd_list *>(list)); item != nullptr; item = sd_list_next(item))
        if (const auto *node = static_cast<const sd_dom_node *>(item->data); node != nullptr && node->name != nullptr)
            visit(*node);
}

// A tree of the XML reader written back as a document that the reader reads
// into the same tree: names and texts as read (the reader knows no entity,
// so none is made), each attribute value in the quotes it does not hold, an
// element's text (its last character data) after its children.
class TreeWriter {
public:
    TreeWriter(std::string directory, std::string &out) : directory_(std::move(directory)), out_(out) {}

    void element(const sd_dom_node &node, int depth)
    {
        // The trace files a category or an appender names, below the root.
        const std::string_view fileAttribute = depth != 1                         ? std::string_view()
                                               : node.name == log4c_word::category ? log4c_word::appender
                                               : node.name == log4c_word::appender ? log4c_word::name
                                                                                   : std::string_view();
        out_ += '<';
        out_ += node.name;
        forEachNode(node.attributes, [&](const sd_dom_node &attribute) {
            std::string value = attribute.value != nullptr ? attribute.value : "";
            if (!fileAttribute.empty() && attribute.name == fileAttribute)
                value = privateName(value);
            const char quote = value.find('"') == std::string::npos ? '"' : '\'';
            out_ += ' ';
            out_ += attribute.name;
            out_ += '=';
            out_ += quote;
            out_ += value;
            out_ += quote;
        });
        out_ += '>';
        forEachNode(node.children, [&](const sd_dom_node &child) {
            if (std::string_view(child.name) == "#comment") {
                out_ += "<!--";
                out_ += child.value != nullptr ? child.value : "";
                out_ += "-->";
            } else {
                element(child, depth + 1);
            }
        });
        if (node.value != nullptr)
            out_ += node.value;
        out_ += "</";
        out_ += node.name;
        out_ += ">\n";
    }

private:
    std::string privateName(const std::string &name)
    {
        auto known = std::find(names_.begin(), names_.end(), name);
        const size_t index = static_cast<size_t>(known - names_.begin()) + 1;
        if (known == names_.end())
            names_.push_back(name);
        return privateFile(name, index, directory_).value_or(name);
    }

    std::string directory_;
    std::string &out_;
    std::vector<std::string> names_; // the names met, numbered from 1
};

} // namespace

bool privateTraceConfiguration(const std::string &path, const std::string &directory, std::string &copy)
{
    copy.clear();
    // Read as the library reads it, in text mode, by its path as the tool holds it.
    FILE *stream = platform_open_file(path, "r");
    if (stream == nullptr)
        return false;
    sd_dom_node *root = nullptr;
    const int status = sd_dom_read_stream(&root, stream);
    platform().fclose(stream);
    if (status == 0 && root != nullptr) {
        TreeWriter(directory, copy).element(*root, 0);
        sd_dom_node_delete(root);
        return true;
    }
    sd_dom_node_delete(root);
    // Refused (or empty): the library refuses the same bytes in the copy.
    return readToolFile(path, kLogConfigReadLimit, copy) == FileRead::ok;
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
    const fs::path iniDirectory = root / kVendorFolder / kProductFolder;
    fs::create_directories(iniDirectory, failure);
    if (!failure && ini != nullptr) {
        std::string bytes;
        const FileRead read = readToolFile(*ini, kProfileReadLimit, bytes);
        if (read == FileRead::tooLarge) {
            error = *ini + " is larger than " + std::to_string(kProfileReadLimit >> 20) +
                    " MiB: not read (a brelo.ini of 254 resources takes some 20 KB)";
            return nullptr;
        }
        if (read != FileRead::ok || !writeWhole(iniDirectory / kConfigFileName, bytes)) {
            error = "cannot copy " + *ini + " into " + toolPathText(iniDirectory);
            return nullptr;
        }
    }
    const fs::path traceDirectory = root / kApplicationDataFolder / kVendorFolder / kProductFolder;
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
        const std::string libraryTraceDirectory = libraryRoot + "\\" + kTraceFolder.text;
        if (read != FileRead::ok || !privateTraceConfiguration(*logConfig, libraryTraceDirectory, xml)) {
            error = "cannot read " + *logConfig;
            return nullptr;
        }
        if (!writeWhole(traceDirectory / "log4crc.xml", xml)) {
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
