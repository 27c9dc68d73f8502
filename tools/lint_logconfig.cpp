// Lint of log4crc.xml over the tree the library's XML reader builds.
#include "tools/lint_logconfig.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>

#include "logging/inc/priority.h"
#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "support/ascii.h"
#include "support/domnode.h"
#include "support/helpers.h"
#include "support/rules.h"
#include "support/xmlreader.h"
#include "tools/location.h"
#include "tools/nearest.h"
#include "tools/tracefiles.h"

namespace {

namespace word = log4c_word;

// What the lint knows of an element or an option: its name and attributes.
struct ElementRule {
    std::string_view element;
    std::vector<std::string> attributes;
};

template <size_t N> std::vector<ElementRule> rulesOf(const log4c_element_words (&table)[N])
{
    std::vector<ElementRule> rules;
    for (const log4c_element_words &words : table) {
        ElementRule rule{words.name, {}};
        for (size_t i = 0; i < words.attributeCount; ++i)
            rule.attributes.emplace_back(words.attributes[i]);
        rules.push_back(std::move(rule));
    }
    return rules;
}

template <typename Types> std::vector<std::string> typeNames(const Types &types)
{
    std::vector<std::string> names;
    for (const auto *type : types)
        names.emplace_back(type->name);
    return names;
}

// The elements the logging start-up reads, below the root, and their attributes.
const std::vector<ElementRule> kRootChildren = rulesOf(log4c_elements);
const std::vector<ElementRule> kOptions = rulesOf(log4c_options);
const std::vector<std::string> kRootAttributes(std::begin(log4c_root_attributes), std::end(log4c_root_attributes));
const std::vector<std::string> kAppenderTypes = typeNames(log4c_builtin_appender_types);
const std::vector<std::string> kLayoutTypes = typeNames(log4c_builtin_layout_types);

// The priority names, as the loader reads them.
std::vector<std::string> priorityNames()
{
    std::vector<std::string> names;
    for (int priority = LOG4C_PRIORITY_FATAL; priority <= LOG4C_PRIORITY_NOTSET; priority += 100)
        names.emplace_back(log4c_priority_to_string(priority));
    return names;
}

std::vector<std::string> namesOf(const std::vector<ElementRule> &rules)
{
    std::vector<std::string> names;
    for (const ElementRule &rule : rules)
        names.emplace_back(rule.element);
    return names;
}

const ElementRule *ruleFor(const std::vector<ElementRule> &rules, const char *name)
{
    for (const ElementRule &rule : rules)
        if (name != nullptr && rule.element == name)
            return &rule;
    return nullptr;
}

template <typename Visit> void forEach(sd_list *list, Visit visit)
{
    if (list == nullptr)
        return;
    for (sd_list_node *item = sd_list_first(list); item != nullptr; item = sd_list_next(item)) {
        const auto *node = static_cast<const sd_dom_node *>(item->data);
        if (node != nullptr && node->name != nullptr && std::string_view(node->name) != "#comment")
            visit(*node);
    }
}

const char *attributeValue(const sd_dom_node &node, std::string_view name)
{
    const sd_dom_node *found = sd_dom_node_attribute(&node, std::string(name).c_str());
    return found != nullptr ? (found->value != nullptr ? found->value : "") : nullptr;
}

// Whether a decimal text is a plain number: blanks, a sign and digits, nothing after.
bool plainNumber(std::string_view text)
{
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos)
        return false;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at > digits && text.find_first_not_of(" \t\n\v\f\r", at) == std::string_view::npos;
}

