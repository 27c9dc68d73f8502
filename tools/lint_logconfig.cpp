// Lint of log4crc.xml over the tree the library's XML reader builds.
#include "tools/lint_logconfig.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>

#include "logging/inc/configuration_walk.h"
#include "logging/inc/priority.h"
#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "platform/host/environment.h"
#include "platform/host/files.h"
#include "base/ascii.h"
#include "support/domnode.h"
#include "support/helpers.h"
#include "support/backups.h"
#include "support/locations.h"
#include "support/log4crc_values.h"
#include "tools/files.h"
#include "tools/location.h"
#include "tools/nearest.h"
#include "tools/tracefiles.h"

namespace {

namespace word = log4c_word;

// What the lint knows of an element or an option: its name and attributes.
struct ElementRule {
    // A view of the name in the vocabulary table, not a copy: the table must outlive the rule.
    std::string_view element;
    std::vector<std::string> attributes;
};

// Copies one of the library's vocabulary tables into rules, so that the lint accepts and suggests
// the same words as the loader's tables hold. The table's size is deduced from the array, and
// attributeCount bounds how many entries of its attribute list are read.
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

// Takes a list of pointers to types and keeps their names alone, for lintType to compare with and
// to suggest from.
template <typename Types> std::vector<std::string> typeNames(const Types &types)
{
    std::vector<std::string> names;
    for (const auto *type : types)
        names.emplace_back(type->name);
    return names;
}

// The elements the logging start-up reads, below the root, and their attributes.
const std::vector<ElementRule> kRootChildren = rulesOf(log4c_elements);
// The elements allowed inside the configuration element, kept apart from kRootChildren so that an
// unknown name is compared with the words valid in its own place.
const std::vector<ElementRule> kOptions = rulesOf(log4c_options);
const std::vector<std::string> kRootAttributes(std::begin(log4c_root_attributes), std::end(log4c_root_attributes));
const std::vector<std::string> kAppenderTypes = typeNames(log4c_builtin_appender_types);
const std::vector<std::string> kLayoutTypes = typeNames(log4c_builtin_layout_types);

// The priority names, as the loader reads them.
std::vector<std::string> priorityNames()
{
    std::vector<std::string> names;
    // Relies on the priorities being 100 apart from FATAL to NOTSET, both included; a priority at
    // another step would be missing from the suggestions.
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

// The attributes the loader reads of the element or option named `name`
// (the root's for log4c).
std::vector<std::string> knownAttributes(std::string_view name)
{
    // The root element has its own attribute list, so it is answered before the two tables are
    // searched.
    if (name == log4c_root_element)
        return kRootAttributes;
    for (const std::vector<ElementRule> *rules : {&kRootChildren, &kOptions})
        for (const ElementRule &rule : *rules)
            if (rule.element == name)
                return rule.attributes;
    // An element in neither table has no attributes to suggest.
    return {};
}

// Whether a decimal text is a plain number: blanks, a sign and digits, nothing after.
bool plainNumber(std::string_view text)
{
    // Examples: " +12 " is plain; "10MB" is not, as the digits stop before "MB"; "-" and a blank
    // text are not, having no digit. The size of the number is not checked, so a run of digits too
    // long for an int still counts as plain.
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos)
        return false;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    // The first test asks for at least one digit after the sign, the second lets only blanks
    // follow the last one.
    return at > digits && text.find_first_not_of(" \t\n\v\f\r", at) == std::string_view::npos;
}

// The trace file the advice names: the library's own place for it.
const std::string kExampleTraceFile = std::string(kTraceDirectory) + "\\tuxan.log";

// What to do about a finding of `kind`, in one sentence.
std::string whatToDo(std::string_view kind)
{
    const std::string trace = log4c_trace_category;
    const std::string root = log4c_root_element;
    struct Advice {
        std::string_view kind;
        std::string todo;
    };
    // Each advice begins in lower case and has no full stop, because withWhatToDo joins it to the
    // message after "; " or, after a question, capitalises its first letter. The kinds must match,
    // letter for letter, those passed to add.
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
        {"empty-variable", "give the variable a value, or write the directory out"},
        {"unclosed-percent", "close the reference with a second '%', or remove the '%'"},
        {"path-too-long", "name a trace file whose path, expanded, has at most 259 characters"},
        {"folder-appender", "name a file in that folder, such as tuxan.log in it"},
        {"relative-trace-path", "write the path whole, e.g. " + kExampleTraceFile},
        {"category-without-appender", "give it appender=\"" + kExampleTraceFile +
                                          "\" and an <appender> of that name with layout=\"" + log4c_dated_layout + "\""},
        {"repeated-attribute", "keep one of them"},
        {"repeated-element", "keep one of them, giving what both should"},
        {"indentation-not-tab", "write type=\"\\t\" for one TAB per level"},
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
    // A kind without an entry gives no advice, and withWhatToDo then leaves the message as it is.
    return "";
}

// The walk's reader that judges the file: what the walk passes over as it
// goes, then, once every appender and layout is known, the categories,
// appenders and layouts it told.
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
    // Letter case is ignored because Windows does so for variable names: %windir% and %WINDIR% are
    // the same reference.
    for (const std::string &name : windowsVariables())
        if (equalsIgnoringAsciiCase(name, variable))
            return true;
    return false;
}

