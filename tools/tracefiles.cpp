// Reading log4crc.xml as the logging start-up does, and the trace files it names.
#include "tools/tracefiles.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "support/domnode.h"
#include "support/helpers.h"
#include "support/backups.h"
#include "support/locations.h"
#include "support/log4crc_values.h"
#include "tools/files.h"
#include "tools/lint_logconfig.h"
#include "tools/location.h"

namespace {

namespace word = log4c_word;

// The priority name of the library's errors.
constexpr std::string_view kErrorPriority = "ERROR";

// The indentation unit as the library builds it.
std::string indentation(const char *written)
{
    std::string unit(strlen(written) + 1, '\0');
    indentationUnit(written, unit.data());
    unit.resize(strlen(unit.c_str()));
    return unit;
}

const char *attribute(const sd_dom_node *node, std::string_view name)
{
    const sd_dom_node *found = sd_dom_node_attribute(node, std::string(name).c_str());
    return found != nullptr ? found->value : nullptr;
}

template <typename Visit> void forEachChild(const sd_dom_node *node, Visit visit)
{
    if (node == nullptr || node->children == nullptr)
        return;
    for (sd_list_node *item = sd_list_first(node->children); item != nullptr; item = sd_list_next(item)) {
        const auto *child = static_cast<const sd_dom_node *>(item->data);
        if (child != nullptr && child->name != nullptr)
            visit(*child);
    }
}

bool named(const sd_dom_node &node, std::string_view name) { return node.name != nullptr && name == node.name; }

void readOptions(const sd_dom_node &config, TraceSetup &setup)
{
    forEachChild(&config, [&](const sd_dom_node &option) {
        if (named(option, word::nbmaxfile))
            setup.nbmaxfile = configDecimal(option.value);
        if (named(option, word::filesize))
            setup.filesize = configDecimal(option.value);
        if (named(option, word::indentation)) {
            if (const char *type = attribute(&option, word::type))
                setup.indentation = indentation(type);
        }
    });
}

// Whether `type` names an appender type the start-up registers.
bool knownAppenderType(const std::string &type)
{
    for (const log4c_appender_type *known : log4c_builtin_appender_types)
        if (type == known->name)
            return true;
    return false;
}

// The file an appender writes, from the last type and layout the file gives
// it; a new appender's when the file gives none.
TraceFile describeAppender(const sd_dom_node &root, const std::string &name)
{
    TraceFile file;
    file.appender = name;
    file.type = log4c_builtin_appender_types[0]->name;
    file.layout = log4c_default_layout;
    forEachChild(&root, [&](const sd_dom_node &element) {
        const char *elementName = attribute(&element, word::name);
        if (!named(element, word::appender) || elementName == nullptr || name != elementName)
            return;
        if (const char *type = attribute(&element, word::type))
            file.type = type;
        if (const char *layout = attribute(&element, word::layout))
            file.layout = layout;
    });
    file.writes = knownAppenderType(file.type);
    if (file.type == log4c_appender_type_stream.name) {
        // What the appender opens; a name it cannot use shows as far as it expands.
        char expanded[260];
        expandConfiguredPath(name.c_str(), expanded, sizeof expanded);
        file.path = expanded;
    } else {
        file.path = name;
    }
    if (file.writes) {
        file.size = fileSize(file.path);
        for (int number = 1; number <= kMaxBackups; ++number) {
            const std::optional<std::string> backup = backupName(file.path, number);
            if (!backup)
                continue;
            const long size = fileSize(*backup);
            if (size >= 0)
                file.backups.push_back({number, *backup, size});
        }
    }
    return file;
}

void readConfiguration(const sd_dom_node &root, TraceSetup &setup)
{
    std::vector<std::string> appenders;
    // The start-up puts an appender named for the trace category on the root category.
    std::string tuxanAppender = log4c_trace_category;
    forEachChild(&root, [&](const sd_dom_node &element) {
        if (named(element, word::config))
            readOptions(element, setup);
        if (!named(element, word::category))
            return;
        const char *appender = attribute(&element, word::appender);
        if (appender == nullptr)
            return;
        if (std::find(appenders.begin(), appenders.end(), appender) == appenders.end()) {
            appenders.emplace_back(appender);
        }
        const char *category = attribute(&element, word::name);
        if (category != nullptr && std::string_view(category) == log4c_trace_category)
            tuxanAppender = appender;
    });
    if (std::find(appenders.begin(), appenders.end(), tuxanAppender) == appenders.end()) {
        appenders.push_back(tuxanAppender);
    }
    for (const std::string &name : appenders) {
        setup.files.push_back(describeAppender(root, name));
        if (name == tuxanAppender)
            setup.tuxan = setup.files.back();
    }
}

std::string readFrom(const std::string &path, long offset)
{
    std::string content;
    readFileFrom(path, offset, content);
    return content;
}

} // namespace

