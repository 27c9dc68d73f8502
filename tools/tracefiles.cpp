// Reading log4crc.xml as the logging start-up does, and the trace files it names.
#include "tools/tracefiles.h"
#include "tools/messages.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "logging/inc/configuration_walk.h"
#include "logging/inc/priority.h"
#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "base/ascii.h"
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

// Whether `type` names an appender type the start-up registers.
bool knownAppenderType(const std::string &type)
{
    // The comparison is exact, case included; describeAppender() marks an appender of another type
    // as writing nothing.
    for (const log4c_appender_type *known : log4c_builtin_appender_types)
        if (type == known->name)
            return true;
    return false;
}

// The file an appender writes, with the type and layout the file gives it
// last (a new appender's when it gives none).
TraceFile describeAppender(const std::string &name, const std::string &type, const std::string &layout)
{
    TraceFile file;
    file.appender = name;
    file.type = type;
    file.layout = layout;
    file.writes = knownAppenderType(file.type);
    if (file.type == log4c_appender_type_stream.name) {
        // What the appender opens; a name it cannot use shows as far as it expands.
        char expanded[260];
        expandConfiguredPath(name.c_str(), expanded, sizeof expanded);
        file.path = expanded;
    } else {
        file.path = name;
    }
    // For a type that writes nothing, the size stays -1 and the backups stay empty, even if a file
    // of that name exists.
    if (file.writes) {
        file.size = fileSize(file.path);
        // A missing number does not end the search: with backups 1 and 3 on disk both are listed,
        // each under its own number.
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

// The walk's reader that describes the trace files: the appenders the
// categories name, in order, with the type and layout each ends with, and
// the options of rotation and indentation.
class TraceSetupReader final : public LogConfigReader {
public:
    explicit TraceSetupReader(TraceSetup &setup) : setup_(setup) {}

    // Records only the reason. `accepted` keeps its initial false here; finished() is what sets
    // it.
    void refuse(LogConfigRefusal why, const char *found) override
    {
        if (why == LogConfigRefusal::rootName)
            setup_.problem = say("the root element of log4crc.xml is <{1}>, not <{2}>", {found, log4c_root_element});
        else
            setup_.problem = say("log4crc.xml has version \"{1}\", not \"{2}\"", {found, log4c_version});
    }

    void option(const LogConfigOption &option) override
    {
        const std::string_view name = log4c_options[option.index].name;
        // The two rotation options are read from the element's text, the indentation from its
        // attribute. Without that attribute `setup_.indentation` stays empty, which differs from
        // an empty unit.
        if (name == word::nbmaxfile)
            setup_.nbmaxfile = configDecimal(option.text);
        else if (name == word::filesize)
            setup_.filesize = configDecimal(option.text);
        else if (name == word::indentation && option.attribute)
            setup_.indentation = indentationText(option.attribute);
    }

    void category(const LogConfigCategory &category) override
    {
        // Every category goes to `tuxan_`, which picks out those it needs. The appender names are
        // kept once each, in the order of their first mention.
        tuxan_.apply(category);
        if (category.appender &&
            std::find(appenders_.begin(), appenders_.end(), category.appender) == appenders_.end())
            appenders_.emplace_back(category.appender);
    }

    void appender(const LogConfigAppender &appender) override
    {
        if (!appender.name)
            return;
        // Type and layout are overwritten separately, and only when given. An appender first given
        // type "stream2" and later only a layout ends with both.
        auto &[type, layout] = kinds_[appender.name];
        if (appender.type)
            type = appender.type;
        if (appender.layout)
            layout = appender.layout;
    }

    // The files can be described only now, because a later element may still change a category's
    // appender or an appender's type and layout.
    void finished() override
    {
        setup_.accepted = true;
        setup_.priority = tuxan_.priority();
        setup_.additive = tuxan_.additive();
        setup_.ownAppender = tuxan_.ownAppender();
        const std::optional<std::string> tuxanAppender = tuxan_.appender();
        // The appender that an additive TUXAN falls back on need not be named by any category, so
        // it is added last when the list lacks it.
        if (tuxanAppender && std::find(appenders_.begin(), appenders_.end(), *tuxanAppender) == appenders_.end())
            appenders_.push_back(*tuxanAppender);
        for (const std::string &name : appenders_) {
            const auto given = kinds_.find(name);
            // Both an appender without an element and an element without a type get the first
            // built-in type; the layout falls back in the same way.
            const std::string type = given != kinds_.end() && given->second.first ? *given->second.first
                                                                                  : log4c_builtin_appender_types[0]->name;
            const std::string layout =
                given != kinds_.end() && given->second.second ? *given->second.second : log4c_default_layout;
            setup_.files.push_back(describeAppender(name, type, layout));
            // When TUXAN writes nowhere, `tuxanAppender` is empty and equals no name, so
            // `setup_.tuxan` stays empty.
            if (name == tuxanAppender)
                setup_.tuxan = setup_.files.back();
        }
    }

private:
    // Filled in place, so the setup must outlive the reader.
    TraceSetup &setup_;
    std::vector<std::string> appenders_;
    TraceCategory tuxan_;
    // By appender name, the type and then the layout; an empty optional means that no element gave
    // it.
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> kinds_;
};

std::string readFrom(const std::string &path, long offset)
{
    std::string content;
    readFileFrom(path, offset, content);
    return content;
}

} // namespace

// To be called in the order of the file: for priority, additivity and appender, the last value
// given wins. A category without a name changes nothing.
void TraceCategory::apply(const LogConfigCategory &category)
{
    const bool tuxan = category.name && std::string_view(category.name) == log4c_trace_category;
    const bool root = category.name && std::string_view(category.name) == log4c_root_category;
    // From the root category only the priority is used; the return below drops its additivity and
    // appender.
    if (category.priority && (tuxan || root))
        (tuxan ? priority_ : rootPriority_) = log4c_priority_from_string(category.priority);
    if (!tuxan)
        return;
    // Unlike the other members, this one keeps the first element seen and ignores later ones.
    first_ = first_ ? first_ : category.element;
    // A word that is neither of the two leaves the value of an earlier element, or the default
    // true, in force.
    if (category.additivity && equalsIgnoringAsciiCase(category.additivity, word::notAdditive))
        additive_ = false;
    else if (category.additivity && equalsIgnoringAsciiCase(category.additivity, word::additive))
        additive_ = true;
    if (category.appender)
        own_ = category.appender;
}

// The root's priority is consulted only here, so it does not matter whether root stands before or
// after TUXAN in the file.
std::string TraceCategory::priority() const
{
    return log4c_priority_to_string(priority_ != LOG4C_PRIORITY_NOTSET ? priority_ : rootPriority_);
}

// An appender of its own wins whatever the additivity. Otherwise the category's name doubles as
// the name of the root's appender.
std::optional<std::string> TraceCategory::appender() const
{
    if (own_)
        return own_;
    if (additive_)
        return std::string(log4c_trace_category);
    return std::nullopt;
}

// Each early return leaves `accepted` false and a `problem` for the user, with the directory, file
// name and size already filled in.
TraceSetup inspectTraceSetup()
{
    TraceSetup setup;
    setup.directory = expandedTraceDirectory();
    setup.configFile = setup.directory + "\\log4crc.xml";
    setup.configSize = fileSize(setup.configFile);
    // A negative size means absent. A file of 0 bytes exists and gets its own message further
    // down, after the check on who could have changed it.
    if (setup.configSize < 0) {
        setup.problem = tr("there is no log4crc.xml in the trace configuration directory");
        return setup;
    }
    // Comes before the content is read below, so a file refused here is neither examined for its
    // encoding nor parsed.
    if (const std::optional<std::string> untrusted = untrustedConfiguration(setup.configFile)) {
        setup.problem = say("log4crc.xml is {1}", {*untrusted});
        setup.untrusted = true;
        return setup;
    }
    if (setup.configSize == 0) {
        setup.problem = tr("log4crc.xml is empty");
        return setup;
    }
    std::string start;
    // Four bytes are enough to judge the encoding. If they cannot be read, nothing is reported
    // here and the parser below gives the verdict.
    if (readToolFile(setup.configFile, 4, start) != FileRead::unreadable) {
        if (const std::optional<std::string> why = unreadableEncoding(start)) {
            setup.problem = say("log4crc.xml cannot be read: {1}", {*why});
            return setup;
        }
    }
    sd_dom_node *root = sd_dom_node_new(nullptr, nullptr);
    if (root == nullptr || sd_dom_read_file(root, setup.configFile.c_str()) != 0) {
        setup.problem = tr("log4crc.xml is not well-formed in the subset of XML the library reads");
    } else {
        // The walk reports through the reader's callbacks, which write into `setup`. The reader
        // may hold pointers to elements of the tree, so it stays in this block and is gone before
        // the tree is deleted.
        TraceSetupReader reader(setup);
        log4c_walk_config(*root, reader);
    }
    // Reached after a failed parse as well as after a walk. What `setup` keeps are its own
    // strings, so it can be returned once the tree is gone.
    sd_dom_node_delete(root);
    return setup;
}

std::string indentationText(const char *written)
{
    // The buffer holds as many characters as the written form, plus the terminator;
    // indentationUnit() must not produce more. The resize then cuts the string at the first null.
    std::string unit(strlen(written) + 1, '\0');
    indentationUnit(written, unit.data());
    unit.resize(strlen(unit.c_str()));
    return unit;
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

// Reads the files anew at each call and changes nothing in the capture, so a later call can return
// more lines.
std::vector<TraceLine> TraceCapture::newLines() const
{
    const unsigned long processId = platform().GetCurrentProcessId();
    std::vector<TraceLine> lines;
    // Keeps the lines of this process, and lines without an id when `tail`.
    const auto collect = [&](const std::string &content, bool tail) {
        size_t begin = 0;
        while (begin < content.size()) {
            // A last line without a line end still counts: it runs to the end of the content.
            size_t end = content.find('\n', begin);
            if (end == std::string::npos)
                end = content.size();
            std::string line = content.substr(begin, end - begin);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            begin = end + 1;
            std::optional<TraceLine> parsed = parseTraceLine(line);
            // A process id decides wherever there is one. Without one, a line counts only if the
            // caller passes `tail`, for content known to lie past the mark.
            if (parsed && (parsed->processId ? *parsed->processId == processId : tail)) {
                lines.push_back(std::move(*parsed));
            }
        }
    };
    const long size = fileSize(path);
    // A file now shorter than the mark cannot be the old one with lines added, so it is read from
    // its beginning. With a mark of 500 and a size of 200, all 200 bytes are read.
    const bool grew = size >= start;
    if (rotating) {
        // The backups come first, from 9 down to 1, and the current file last; the lines keep this
        // order. Those without a process id are dropped, since nothing tells which run wrote them.
        for (int number = 9; number >= 1; --number) {
            if (const std::optional<std::string> backup = backupName(path, number))
                collect(readFrom(*backup, 0), false);
        }
        // A file past its mark may also have been rotated and have grown again. With a mark of 500
        // and a size of 800, the first 500 bytes may be new too, so they are searched for lines
        // with this process's id.
        if (grew)
            collect(readFrom(path, 0).substr(0, static_cast<size_t>(start)), false);
        // After a shrink the whole file is read, but lines without an id no longer count, as the
        // mark says nothing about them.
        collect(readFrom(path, grew ? start : 0), grew);
    } else {
        collect(readFrom(path, grew ? start : 0), true);
    }
    return lines;
}

// Depends on the order of the lines: the section is the last one announced before the first error.
// If the load ends without an error, `errorLine` stays empty while `section` may still be set, so
// `errorLine` tells whether a check failed.
FailedCheck findFailedCheck(const std::vector<TraceLine> &lines)
{
    FailedCheck check;
    for (const TraceLine &line : lines) {
        const std::string &message = line.message;
        // The library's own French, as it traces it.
        if (message.rfind(verbatim("Lecture du "), 0) == 0) {
            // 11 is the length of "Lecture du ", so "Lecture du Canal1.PAD1" leaves "Canal1.PAD1".
            check.section = message.substr(11);
        } else if (message == verbatim("Recuperation du nombre de canaux")) {
            // This message must match as a whole and names no section itself, so the section is
            // filled in here.
            check.section = "CONFIG";
        } else if (line.priority == kErrorPriority) {
            check.errorLine = message;
            break;
        } else if (message.rfind(verbatim("[usInitialiser code retour"), 0) == 0) {
            break; // the end of the first load
        }
    }
    return check;
}