// Judges a parsed log4crc.xml as the walk reports its parts. Faults that show on the spot (unknown
// words, repeats, options) are added at once, while categories, appenders and layouts are stored
// until finished(), since a category may name an appender that the file defines further down. The
// stored records point to elements of the tree, so the tree has to live until the walk is over.
// Line numbers come from noted(), which must have run during parsing, before walk().
class LogConfigLint final : public LogConfigReader {
public:
    LogConfigLint(std::string shown, LintMachine machine) : sink_(std::move(shown)), machine_(machine) {}

    // Callback for the XML reader, static because it is passed as a plain function pointer; the
    // context is the lint itself. The node's address is the key, so the lines mean something only
    // while the tree exists.
    static void noted(void *context, const sd_dom_node *node, int line)
    {
        static_cast<LogConfigLint *>(context)->lines_[node] = line;
    }

    // A node the reader did not note gives 0, which makes a finding without a line.
    int lineOf(const sd_dom_node &node) const
    {
        const auto found = lines_.find(&node);
        return found != lines_.end() ? found->second : 0;
    }
    // Points at the attribute itself, which may stand on a later line than its element's name, and
    // falls back to the element when the attribute is absent.
    int lineOf(const sd_dom_node &element, std::string_view attribute) const
    {
        const sd_dom_node *found = sd_dom_attribute(&element, attribute);
        return found != nullptr ? lineOf(*found) : lineOf(element);
    }

    // The one path by which this lint records a finding, also used by lintLogConfig for faults
    // found before there is a tree. The section stays empty, as XML has none, and the advice for
    // the kind is appended to the message here, so callers word only the fault and its effect.
    void add(Severity severity, const char *kind, int line, std::string_view key,
             std::optional<std::string> value, const std::string &message)
    {
        sink_.add(severity, kind, line, "", std::string(key), std::move(value), withWhatToDo(message, whatToDo(kind)));
    }

    // What `found` holds depends on the reason: the name of the root element for rootName,
    // otherwise the version written. Both branches need root_, which walk() sets before the walk
    // begins.
    void refuse(LogConfigRefusal why, const char *found) override
    {
        if (why == LogConfigRefusal::rootName) {
            add(Severity::error, "root-name", lineOf(*root_), found, std::nullopt,
                std::string("the root element is <") + found + ">, not <" + log4c_root_element +
                    ">: tracing stays off");
        } else {
            add(Severity::error, "version", lineOf(*root_, word::version), word::version, std::string(found),
                std::string("version \"") + found + "\" is not \"" + log4c_version + "\": tracing stays off");
        }
    }

    void unknownElement(const sd_dom_node &element, const sd_dom_node *config) override
    {
        // Without a configuration element the unknown name is a child of the root and is compared
        // with kRootChildren; inside one, it is compared with the options.
        if (config == nullptr) {
            add(Severity::warning, "unknown-element", lineOf(element), element.name, std::nullopt,
                std::string("unknown element <") + element.name + "> is ignored" +
                    didYouMean(element.name, namesOf(kRootChildren)));
        } else {
            add(Severity::warning, "unknown-option", lineOf(element), element.name, std::nullopt,
                std::string("unknown option <") + element.name + "> is ignored" +
                    didYouMean(element.name, namesOf(kOptions)));
        }
    }

    void unknownAttribute(const sd_dom_node &element, const sd_dom_node &attribute) override
    {
        // An attribute node can have a null value, which must become "no value" here: building a
        // string from a null pointer is undefined.
        add(Severity::warning, "unknown-attribute", lineOf(attribute), attribute.name,
            attribute.value ? std::optional<std::string>(attribute.value) : std::nullopt,
            std::string("unknown attribute ") + attribute.name + " of <" + element.name + "> is ignored" +
                didYouMean(attribute.name, knownAttributes(element.name)));
    }