// What to do about a finding of `kind`, in one sentence.
std::string whatToDo(std::string_view kind)
{
    const std::string trace = log4c_trace_category;
    const std::string root = log4c_root_element;
    struct Advice {
        std::string_view kind;
        std::string todo;
    };
    const Advice advice[] = {
        {"root-name", "make the root element <" + root + ">"},
        {"version", "write version=\"" + std::string(log4c_version) + "\", or leave the attribute out"},
        {"unknown-element", "correct its name, or remove it"},
        {"missing-name", "give it a name attribute"},
        {"unknown-attribute", "correct its name, or remove it"},
        {"unknown-type", "give it a type the library has"},
        {"unused-category", "name it " + trace + ", or remove it"},
        {"unknown-priority", "write one of the priority names, DEBUG for everything or ERROR for the errors alone"},
        {"bad-additivity", "write true or false"},
        {"undefined-appender", "add an <appender> element of that name, or name an appender the file defines"},
        {"undefined-layout", "add a <layout> element of that name, or write layout=\"" + std::string(log4c_dated_layout) +
                                 "\""},
        {"missing-directory", "create the directory, or name a trace file in one that exists"},
        {"unknown-variable", "correct the variable's name, or write the directory out"},
        {"unknown-option", "correct its name, or remove it"},
        {"not-a-number", "write the number alone"},
        {"nbmaxfile-range", "write a number from 1 to 9"},
        {"no-trace-category", "add a <category name=\"" + trace + "\"> with its priority and appender"},
        {"unreadable", "make the file readable to the modules' account"},
        {"empty", "write the trace configuration into it, or remove it to leave tracing off"},
        {"encoding", "save it as UTF-8 without a byte-order mark, or in the Windows code page"},
        {"dropped-character", "write the character itself, or remove it"},
        {"xml-syntax", "correct the XML there"},
    };
    for (const Advice &entry : advice)
        if (entry.kind == kind)
            return entry.todo;
    return "";
}

// The variables every Windows machine defines for a process, whoever runs
// it: a log4crc.xml may name them whatever machine lints it.
std::vector<std::string> windowsVariables()
{
    return {"ALLUSERSPROFILE", "APPDATA",      "COMMONPROGRAMFILES", "COMPUTERNAME", "COMSPEC",
            "HOMEDRIVE",       "HOMEPATH",     "LOCALAPPDATA",       "PATH",         "PROGRAMDATA",
            "PROGRAMFILES",    "PUBLIC",       "SYSTEMDRIVE",        "SYSTEMROOT",   "TEMP",
            "TMP",             "USERDOMAIN",   "USERNAME",           "USERPROFILE",  "WINDIR"};
}

bool windowsDefines(std::string_view variable)
{
    for (const std::string &name : windowsVariables())
        if (equalsIgnoringAsciiCase(name, variable))
            return true;
    return false;
}

class LogConfigLint {
public:
    LogConfigLint(std::string shown, LintMachine machine) : sink_(std::move(shown)), machine_(machine) {}

    static void noted(void *context, const sd_dom_node *node, int line)
    {
        static_cast<LogConfigLint *>(context)->lines_[node] = line;
    }

    int lineOf(const sd_dom_node &node) const
    {
        const auto found = lines_.find(&node);
        return found != lines_.end() ? found->second : 0;
    }
    int lineOf(const sd_dom_node &element, std::string_view attribute) const
    {
        const sd_dom_node *found = sd_dom_node_attribute(&element, std::string(attribute).c_str());
        return found != nullptr ? lineOf(*found) : lineOf(element);
    }

    void add(Severity severity, const char *kind, int line, std::string_view key,
             std::optional<std::string> value, const std::string &message)
    {
        sink_.add(severity, kind, line, "", std::string(key), std::move(value), withWhatToDo(message, whatToDo(kind)));
    }

