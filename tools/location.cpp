// The library's file locations, worked out as the library does, and the
// temporary machine-wide location of --ini.
#include "tools/location.h"
#include "tools/messages.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <vector>
#include <system_error>

#include "logging/inc/configuration_walk.h"
#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "platform/host/files.h"
#include "support/domnode.h"
#include "support/helpers.h"
#include "support/locations.h"
#include "tools/files.h"
#include "tools/run_watch.h"

namespace fs = std::filesystem;

namespace {

bool writeWhole(const fs::path &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out.flush());
}

// The private file that stands for the trace file `name` (the `index`th
// named), or none for a name that needs none: one the library cannot open as
// a file (it does not expand, names a folder, or lies in a folder that does
// not exist), for which it writes to standard error whatever the copy says,
// and a relative one, which the run's private current directory keeps private.
std::optional<std::string> privateFile(const std::string &name, size_t index, const std::string &directory)
{
    char expanded[260];
    if (expandConfiguredPath(name.c_str(), expanded, sizeof expanded) != PathExpansion::kExpanded ||
        !sd_path_is_absolute(expanded))
        return std::nullopt;
    const std::string path = expanded;
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash + 1 == path.size() || fileStateOf(path).folder ||
        !fileStateOf(path.substr(0, slash == 0 ? 1 : slash)).folder)
        return std::nullopt;
    std::string base = path.substr(slash + 1);
    if (base.find('%') != std::string::npos)
        base = "trace.log";
    // Names are unique; their base names need not be.
    return directory + "\\" + std::to_string(index) + "-" + base;
}

// The walk's reader that finds the attributes naming a trace file: a
// category's appender and an appender's name, as the loader reads them.
class TraceFileAttributes final : public LogConfigReader {
public:
    void refuse(LogConfigRefusal, const char *) override {}
    void category(const LogConfigCategory &category) override
    {
        found_.insert(sd_dom_attribute(category.element, log4c_word::appender));
    }
    void appender(const LogConfigAppender &appender) override
    {
        found_.insert(sd_dom_attribute(appender.element, log4c_word::name));
    }
    bool names(const sd_dom_node &attribute) const { return found_.count(&attribute) > 0; }

private:
    std::set<const sd_dom_node *> found_;
};

// Gives each trace file met, in document order, its private file.
class PrivateNames {
public:
    PrivateNames(const TraceFileAttributes &files, std::string directory)
        : files_(files), directory_(std::move(directory))
    {
    }

    static const char *rewrite(void *context, const sd_dom_node &attribute)
    {
        auto *self = static_cast<PrivateNames *>(context);
        if (!self->files_.names(attribute))
            return nullptr;
        const std::string name = attribute.value != nullptr ? attribute.value : "";
        auto known = std::find(self->names_.begin(), self->names_.end(), name);
        const size_t index = static_cast<size_t>(known - self->names_.begin()) + 1;
        if (known == self->names_.end())
            self->names_.push_back(name);
        self->written_ = privateFile(name, index, self->directory_).value_or(name);
        return self->written_.c_str();
    }

private:
    const TraceFileAttributes &files_;
    std::string directory_;
    std::vector<std::string> names_; // the names met, numbered from 1
    std::string written_;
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
        TraceFileAttributes files;
        log4c_walk_config(*root, files);
        PrivateNames names(files, directory);
        sd_dom_write(*root, copy, {&PrivateNames::rewrite, &names});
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
    return say("{1} holds characters that the ANSI code page cannot hold: the library cannot reach it, and no "
               "module can either",
               {path});
}

std::unique_ptr<TemporaryLocation> TemporaryLocation::create(const std::string *ini, const std::string *logConfig,
                                                             std::string &error, TraceFiles traceFiles)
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
        error = say("the temporary folder {1}", {*unreachable});
        return nullptr;
    }

    std::error_code failure;
    const fs::path iniDirectory = root / kVendorFolder / kProductFolder;
    fs::create_directories(iniDirectory, failure);
    if (!failure && ini != nullptr) {
        std::string bytes;
        const FileRead read = readToolFile(*ini, kProfileReadLimit, bytes);
        if (read == FileRead::tooLarge) {
            error = *ini + " " +
                    say("is larger than {1} MiB: not read (a brelo.ini of 254 resources takes some 20 KB)",
                        {std::to_string(kProfileReadLimit >> 20)});
            return nullptr;
        }
        if (read != FileRead::ok || !writeWhole(iniDirectory / kConfigFileName, bytes)) {
            error = say("cannot copy {1} into {2}", {*ini, toolPathText(iniDirectory)});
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
            error = say("{1} is larger than {2} MiB: the library refuses it and tracing stays off",
                        {*logConfig, std::to_string(kLogConfigReadLimit >> 20)});
            return nullptr;
        }
        const std::string libraryTraceDirectory = libraryRoot + "\\" + kTraceFolder.text;
        if (read != FileRead::ok || (traceFiles == TraceFiles::private_ &&
                                     !privateTraceConfiguration(*logConfig, libraryTraceDirectory, xml))) {
            error = say("cannot read {1}", {*logConfig});
            return nullptr;
        }
        if (!writeWhole(traceDirectory / "log4crc.xml", xml)) {
            error = say("cannot write into {1}", {toolPathText(traceDirectory)});
            return nullptr;
        }
    }
    if (failure) {
        error = say("cannot lay out {1}: {2}", {made, failure.message()});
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