    void repeatedAttribute(const sd_dom_node &element, const sd_dom_node &kept, const sd_dom_node &again) override
    {
        add(Severity::warning, "repeated-attribute", lineOf(again), again.name,
            again.value ? std::optional<std::string>(again.value) : std::nullopt,
            std::string("attribute ") + again.name + " of <" + element.name + "> is given again: the library reads "
                "the first, \"" + (kept.value ? kept.value : "") + "\" (line " + std::to_string(lineOf(kept)) +
                "), and ignores this one");
    }

    // Only stored: whether its appender exists cannot be told yet. A category without a name is
    // dropped, so lintCategory can rely on the name not being null.
    void category(const LogConfigCategory &category) override
    {
        if (judged(*category.element, category.name, "priority, additivity, appender"))
            categories_.push_back(category);
    }

    void appender(const LogConfigAppender &appender) override
    {
        if (!judged(*appender.element, appender.name, "type, layout"))
            return;
        // emplace keeps the line of the first definition when a name comes again. The repeated
        // appender is still stored below, since its own type, layout and file deserve checking
        // too.
        definedAppenders_.emplace(appender.name, lineOf(*appender.element));
        appenders_.push_back(appender);
    }

    void layout(const LogConfigLayout &layout) override
    {
        if (!judged(*layout.element, layout.name, "type"))
            return;
        definedLayouts_.emplace(layout.name, lineOf(*layout.element));
        layouts_.push_back(layout);
    }

    // Only a missing name and a repeat are looked for, so the answer of judged() is not needed.
    void rollingPolicy(const LogConfigRollingPolicy &policy) override
    {
        judged(*policy.element, policy.name, "type, sizes");
    }

    void option(const LogConfigOption &option) override
    {
        const std::string_view name = log4c_options[option.index].name;
        const sd_dom_node &given = *option.element;
        // Options have no name attribute, so the element alone is the key. The angle brackets keep
        // it apart from the "<kind> <name>" keys of judged(), which begin with the bare element
        // name.
        if (const auto first = seen_.find("<" + std::string(name) + ">"); first != seen_.end()) {
            add(Severity::warning, "repeated-element", lineOf(given), name, option.text ? option.text : "",
                "<" + std::string(name) + "> is given again (first at line " + std::to_string(first->second) +
                    "): the library applies both in order, so this one's value is the one kept");
        } else {
            // Recorded on the first sight only, so a third occurrence also refers back to the
            // first line.
            seen_.emplace("<" + std::string(name) + ">", lineOf(given));
        }
        if (name == word::indentation && option.attribute != nullptr) {
            const std::string unit = indentationText(option.attribute);
            // The text the library would write is tested, not the attribute as written, so
            // type="\t" passes once indentationText has made a TAB of it. A text that comes out
            // empty passes too, having no other character.
            if (unit.find_first_not_of('\t') != std::string::npos) {
                add(Severity::warning, "indentation-not-tab", lineOf(given, word::type), word::type,
                    std::string(option.attribute),
                    std::string("indentation \"") + option.attribute +
                        "\" puts other characters than TABs before each nested line (the library writes \"" +
                        unit + "\" per level): tuxan log --tree nests by TABs only");
            }
        }
        const bool isFilesize = name == word::filesize;
        // The checks below concern numbers, and only these four options hold one.
        if (name != word::nbmaxfile && !isFilesize && name != word::nocleanup && name != word::reread)
            return;
        // An option without text is treated as an empty one, which plainNumber refuses, so it is
        // reported as not a number.
        const std::string text = option.text != nullptr ? option.text : "";
        const int value = configDecimal(text.c_str());
        const sd_dom_node &element = *option.element;
        if (!plainNumber(text)) {
            // Only the file size has an effect to describe: read as 10, it gives "rotation past 10
            // bytes"; read as 0 or less, "rotation off". For the other options the string stays
            // empty, and the message leaves out the colon with it.
            std::string effect = isFilesize ? (value > 0 ? "rotation past " + std::to_string(value) +
                                                               (value == 1 ? " byte" : " bytes")
                                                         : std::string("rotation off"))
                                            : std::string();
            add(Severity::warning, "not-a-number", lineOf(element), element.name, text,
                std::string("<") + element.name + "> \"" + text + "\" is read as " + std::to_string(value) +
                    (effect.empty() ? "" : ": " + effect) + " (a plain number of " + (isFilesize ? "bytes" : "units") +
                    ", no unit)");
        }
        // Independent of the test above, so a text that is no number and is read as 0 gets two
        // findings: one for how it is written, one for what the value does.
        if (name == word::nbmaxfile && (value < 1 || value > kMaxBackups)) {
            add(Severity::warning, "nbmaxfile-range", lineOf(element), element.name, text,
                "nbmaxfile " + std::to_string(value) + " is outside 1 to 9: " +
                    (value < 1 ? std::string("no backup is kept and the file is never rotated")
                               : "9 backups are kept"));
        }
    }