    void lint(const sd_dom_node &root)
    {
        if (std::string_view(root.name) != log4c_root_element) {
            add(Severity::error, "root-name", lineOf(root), root.name, std::nullopt,
                std::string("the root element is <") + root.name + ">, not <" + log4c_root_element +
                    ">: tracing stays off");
            return;
        }
        if (const char *version = attributeValue(root, word::version);
            version && std::string_view(version) != log4c_version) {
            add(Severity::error, "version", lineOf(root, word::version), word::version, version,
                std::string("version \"") + version + "\" is not \"" + log4c_version + "\": tracing stays off");
            return;
        }
        checkAttributes(root, kRootAttributes);
        forEach(root.children, [&](const sd_dom_node &element) {
            const ElementRule *rule = ruleFor(kRootChildren, element.name);
            if (rule == nullptr) {
                add(Severity::warning, "unknown-element", lineOf(element), element.name, std::nullopt,
                    std::string("unknown element <") + element.name + "> is ignored" +
                        didYouMean(element.name, namesOf(kRootChildren)));
                return;
            }
            if (rule->element == word::config) {
                lintOptions(element);
                return;
            }
            checkAttributes(element, rule->attributes);
            if (attributeValue(element, word::name) == nullptr) {
                add(Severity::warning, "missing-name", lineOf(element), element.name, std::nullopt,
                    std::string("<") + element.name + "> without a name attribute is skipped");
                return;
            }
            if (rule->element == word::category)
                lintCategory(element);
            else if (rule->element == word::appender)
                lintAppender(element);
            else if (rule->element == word::layout)
                lintType(element, kLayoutTypes, "the appenders using it write the bare message");
        });
        lintTraceCategory(root);
    }

    Findings take() { return sink_.take(); }

private:
    void checkAttributes(const sd_dom_node &element, const std::vector<std::string> &known)
    {
        forEach(element.attributes, [&](const sd_dom_node &attribute) {
            if (std::find(known.begin(), known.end(), attribute.name) != known.end())
                return;
            add(Severity::warning, "unknown-attribute", lineOf(attribute), attribute.name,
                attribute.value ? std::optional<std::string>(attribute.value) : std::nullopt,
                std::string("unknown attribute ") + attribute.name + " of <" + element.name + "> is ignored" +
                    didYouMean(attribute.name, known));
        });
    }

    void lintType(const sd_dom_node &element, const std::vector<std::string> &known, const char *effect)
    {
        const char *type = attributeValue(element, word::type);
        if (type == nullptr || std::find(known.begin(), known.end(), type) != known.end())
            return;
        add(Severity::warning, "unknown-type", lineOf(element, word::type), word::type, type,
            std::string("<") + element.name + " name=\"" + attributeValue(element, word::name) + "\"> has the type \"" +
                type + "\", which the library does not have: " + effect + didYouMean(type, known));
    }

    void lintCategory(const sd_dom_node &category)
    {
        const std::string name = attributeValue(category, word::name);
        if (name != log4c_trace_category && name != log4c_root_category) {
            add(Severity::warning, "unused-category", lineOf(category, word::name), word::name, name,
                std::string("the library writes on the category ") + log4c_trace_category + " only: category \"" +
                    name + "\" is never used" + didYouMean(name, {log4c_trace_category}));
        }
        if (const char *priority = attributeValue(category, word::priority)) {
            const int number = log4c_priority_from_string(priority);
            if (!startsWithIgnoringAsciiCase(priority, log4c_priority_to_string(number))) {
                add(Severity::warning, "unknown-priority", lineOf(category, word::priority), word::priority, priority,
                    std::string("unknown priority \"") + priority + "\" is read as INFO" +
                        didYouMean(priority, priorityNames()));
            }
        }
        if (const char *additivity = attributeValue(category, word::additivity)) {
            // Either word, letter case aside.
            if (!equalsIgnoringAsciiCase(additivity, word::additive) &&
                !equalsIgnoringAsciiCase(additivity, word::notAdditive)) {
                add(Severity::warning, "bad-additivity", lineOf(category, word::additivity), word::additivity,
                    additivity,
                    std::string("additivity \"") + additivity + "\" is neither true nor false and is ignored");
            }
        }
        if (const char *appender = attributeValue(category, word::appender)) {
            if (!appenderDefined(appender)) {
                add(Severity::warning, "undefined-appender", lineOf(category, word::appender), word::appender,
                    appender,
                    std::string("no <appender> element defines \"") + appender +
                        "\": it writes with the defaults, the basic layout into a file of that name");
                lintTraceFile(appender, lineOf(category, word::appender));
            }
        }
    }

