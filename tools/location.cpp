// The library's file locations, worked out as the library does, and the
// temporary machine-wide location of --ini.
#include "tools/location.h"

#include <algorithm>
#include <optional>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>
#include <system_error>

#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "support/domnode.h"
#include "support/helpers.h"
#include "support/rules.h"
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
    // Read as the library reads it: through the platform, in text mode.
    FILE *stream = platform().fopen(path.c_str(), "r");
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
    return readWholeFile(path, copy);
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
        if (!privateTraceConfiguration(logConfig->string(), traceDirectory.string(), xml)) {
            error = "cannot read " + logConfig->string();
            return nullptr;
        }
        if (!writeWhole(traceDirectory / "log4crc.xml", xml)) {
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