TraceSetup inspectTraceSetup()
{
    TraceSetup setup;
    setup.directory = expandedTraceDirectory();
    setup.configFile = setup.directory + "\\log4crc.xml";
    setup.configSize = fileSize(setup.configFile);
    if (setup.configSize < 0) {
        setup.problem = "there is no log4crc.xml in the trace configuration directory";
        return setup;
    }
    if (const std::optional<std::string> untrusted = untrustedConfiguration(setup.configFile)) {
        setup.problem = "log4crc.xml is " + *untrusted;
        return setup;
    }
    if (setup.configSize == 0) {
        setup.problem = "log4crc.xml is empty";
        return setup;
    }
    std::string start;
    if (readToolFile(setup.configFile, 4, start) != FileRead::unreadable) {
        if (const std::optional<std::string> why = unreadableEncoding(start)) {
            setup.problem = "log4crc.xml cannot be read: " + *why;
            return setup;
        }
    }
    sd_dom_node *root = sd_dom_node_new(nullptr, nullptr);
    if (root == nullptr || sd_dom_read_file(root, setup.configFile.c_str()) != 0) {
        setup.problem = "log4crc.xml is not well-formed in the subset of XML the library reads";
    } else if (!named(*root, log4c_root_element)) {
        setup.problem = std::string("the root element of log4crc.xml is <") + (root->name ? root->name : "") +
                        ">, not <" + log4c_root_element + ">";
    } else if (const char *version = attribute(root, word::version);
               version != nullptr && std::string_view(version) != log4c_version) {
        setup.problem = std::string("log4crc.xml has version \"") + version + "\", not \"" + log4c_version + "\"";
    } else {
        setup.accepted = true;
        readConfiguration(*root, setup);
    }
    sd_dom_node_delete(root);
    return setup;
}

std::optional<std::string> backupName(const std::string &path, int number)
{
    char name[260];
    if (!::backupName(path.c_str(), number, name, sizeof name))
        return std::nullopt;
    return std::string(name);
}

TraceCapture::TraceCapture(std::string tracePath, bool rotation)
    : path(std::move(tracePath)), rotating(rotation), start(std::max(0L, fileSize(path)))
{
}

std::vector<TraceLine> TraceCapture::newLines() const
{
    const unsigned long processId = platform().GetCurrentProcessId();
    std::vector<TraceLine> lines;
    // Keeps the lines of this process, and lines without an id when `tail`.
    const auto collect = [&](const std::string &content, bool tail) {
        size_t begin = 0;
        while (begin < content.size()) {
            size_t end = content.find('\n', begin);
            if (end == std::string::npos)
                end = content.size();
            std::string line = content.substr(begin, end - begin);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            begin = end + 1;
            std::optional<TraceLine> parsed = parseTraceLine(line);
            if (parsed && (parsed->processId ? *parsed->processId == processId : tail)) {
                lines.push_back(std::move(*parsed));
            }
        }
    };
    const long size = fileSize(path);
    const bool grew = size >= start;
    if (rotating) {
        for (int number = 9; number >= 1; --number) {
            if (const std::optional<std::string> backup = backupName(path, number))
                collect(readFrom(*backup, 0), false);
        }
        if (grew)
            collect(readFrom(path, 0).substr(0, static_cast<size_t>(start)), false);
        collect(readFrom(path, grew ? start : 0), grew);
    } else {
        collect(readFrom(path, grew ? start : 0), true);
    }
    return lines;
}

FailedCheck findFailedCheck(const std::vector<TraceLine> &lines)
{
    FailedCheck check;
    for (const TraceLine &line : lines) {
        const std::string &message = line.message;
        if (message.rfind("Lecture du ", 0) == 0) {
            check.section = message.substr(11);
        } else if (message == "Recuperation du nombre de canaux") {
            check.section = "CONFIG";
        } else if (line.priority == kErrorPriority) {
            check.errorLine = message;
            break;
        } else if (message.rfind("[usInitialiser code retour", 0) == 0) {
            break; // the end of the first load
        }
    }
    return check;
}