    void lintAppender(const sd_dom_node &appender)
    {
        lintType(appender, kAppenderTypes, "it writes nothing");
        if (const char *layout = attributeValue(appender, word::layout); layout != nullptr && !layoutDefined(layout)) {
            add(Severity::warning, "undefined-layout", lineOf(appender, word::layout), word::layout, layout,
                std::string("no <layout> element defines \"") + layout + "\": the appender writes with the " +
                    log4c_default_layout + " layout, without ids or times (tuxan log cannot time its calls)" +
                    didYouMean(layout, definedLayoutNames()));
        }
        const char *type = attributeValue(appender, word::type);
        if (type != nullptr && std::string_view(type) != log4c_appender_type_stream.name)
            return;
        // A stream appender's name is its file.
        lintTraceFile(attributeValue(appender, word::name), lineOf(appender, word::name));
    }

    // The file a stream appender writes: the references in its name that the
    // environment answers, and its directory, judged on this machine.
    void lintTraceFile(const std::string &name, int line)
    {
        // A directory of the machine the file is installed on is not looked
        // for here.
        if (!unansweredReferences(name, line) || machine_ == LintMachine::installed)
            return;
        char path[260];
        if (expandConfiguredPath(name.c_str(), path, sizeof path) != PathExpansion::kExpanded)
            return;
        const std::string_view file = path;
        const size_t separator = file.find_last_of("\\/");
        if (separator == std::string_view::npos || separator == 0 || file.find('%') != std::string_view::npos)
            return;
        const std::string directory(file.substr(0, separator));
        if (platform().access(directory.c_str(), 0) != 0) {
            add(Severity::warning, "missing-directory", line, word::name, name,
                "the directory " + platform_native_path(directory) + " of the trace file does not exist" +
                    onThisMachine() + ": the library's lines go to standard error");
        }
    }

    // Reports each %NAME% of `name` that no variable answers; true when there is none.
    bool unansweredReferences(const std::string &name, int line)
    {
        bool answered = true;
        for (size_t open = name.find('%'); open != std::string::npos;) {
            const size_t close = name.find('%', open + 1);
            if (close == std::string::npos)
                break;
            const std::string reference = name.substr(open, close + 1 - open);
            const std::string variable = reference.substr(1, reference.size() - 2);
            // Judged for the machine the file is installed on, by the
            // variables Windows defines; else by the library's own expansion
            // of the reference alone.
            bool unknown = !windowsDefines(variable);
            if (machine_ == LintMachine::here) {
                char expanded[520];
                platform_snprintf(expanded, sizeof expanded, "%s", reference.c_str());
                sd_expand_env(expanded, sizeof expanded);
                unknown = reference == expanded;
            }
            if (unknown) {
                answered = false;
                add(Severity::warning, "unknown-variable", line, word::name, name,
                    reference + " names no environment variable" +
                        (machine_ == LintMachine::here ? onThisMachine() : " that Windows defines") +
                        ": the library leaves it as written, and the trace does not go to the file meant" +
                        didYouMean(variable, machine_ == LintMachine::here ? variableNames() : windowsVariables()));
            }
            open = name.find('%', close + 1);
        }
        return answered;
    }

    static std::string onThisMachine()
    {
        const std::string host = platform_host_name();
        return host.empty() ? std::string(" on this machine") : " on this machine (" + host + ")";
    }

    // The variables the library reads, then those of the environment.
    static std::vector<std::string> variableNames()
    {
        std::vector<std::string> names = {"ALLUSERSPROFILE", "USERPROFILE", "APPDATA",
                                          "HOMEDRIVE",       "HOMEPATH",    "WINDIR"};
        for (std::string &name : platform_variable_names())
            names.push_back(std::move(name));
        return names;
    }