    void finished() override
    {
        // All definitions are known at this point, so a reference can be looked up wherever its
        // target stands in the file. The order of these passes does not show in the result across
        // lines, as lintLogConfig sorts by line; it only decides the order of findings on the same
        // line.
        for (const LogConfigCategory &category : categories_)
            lintCategory(category);
        for (const LogConfigAppender &appender : appenders_)
            lintAppender(appender);
        for (const LogConfigLayout &layout : layouts_)
            lintType(*layout.element, layout.name, layout.type, kLayoutTypes,
                     "the appenders using it write bare text without line ends, which tuxan log cannot read");
        lintTraceCategory();
    }

    void walk(const sd_dom_node &root)
    {
        // Must come before the walk, because refuse() and lintTraceCategory() take their line from
        // root_.
        root_ = &root;
        log4c_walk_config(root, *this);
    }

    Findings take() { return sink_.take(); }

private:
    // Whether the loader makes something of the element: one without a name
    // is skipped. One of a kind and name met before is applied after it, the
    // later one's `what` replacing the earlier's.
    bool judged(const sd_dom_node &element, const char *name, const char *what)
    {
        if (name == nullptr) {
            add(Severity::warning, "missing-name", lineOf(element), element.name, std::nullopt,
                std::string("<") + element.name + "> without a name attribute is skipped");
            return false;
        }
        // The key joins element and name, so a category and an appender may share a name without
        // counting as repeated. When the key exists, emplace changes nothing and returns the first
        // entry, whose line the message quotes.
        const auto [first, isNew] = seen_.emplace(std::string(element.name) + " " + name, lineOf(element));
        if (!isNew) {
            add(Severity::warning, "repeated-element", lineOf(element), element.name, std::string(name),
                "<" + std::string(element.name) + " name=\"" + name + "\"> is given again (first at line " +
                    std::to_string(first->second) + "): the library applies both in order, what this one gives (" +
                    what + ") replacing what the first gave");
        }
        // True for a repeat as well: the loader applies it, so it must be linted like the first.
        return true;
    }

    void lintType(const sd_dom_node &element, const char *name, const char *type, const std::vector<std::string> &known,
                  const char *effect)
    {
        // An element without a type gets no finding. The comparison is exact, so a known type in
        // another letter case is reported.
        if (type == nullptr || std::find(known.begin(), known.end(), type) != known.end())
            return;
        add(Severity::warning, "unknown-type", lineOf(element, word::type), word::type, type,
            std::string("<") + element.name + " name=\"" + name + "\"> has the type \"" + type +
                "\", which the library does not have: " + effect + didYouMean(type, known));
    }

    void lintCategory(const LogConfigCategory &category)
    {
        const sd_dom_node &element = *category.element;
        const std::string name = category.name;
        if (name != log4c_trace_category && name != log4c_root_category) {
            add(Severity::warning, "unused-category", lineOf(element, word::name), word::name, name,
                std::string("the library writes on the category ") + log4c_trace_category + " only: category \"" +
                    name + "\" is never used" + didYouMean(name, {log4c_trace_category}));
        }
        if (const char *priority = category.priority) {
            const int number = log4c_priority_from_string(priority);
            // The number the loader makes of the text is turned back into its name, and the text
            // must begin with that name. "verbose" is read as INFO but does not begin with it, so
            // it is reported; "info" passes. As only the beginning counts, letters after a known
            // name are not reported.
            if (!startsWithIgnoringAsciiCase(priority, log4c_priority_to_string(number))) {
                add(Severity::warning, "unknown-priority", lineOf(element, word::priority), word::priority, priority,
                    std::string("unknown priority \"") + priority + "\" is read as INFO" +
                        didYouMean(priority, priorityNames()));
            }
        }
        if (const char *additivity = category.additivity) {
            // Either word, letter case aside.
            if (!equalsIgnoringAsciiCase(additivity, word::additive) &&
                !equalsIgnoringAsciiCase(additivity, word::notAdditive)) {
                add(Severity::warning, "bad-additivity", lineOf(element, word::additivity), word::additivity,
                    additivity,
                    std::string("additivity \"") + additivity + "\" is neither true nor false and is ignored");
            }
        }
        if (const char *appender = category.appender) {
            // An appender that no element defines still writes, into a file named after it, so its
            // path is checked here. A defined one is left to lintAppender, which avoids reporting
            // the same path twice.
            if (!appenderDefined(appender)) {
                add(Severity::warning, "undefined-appender", lineOf(element, word::appender), word::appender,
                    appender,
                    std::string("no <appender> element defines \"") + appender +
                        "\": it writes with the defaults, the basic layout into a file of that name");
                lintTraceFile(appender, lineOf(element, word::appender));
            }
        }
    }