    void lintOptions(const sd_dom_node &config)
    {
        checkAttributes(config, {});
        forEach(config.children, [&](const sd_dom_node &option) {
            const ElementRule *rule = ruleFor(kOptions, option.name);
            if (rule == nullptr) {
                add(Severity::warning, "unknown-option", lineOf(option), option.name, std::nullopt,
                    std::string("unknown option <") + option.name + "> is ignored" +
                        didYouMean(option.name, namesOf(kOptions)));
                return;
            }
            checkAttributes(option, rule->attributes);
            const std::string_view name = option.name;
            const bool isFilesize = name == word::filesize;
            if (name != word::nbmaxfile && !isFilesize && name != word::nocleanup && name != word::reread)
                return;
            const std::string text = option.value != nullptr ? option.value : "";
            const int value = configDecimal(text.c_str());
            if (!plainNumber(text)) {
                std::string effect = isFilesize ? (value > 0 ? "rotation past " + std::to_string(value) +
                                                                           (value == 1 ? " byte" : " bytes")
                                                                     : std::string("rotation off"))
                                                        : std::string();
                add(Severity::warning, "not-a-number", lineOf(option), option.name, text,
                    std::string("<") + option.name + "> \"" + text + "\" is read as " + std::to_string(value) +
                        (effect.empty() ? "" : ": " + effect) + " (a plain number of " +
                        (isFilesize ? "bytes" : "units") + ", no unit)");
            }
            if (name == word::nbmaxfile && (value < 1 || value > kMaxBackups)) {
                add(Severity::warning, "nbmaxfile-range", lineOf(option), option.name, text,
                    "nbmaxfile " + std::to_string(value) + " is outside 1 to 9: " +
                        (value < 1 ? std::string("no backup is kept and the file is never rotated")
                                   : "9 backups are kept"));
            }
        });
    }

    void lintTraceCategory(const sd_dom_node &root)
    {
        bool found = false;
        forEach(root.children, [&](const sd_dom_node &element) {
            const char *name = attributeValue(element, word::name);
            if (element.name == word::category && name && std::string_view(name) == log4c_trace_category)
                found = true;
        });
        if (!found) {
            const std::string trace = log4c_trace_category;
            add(Severity::warning, "no-trace-category", lineOf(root), word::category, std::nullopt,
                "no <category name=\"" + trace + "\">, the one the library writes on: its lines go to the root "
                "category's appender \"" + trace + "\"" +
                    (appenderDefined(log4c_trace_category)
                         ? ""
                         : ", a file named " + trace + " in each module's current directory"));
        }
    }

    bool appenderDefined(const char *name) const { return definedAppenders_.count(name) > 0; }
    // A layout of the file, or one every start-up makes.
    bool layoutDefined(const char *name) const
    {
        return definedLayouts_.count(name) > 0 || std::string_view(name) == log4c_default_layout ||
               std::string_view(name) == log4c_dated_layout;
    }
    std::vector<std::string> definedLayoutNames() const
    {
        std::vector<std::string> names = {log4c_default_layout, log4c_dated_layout};
        for (const auto &[name, line] : definedLayouts_)
            names.push_back(name);
        return names;
    }

public:
    void collectAppenders(const sd_dom_node &root)
    {
        forEach(root.children, [&](const sd_dom_node &element) {
            const char *name = attributeValue(element, word::name);
            if (element.name == word::layout && name != nullptr)
                definedLayouts_[name] = lineOf(element);
            if (element.name == word::appender && name != nullptr)
                definedAppenders_[name] = lineOf(element);
        });
    }

private:
    FindingSink sink_;
    LintMachine machine_;
    std::map<const sd_dom_node *, int> lines_;
    std::map<std::string, int> definedAppenders_;
    std::map<std::string, int> definedLayouts_;
};

} // namespace