    void lintAppender(const LogConfigAppender &appender)
    {
        const sd_dom_node &element = *appender.element;
        lintType(element, appender.name, appender.type, kAppenderTypes, "it writes nothing");
        // An appender that gives no layout is not reported; only a name that leads nowhere is.
        if (const char *layout = appender.layout; layout != nullptr && !layoutDefined(layout)) {
            add(Severity::warning, "undefined-layout", lineOf(element, word::layout), word::layout, layout,
                std::string("no <layout> element defines \"") + layout + "\": the appender writes with the " +
                    log4c_default_layout + " layout, without ids or times (tuxan log cannot time its calls)" +
                    didYouMean(layout, definedLayoutNames()));
        }
        // An appender without a type counts as a stream one. For another type the name is only a
        // label and must not be judged as a path.
        if (appender.type != nullptr && std::string_view(appender.type) != log4c_appender_type_stream.name)
            return;
        // A stream appender's name is its file.
        lintTraceFile(appender.name, lineOf(element, word::name));
    }

    // The file a stream appender writes, as the library opens it: the
    // references in its name, then the path they give, judged on this machine.
    void lintTraceFile(const std::string &name, int line)
    {
        // Room for 259 characters and the terminating zero, the limit the message below gives.
        char path[260];
        const PathExpansion expansion = expandConfiguredPath(name.c_str(), path, sizeof path);
        const std::string toStandardError = ": the library's lines go to standard error";
        // The effect passed on depends on the expansion: when it succeeded, a reference left as
        // written becomes part of the file's name; when it failed, the lines go to standard error.
        // The result tells whether a reference already accounts for the failure.
        const bool explained = lintReferences(name, line, expansion == PathExpansion::kExpanded ? "" : toStandardError);
        // For the machine it is installed on, a path made of its variables
        // is its own, and its folders are not looked for here.
        if (machine_ == LintMachine::installed) {
            // The test for an empty name is needed: find_last_of then gives npos, and size() - 1
            // wraps round to that same value, so an empty name would pass for one ending in a
            // separator. Names with a '%' are left alone in this mode, as their variables have no
            // value to go by.
            if (name.find('%') == std::string::npos && !name.empty() && name.find_last_of("\\/") == name.size() - 1) {
                add(Severity::warning, "folder-appender", line, word::name, name,
                    "the trace file " + platform_native_path(name) +
                        " is a folder: no file can be opened there, and the library's lines go to standard error");
            } else if (name.find('%') == std::string::npos && !sd_path_is_absolute(name.c_str())) {
                add(Severity::warning, "relative-trace-path", line, word::name, name,
                    "the trace file " + platform_native_path(name) +
                        " is relative: each module writes it in its own current folder");
            }
            // Nothing past this point applies to an installed target: the checks that follow ask
            // the file system of the machine running the lint.
            return;
        }
        if (expansion != PathExpansion::kExpanded) {
            // When a reference has been reported, it is taken as the cause, and a second finding
            // about the length would only mislead.
            if (!explained) {
                add(Severity::warning, "path-too-long", line, word::name, name,
                    "the name of the trace file passes the 259 characters of a path" +
                        std::string(expansion == PathExpansion::kTooLong ? "" : " once expanded") +
                        ": the library keeps it unexpanded" + toStandardError);
            }
            return;
        }
        const std::string file = path;
        const std::string shown = platform_native_path(file);
        const size_t separator = file.find_last_of("\\/");
        std::error_code unknown;
        // A path is a folder if it ends in a separator or if this machine has a directory there.
        // The error_code overload answers false for a path that cannot be examined, which lets a
        // missing file go on to the checks below.
        if ((!file.empty() && separator == file.size() - 1) ||
            std::filesystem::is_directory(toolPath(platform_utf8_from_ansi(shown)), unknown)) {
            add(Severity::warning, "folder-appender", line, word::name, name,
                "the trace file " + shown + " is a folder" +
                    (separator == file.size() - 1 ? std::string() : onThisMachine()) +
                    ": no file can be opened there, and the library's lines go to standard error");
            return;
        }
        // Stops before the directory check, since a relative folder depends on the current folder
        // of each module. For "logs\tuxan.log" the message also names the folder logs; for
        // "tuxan.log" there is none to name.
        if (!sd_path_is_absolute(file.c_str())) {
            add(Severity::warning, "relative-trace-path", line, word::name, name,
                "the trace file " + shown +
                    " is relative: each module writes it in its own current folder" +
                    (separator == std::string::npos
                         ? std::string()
                         : ", where its folder " + platform_native_path(file.substr(0, separator)) +
                               " must exist or the lines go to standard error"));
            return;
        }
        // Without a separator, or with one only at the very start, no directory name is left to
        // look for.
        if (separator == std::string::npos || separator == 0)
            return;
        // "D:\logs\tuxan.log" has its last separator at 7, which leaves "D:\logs". Mode 0 asks
        // only whether it exists, not whether the modules may write in it.
        const std::string directory = file.substr(0, separator);
        if (platform().access(directory.c_str(), 0) != 0) {
            add(Severity::warning, "missing-directory", line, word::name, name,
                "the directory " + platform_native_path(directory) + " of the trace file does not exist" +
                    onThisMachine() + toStandardError);
        }
    }

    // Reports each %NAME% of `name` that the library leaves as written (a
    // variable unset or empty, a '%' never closed), with `effect`, what then
    // becomes of the lines when the path is not used; true when it reported one.
    bool lintReferences(const std::string &name, int line, const std::string &effect)
    {
        bool reported = false;
        // Takes the '%' signs in pairs, moving on from the closing one. In "%A%\x%B%" the first
        // reference runs from 0 to 2, the search resumes at 3 and finds the second from 5 to 7,
        // then ends. The header has no step, so each path through the body must advance `open` or
        // return.
        for (size_t open = name.find('%'); open != std::string::npos;) {
            const size_t close = name.find('%', open + 1);
            if (close == std::string::npos) {
                add(Severity::warning, "unclosed-percent", line, word::name, name,
                    "the '%' at character " + std::to_string(open + 1) +
                        " has no closing '%': the library takes the rest as written" +
                        (effect.empty() ? ", as part of the file's name" : effect));
                // No '%' follows an unclosed one, so there is nothing left to look at.
                return true;
            }
            const std::string reference = name.substr(open, close + 1 - open);
            // For an installed target the environment of this machine proves nothing, so the name
            // is compared with the variables Windows defines. One that a site sets for itself is
            // therefore reported in this mode.
            if (machine_ == LintMachine::installed) {
                const std::string variable = reference.substr(1, reference.size() - 2);
                if (!windowsDefines(variable)) {
                    reported = true;
                    add(Severity::warning, "unknown-variable", line, word::name, name,
                        reference + " names no environment variable that Windows defines: the library leaves it "
                                    "as written, and the trace does not go to the file meant" +
                            didYouMean(variable, windowsVariables()));
                }
                open = name.find('%', close + 1);
                continue;
            }
            // The library's own expansion of the reference alone.
            char expanded[520];
            platform_snprintf(expanded, sizeof expanded, "%s", reference.c_str());
            sd_expand_env(expanded, sizeof expanded);
            // An expansion that returns its input unchanged is the sign that the library could not
            // resolve the reference. The branches below then find out why: set but empty, set but
            // too long, or not set at all.
            if (reference == expanded) {
                reported = true;
                const std::string variable = reference.substr(1, reference.size() - 2);
                const std::string asWritten =
                    ": the library leaves it as written" +
                    (effect.empty() ? std::string(", as part of the file's name") : effect);
                // Must be asked before the next branch, as setVariables() leaves out empty
                // variables, and an empty one would end up reported as unknown.
                if (isSetEmpty(variable)) {
                    add(Severity::warning, "empty-variable", line, word::name, name,
                        reference + " is set but empty" + onThisMachine() + asWritten);
                } else if (const std::vector<std::string> set = setVariables();
                           std::find(set.begin(), set.end(), variable) != set.end()) {
                    // Reached when the variable has a value and yet was not expanded, which the
                    // lint puts down to its length.
                    add(Severity::warning, "path-too-long", line, word::name, name,
                        reference + " holds 260 characters or more" + onThisMachine() + asWritten);
                } else {
                    add(Severity::warning, "unknown-variable", line, word::name, name,
                        reference + " names no environment variable" + onThisMachine() +
                            (effect.empty() ? ": the library leaves it as written, and the trace does not go to the "
                                              "file meant"
                                            : asWritten) +
                            didYouMean(variable, set));
                }
            }
            open = name.find('%', close + 1);
        }
        // Lets lintTraceFile skip its own finding about the length when a reference has been
        // reported.
        return reported;
    }

    static std::string onThisMachine()
    {
        // Begins with a space so that it can be put straight after a word; the host name is added
        // in brackets when there is one, as in " on this machine (PC7)".
        const std::string host = platform_host_name();
        return host.empty() ? std::string(" on this machine") : " on this machine (" + host + ")";
    }