namespace {

enum class Encoding { bytes, utf8Mark, utf16 };

Encoding encodingOf(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        return Encoding::utf8Mark;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")
        return Encoding::utf16;
    // Without a mark: '<' and a zero byte, in either order.
    if (text.size() >= 2 && ((text[0] == '<' && text[1] == '\0') || (text[0] == '\0' && text[1] == '<')))
        return Encoding::utf16;
    return Encoding::bytes;
}

// The first character that is not a blank, in the encoding of the text.
char firstCharacter(std::string_view text)
{
    const Encoding encoding = encodingOf(text);
    if (encoding == Encoding::utf8Mark)
        text.remove_prefix(3);
    else if (encoding == Encoding::utf16 && (text[0] == '\xFF' || text[0] == '\xFE'))
        text.remove_prefix(2);
    for (char c : text) {
        if (c == '\0' && encoding == Encoding::utf16)
            continue;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return c;
    }
    return '\0';
}

} // namespace

bool looksLikeLogConfig(const std::string &name, const std::string &bytes)
{
    if (firstCharacter(bytes) == '<')
        return true;
    const std::string_view path = name;
    return firstCharacter(bytes) == '\0' && path.size() >= 4 &&
           equalsIgnoringAsciiCase(path.substr(path.size() - 4), ".xml");
}

std::optional<std::string> unreadableEncoding(const std::string &bytes)
{
    switch (encodingOf(bytes)) {
    case Encoding::utf8Mark:
        return std::string("it begins with a UTF-8 byte-order mark, which the library's XML reader does not accept");
    case Encoding::utf16:
        return std::string("it is in UTF-16, which the library's XML reader, reading single bytes, cannot read");
    case Encoding::bytes:
        break;
    }
    return std::nullopt;
}

Findings lintLogConfig(const std::string &path, const std::string &shown, LintMachine machine)
{
    LogConfigLint lint(shown, machine);
    FILE *stream = platform_open_file(path, "r");
    if (stream == nullptr) {
        lint.add(Severity::error, "unreadable", 0, "", std::nullopt, "cannot be opened: tracing stays off");
        return lint.take();
    }
    // Refused by its size before a byte is parsed, as the library refuses it.
    std::error_code unknown;
    if (std::filesystem::file_size(toolPath(path), unknown) > kLogConfigReadLimit && !unknown) {
        platform().fclose(stream);
        lint.add(Severity::error, "too-large", 0, "", std::nullopt,
                 "the file is larger than " + std::to_string(kLogConfigReadLimit >> 20) +
                     " MiB: the library refuses it and tracing stays off");
        return lint.take();
    }
    char first = 0;
    const bool empty = platform().fread(&first, 1, 1, stream) == 0;
    platform().fseek(stream, 0, SEEK_SET);
    if (empty) {
        platform().fclose(stream);
        lint.add(Severity::error, "empty", 0, "", std::nullopt, "the file is empty: tracing stays off");
        return lint.take();
    }
    // Its first bytes tell an encoding the reader cannot read.
    std::string start;
    if (readToolFile(path, 4, start) != FileRead::unreadable) {
        if (const std::optional<std::string> why = unreadableEncoding(start)) {
            platform().fclose(stream);
            lint.add(Severity::error, "encoding", 1, "", std::nullopt,
                     "the file cannot be read: " + *why + "; tracing stays off");
            return lint.take();
        }
    }
    sd_dom_report report{};
    report.noted = &LogConfigLint::noted;
    report.context = &lint;
    sd_dom_node *root = nullptr;
    const int status = sd_dom_read_stream_reported(&root, stream, &report);
    platform().fclose(stream);
    if (report.skippedLine > 0 && status == 0) {
        const char byte = static_cast<char>(report.skippedByte);
        lint.add(Severity::warning, "dropped-character", report.skippedLine, "", std::string(1, byte),
                 std::string("the character '") + byte +
                     "' is dropped: the reader knows no entity or character reference");
    }
    if (status != 0) {
        lint.add(Severity::error, "xml-syntax", report.errorLine, "", std::nullopt,
                 std::string(report.reason[0] ? report.reason : "not well-formed") + ": tracing stays off");
    } else {
        lint.collectAppenders(*root);
        lint.lint(*root);
    }
    sd_dom_node_delete(root);
    Findings findings = lint.take();
    sortByLine(findings);
    return findings;
}