    // Whether `name` is in the environment with an empty value.
    static bool isSetEmpty(const std::string &name)
    {
        // The list of names is consulted first because getenv alone may not tell an unset variable
        // from an empty one. Once the name is known to be set, a null value counts as empty.
        const std::vector<std::string> all = platform_variable_names();
        if (std::find(all.begin(), all.end(), name) == all.end())
            return false;
        const char *value = platform().getenv(name.c_str());
        return value == nullptr || value[0] == '\0';
    }

    // The variables of the environment that hold a value: the only ones
    // worth offering in place of a name (where Windows defines ALLUSERSPROFILE
    // and the others, they are among them).
    static std::vector<std::string> setVariables()
    {
        std::vector<std::string> names;
        for (std::string &name : platform_variable_names()) {
            const char *value = platform().getenv(name.c_str());
            if (value != nullptr && value[0] != '\0')
                names.push_back(std::move(name));
        }
        return names;
    }

    void lintTraceCategory()
    {
        TraceCategory tuxan;
        // Categories are applied in file order, as the loader does, so that with a repeated trace
        // category the question is what they give together, not what one of them lacks.
        for (const LogConfigCategory &category : categories_)
            tuxan.apply(category);
        const sd_dom_node *first = tuxan.first();
        const std::string trace = log4c_trace_category;
        // Where the root category's appender, the start-up's TUXAN, writes.
        const std::string throughRoot =
            "its lines go to the root category's appender \"" + trace + "\"" +
            (appenderDefined(log4c_trace_category) ? std::string()
                                                   : ", a file named " + trace + " in each module's current folder, in the " +
                                                         log4c_default_layout + " layout (no ids, no times)");
        // A category without an appender of its own still writes if it is additive, through the
        // root category; otherwise its lines are lost. The message tells these two cases apart.
        if (first != nullptr && !tuxan.ownAppender()) {
            add(Severity::warning, "category-without-appender", lineOf(*first), word::appender, std::nullopt,
                "<category name=\"" + trace + "\"> names no appender: " +
                    (tuxan.additive() ? throughRoot
                                      : std::string("it is not additive either, so the library writes its lines nowhere")));
        }
        // Excludes the finding above, which needs an element to point at. Here there is none, so
        // the root element gives the line.
        if (first == nullptr) {
            add(Severity::warning, "no-trace-category", lineOf(*root_), word::category, std::nullopt,
                "no <category name=\"" + trace + "\">, the one the library writes on: " + throughRoot);
        }
    }

    // The name must not be null, as the lookup makes a string of it; the callers test or guarantee
    // that beforehand.
    bool appenderDefined(const char *name) const { return definedAppenders_.count(name) > 0; }
    // A layout of the file, or one every start-up makes.
    bool layoutDefined(const char *name) const
    {
        return definedLayouts_.count(name) > 0 || std::string_view(name) == log4c_default_layout ||
               std::string_view(name) == log4c_dated_layout;
    }
    std::vector<std::string> definedLayoutNames() const
    {
        // The two layouts that need no definition come first, then the file's own in the
        // alphabetical order of the map.
        std::vector<std::string> names = {log4c_default_layout, log4c_dated_layout};
        for (const auto &[name, line] : definedLayouts_)
            names.push_back(name);
        return names;
    }

    // Not owned: lintLogConfig deletes the tree after the walk. Null until walk() is called.
    const sd_dom_node *root_ = nullptr;
    FindingSink sink_;
    // Decides whether paths and variables are checked against this machine or only against what
    // holds for a Windows target.
    LintMachine machine_;
    // Filled by noted() while the file is being parsed, before any check runs.
    std::map<const sd_dom_node *, int> lines_;
    std::map<std::string, int> definedAppenders_;
    std::map<std::string, int> definedLayouts_;
    std::vector<LogConfigCategory> categories_;
    std::vector<LogConfigAppender> appenders_;
    std::vector<LogConfigLayout> layouts_;
    std::map<std::string, int> seen_; // "<kind> <name>" and "<option>": the line first met
};

} // namespace

namespace {

// `bytes` covers whatever shows no sign of the other two, so UTF-8 without a mark falls under it
// as well as a Windows code page.
enum class Encoding { bytes, utf8Mark, utf16 };

Encoding encodingOf(std::string_view text)
{
    // Looks at three bytes at most, so the start of a file is enough. On a shorter text substr
    // gives what there is, and the comparison simply fails.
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
        // In UTF-16 an ASCII character comes with a zero byte before or after it, so skipping
        // zeros works for both byte orders: FF FE 3C 00 gives '<' once the mark is gone.
        if (c == '\0' && encoding == Encoding::utf16)
            continue;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return c;
    }
    // Stands for a text that is empty or blank throughout; looksLikeLogConfig relies on it.
    return '\0';
}

} // namespace

bool looksLikeLogConfig(const std::string &name, const std::string &bytes)
{
    // The content decides first, and the name counts only when there is nothing to judge by. A
    // text beginning with '[' is refused even if called .xml, while an empty log4crc.xml is
    // accepted and can then be reported as empty.
    if (firstCharacter(bytes) == '<')
        return true;
    const std::string_view path = name;
    // The length has to be tested before substr, as size() - 4 would wrap round on a shorter name
    // and substr would throw.
    return firstCharacter(bytes) == '\0' && path.size() >= 4 &&
           equalsIgnoringAsciiCase(path.substr(path.size() - 4), ".xml");
}

std::optional<std::string> unreadableEncoding(const std::string &bytes)
{
    // The reasons are clauses beginning with "it", as lintLogConfig places them after "the file
    // cannot be read: ".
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
    // Goes from the cheapest refusal to the full check: opening, size, emptiness, encoding,
    // syntax, then the walk. Each refusal means the library would not trace at all, so it is
    // returned alone, and each return after this line must close the stream first.
    FILE *stream = platform_open_file(path, "r");
    if (stream == nullptr) {
        lint.add(Severity::error, "unreadable", 0, "", std::nullopt, "cannot be opened: tracing stays off");
        return lint.take();
    }
    // Refused by its size before a byte is parsed, as the library refuses it.
    std::error_code unknown;
    // On failure file_size gives the largest value of its type, which passes the comparison, so
    // the error must be tested too. The call stands on the left because it sets `unknown` before
    // the right side reads it; a size that cannot be had does not stop the lint.
    if (std::filesystem::file_size(toolPath(path), unknown) > kLogConfigReadLimit && !unknown) {
        platform().fclose(stream);
        lint.add(Severity::error, "too-large", 0, "", std::nullopt,
                 "the file is larger than " + std::to_string(kLogConfigReadLimit >> 20) +
                     " MiB: the library refuses it and tracing stays off");
        return lint.take();
    }
    char first = 0;
    const bool empty = platform().fread(&first, 1, 1, stream) == 0;
    // Goes back to the start, as the byte just read belongs to what the parser must see.
    platform().fseek(stream, 0, SEEK_SET);
    if (empty) {
        platform().fclose(stream);
        lint.add(Severity::error, "empty", 0, "", std::nullopt, "the file is empty: tracing stays off");
        return lint.take();
    }
    // Its first bytes tell an encoding the reader cannot read.
    std::string start;
    // Read separately by path, so the position of the open stream stays at the start. If this read
    // fails, the encoding is not judged and the parser has its say.
    if (readToolFile(path, 4, start) != FileRead::unreadable) {
        if (const std::optional<std::string> why = unreadableEncoding(start)) {
            platform().fclose(stream);
            lint.add(Severity::error, "encoding", 1, "", std::nullopt,
                     "the file cannot be read: " + *why + "; tracing stays off");
            return lint.take();
        }
    }
    sd_dom_report report{};
    // Must be registered before parsing, since the lines are told only while the nodes are being
    // made; without it the findings on elements would have no line.
    report.noted = &LogConfigLint::noted;
    report.context = &lint;
    sd_dom_node *root = nullptr;
    const int status = sd_dom_read_stream_reported(&root, stream, &report);
    platform().fclose(stream);
    // Reported only for a file that parsed; after a syntax error, the error itself is what
    // matters.
    if (report.skippedLine > 0 && status == 0) {
        const char byte = static_cast<char>(report.skippedByte);
        lint.add(Severity::warning, "dropped-character", report.skippedLine, "", std::string(1, byte),
                 std::string("the character '") + byte +
                     "' is dropped: the reader knows no entity or character reference");
    }
    if (status != 0) {
        // An empty reason from the reader is replaced by a general wording, so the message does
        // not begin with a colon.
        lint.add(Severity::error, "xml-syntax", report.errorLine, "", std::nullopt,
                 std::string(report.reason[0] ? report.reason : "not well-formed") + ": tracing stays off");
    } else {
        // Has to happen before the tree is deleted, because the lint follows pointers into it.
        lint.walk(*root);
    }
    sd_dom_node_delete(root);
    // The findings hold their own copies of the texts, so they outlast the tree deleted just
    // above.
    Findings findings = lint.take();
    // Needed because findings were added pass by pass: those on options come before those on
    // categories, wherever they stand in the file.
    sortByLine(findings);
    return findings;
}
