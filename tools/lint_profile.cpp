// The lint of brelo.ini: the loader's own walk (config/initbri.h) replayed
// over the parsed file. What the walk reads is marked with its line, so that
// what it never reads can be reported afterwards; the sections and keys the
// walk knows of are learnt from the walk itself.
#include "tools/lint_profile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "config/initbri.h"
#include "platform/platform.h"
#include "platform/profile/encoding.h"
#include "platform/profile/file.h"
#include "base/ascii.h"
#include "support/table_caps.h"
#include "tools/nearest.h"
#include "tools/text.h"

using namespace brelo;

namespace {

bool isComment(std::string_view name) { return !name.empty() && (name[0] == ';' || name[0] == '#'); }

bool plainDecimal(std::string_view text)
{
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    return at < text.size() && std::all_of(text.begin() + static_cast<long>(at), text.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appended rather than concatenated: GCC 12 at -O3 sees an overlap in
// `"\"" + std::string(...)` where there is none.
std::string inQuotes(std::string_view text)
{
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

std::string fieldText(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// ---- What the walk reads, learnt from the walk ---------------------------------

// A section name the walk forms, with its ordinals as '#': "Canal#.PAD#".
struct SectionForm {
    BreloSectionKind kind;
    std::string pattern;
    std::string parentPattern; // "CONFIG" for a channel, "Canal#" for a PAD...
    std::string reachingKey;
    const BreloCheck *reachingCheck; // the count's
    std::vector<std::string> keys;   // in the walk's order
};

std::string asPattern(std::string_view name)
{
    std::string pattern;
    for (size_t i = 0; i < name.size();) {
        if (isDigit(name[i])) {
            pattern += '#';
            while (i < name.size() && isDigit(name[i]))
                ++i;
        } else {
            pattern += name[i++];
        }
    }
    return pattern;
}

// A walk over a file in which every count is 1 and every value is there: it
// enters one section of each kind and reads every key the loader knows.
class Probe final : public BreloReader {
public:
    std::vector<SectionForm> forms;

    int32_t readInteger(const char *, const char *key, int32_t) override
    {
        forms.back().keys.emplace_back(key);
        return 1;
    }
    void readText(const char *, const char *key, char *buffer, size_t size) override
    {
        forms.back().keys.emplace_back(key);
        std::memset(buffer, 0, size);
        buffer[0] = 'A';
    }
    bool refuse(const BreloRefusal &) override { return false; }
    void enter(const BreloSection &section) override
    {
        forms.push_back({section.kind, asPattern(section.name), section.parent ? asPattern(section.parent) : "",
                         section.reachingKey ? section.reachingKey : "", section.reachingCheck, {}});
    }
};

const std::vector<SectionForm> &sectionForms()
{
    static const std::vector<SectionForm> forms = [] {
        Probe probe;
        auto walk = std::make_unique<BreloWalk>();
        walk->run(probe);
        return probe.forms;
    }();
    return forms;
}

const SectionForm *formOf(BreloSectionKind kind)
{
    for (const SectionForm &form : sectionForms())
        if (form.kind == kind)
            return &form;
    return nullptr;
}

// Matches `name` against a pattern, ASCII case aside, each '#' standing for
// a number written without leading zeros. The ends of the numbers go to
// `ends`, their values to `numbers`.
bool matches(std::string_view name, std::string_view pattern, std::vector<size_t> &ends, std::vector<long> &numbers)
{
    ends.clear();
    numbers.clear();
    size_t at = 0;
    for (char p : pattern) {
        if (p == '#') {
            size_t digits = 0;
            while (at + digits < name.size() && isDigit(name[at + digits]))
                ++digits;
            if (digits == 0 || digits > 6 || (digits > 1 && name[at] == '0'))
                return false;
            numbers.push_back(std::stol(std::string(name.substr(at, digits))));
            at += digits;
            ends.push_back(at);
        } else if (at < name.size() && asciiLower(name[at]) == asciiLower(p)) {
            ++at;
        } else {
            return false;
        }
    }
    return at == name.size();
}

// The kind of a section name the walk forms, its numbers and the name of the
// section whose count reaches it ("" when none).
struct NamedSection {
    const SectionForm *form = nullptr;
    std::vector<long> numbers;
    std::string parent;
};

NamedSection nameOf(std::string_view name)
{
    NamedSection named;
    std::vector<size_t> ends;
    for (const SectionForm &form : sectionForms()) {
        if (form.pattern.find('#') == std::string::npos || !matches(name, form.pattern, ends, named.numbers))
            continue;
        // Ordinals count from 1; a protocol number is a value and may be 0.
        if (form.kind != BreloSectionKind::protocol && named.numbers.back() == 0)
            continue;
        named.form = &form;
        // The parent is the name up to its next-to-last number, or a section
        // of its own name (CONFIG).
        if (ends.size() > 1)
            named.parent = std::string(name.substr(0, ends[ends.size() - 2]));
        else if (form.parentPattern.find('#') == std::string::npos)
            named.parent = form.parentPattern;
        return named;
    }
    named.numbers.clear();
    return named;
}

// The stem of a numbered key ("NomAlias" of "NomAlias1"), or "".
std::string_view numberedStem(std::string_view key)
{
    size_t end = key.size();
    while (end > 0 && isDigit(key[end - 1]))
        --end;
    return end < key.size() && end > 0 ? key.substr(0, end) : std::string_view();
}

// Whether `a` and `b` differ only by blanks inside (a name written "Nb LAD").
bool sameButBlanks(std::string_view a, std::string_view b)
{
    std::string x, y;
    for (char c : a)
        if (c != ' ' && c != '\t')
            x += c;
    for (char c : b)
        if (c != ' ' && c != '\t')
            y += c;
    return a != b && equalsIgnoringAsciiCase(x, y);
}

// A value in quotes that do not pair up: the modules receive the quote.
bool unmatchedQuote(std::string_view value)
{
    const auto isQuote = [](char c) { return c == '"' || c == '\''; };
    if (value.empty() || (!isQuote(value.front()) && !isQuote(value.back())))
        return false;
    return value.size() < 2 || value.front() != value.back();
}

// `message` followed by the sentence that says what to do: after a question,
// a sentence of its own.
std::string withWhatToDo(const std::string &message, std::string todo)
{
    if (message.empty() || message.back() != '?')
        return message + "; " + todo;
    if (!todo.empty() && todo[0] >= 'a' && todo[0] <= 'z')
        todo[0] = static_cast<char>(todo[0] - 'a' + 'A');
    return message + " " + todo;
}

// ---- The lint's reader ---------------------------------------------------------

// A record the loader appends, and where its name was written.
struct Resource {
    std::string name;
    std::string resourceName;
    int lad;
    int pad;
    std::string channelIndex;
    std::string section;
    int line;
};

// What one read found: the section (null when the file has none of the
// name) and the key (null when the section has none), and what it gave.
struct Read {
    const ProfileSection *section = nullptr;
    const ProfileKey *key = nullptr;
    bool integerRead = false;
    int32_t defaultValue = 0;
    int32_t integer = 0;
    std::string text; // a text read's answer

    Read() = default;
    Read(const ProfileSection *inSection, const ProfileKey *withKey) : section(inSection), key(withKey) {}
    int line() const { return key ? static_cast<int>(key->line) : section ? static_cast<int>(section->line) : 0; }
    std::optional<std::string> written(const ProfileFile &file) const
    {
        if (!key || !key->hasValue)
            return std::nullopt;
        return std::string(file.value(*key));
    }
    // What the modules get: "256", "\"\"".
    std::string answer() const { return integerRead ? std::to_string(integer) : inQuotes(text); }
};

// A section the walk entered, and how it came there.
struct Entered {
    BreloSectionKind kind;
    std::string parent;
    std::string reachingKey;
    int32_t ordinal;
};

// What a check judges, in the lint's words, and the value it asks for.
struct CheckWords {
    const BreloCheck *check;
    const char *noun;   // "the PAD number"
    const char *wanted; // what to write: "a number from 0 to 255" is made from the range when null
};

const CheckWords kCheckWords[] = {
    {&kChannelCountGiven, "the channel count", nullptr},
    {&kChannelCount, "the channel count", nullptr},
    {&kProtocolGiven, "the protocol number", "the channel's protocol number"},
    {&kChannelIndex, "the channel index", "the channel's index"},
    {&kChannelType, "the channel type", nullptr},
    {&kPadCount, "the PAD count", nullptr},
    {&kLibraryGiven, "the library", "the file name of the protocol's library"},
    {&kPadNumber, "the PAD number", nullptr},
    {&kLadCount, "the LAD count", nullptr},
    {&kLadNumber, "the LAD number", nullptr},
    {&kResourceName, "the resource name", nullptr},
    {&kAliasCount, "the alias count", nullptr},
    {&kOneLadPerName, "the resource name", nullptr},
    {&kAliasName, "the alias", nullptr},
};

const CheckWords &wordsFor(const BreloCheck &check)
{
    for (const CheckWords &words : kCheckWords)
        if (words.check == &check)
            return words;
    static const CheckWords unknown = {nullptr, "the value", nullptr};
    return unknown;
}

bool judgesName(const BreloCheck &check) { return &check == &kResourceName || &check == &kAliasName; }

std::string range(const BreloCheck &check)
{
    return std::to_string(check.lowest) + " to " + std::to_string(check.highest);
}

// What to write for the check's key: "a number from 0 to 255".
std::string wanted(const BreloCheck &check)
{
    const CheckWords &words = wordsFor(check);
    if (words.wanted)
        return words.wanted;
    if (judgesName(check))
        return "a name of " + range(check) + " characters";
    if (&check == &kChannelType) {
        return "a channel type from " + range(check) + " (its low 8 bits count: " +
               std::to_string(check.highest + 1) + " is 0)";
    }
    return "a number from " + range(check);
}

// What the refused check asks for, in plain words.
std::string rule(const BreloCheck &check)
{
    if (&check == &kProtocolGiven)
        return "every channel names its protocol";
    if (&check == &kChannelIndex)
        return "every channel has an index";
    if (&check == &kChannelType)
        return "the channel type (its low 8 bits) must not be 0";
    if (judgesName(check))
        return "a name has " + range(check) + " characters";
    return std::string(wordsFor(check).noun) + " must be " + range(check);
}

// The first refusal, kept until the walk has ended: only then is it known
// which sections and keys nothing reads, among them its near miss.
struct Refused {
    const BreloCheck *check = nullptr;
    std::string section;
    std::string key;
    std::string countKey;
    Read read;
    std::string problem;  // what the check asks, or what is wrong
    std::string reached;  // how the walk came to a missing section
    int reachedLine = 0;
    std::string reachingKey, reachingSection; // the count that reaches the missing section
    int32_t reachingCount = 0;
    int32_t ordinal = 0; // of the missing section
    bool protocolSection = false;
    int32_t aliasCount = 0; // the count behind a missing alias
    int aliasCountLine = 0;
};

class ProfileLint final : public BreloReader {
public:
    ProfileLint(const ProfileFile &file, std::string shown) : file_(file), shown_(std::move(shown)) {}

    void run()
    {
        auto walk = std::make_unique<BreloWalk>();
        walk->run(*this);
        if (refused_)
            reportRefusal();
        reportUnread();
        reportNamesOfTwoResources();
        reportLayout();
        sortByLine(findings_);
        if (refused_)
            records_.clear();
    }

    Findings takeFindings() { return std::move(findings_); }
    std::vector<RecordOrigin> takeRecords() { return std::move(records_); }

    // ---- Answering the walk --------------------------------------------------

    int32_t readInteger(const char *section, const char *key, int32_t defaultValue) override
    {
        Read &read = locate(section, key);
        read.integerRead = true;
        read.defaultValue = defaultValue;
        read.integer = static_cast<int32_t>(file_.answerInt(section, key, defaultValue));
        if (read.key && read.key->hasValue) {
            const std::string_view text = file_.value(*read.key);
            const std::string_view unquoted =
                text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()
                    ? text.substr(1, text.size() - 2)
                    : text;
            if (!text.empty() && !plainDecimal(unquoted)) {
                warn("not-a-number", read, section, key,
                     std::string(key) + "=" + std::string(text) + " is not a number: it is read as " +
                         std::to_string(read.integer) + "; write it in decimal digits");
            }
        }
        return read.integer;
    }

    void readText(const char *section, const char *key, char *buffer, size_t size) override
    {
        Read &read = locate(section, key);
        std::memset(buffer, 0, size);
        file_.answerString(section, key, "", buffer, static_cast<DWORD>(size));
        buffer[size - 1] = '\0';
        read.text.assign(buffer, strnlen(buffer, size));
        lastText_ = read;
        if (!read.key || !read.key->hasValue)
            return;
        const std::string_view value = file_.value(*read.key);
        if (value.find_first_of(";#") != std::string_view::npos) {
            warn("comment-in-value", read, section, key,
                 std::string(key) + "=" + std::string(value) +
                     ": the text after ';' or '#' is part of the value (comments go on lines of their own); move "
                     "the comment to a line of its own");
        }
        if (unmatchedQuote(value)) {
            warn("unmatched-quote", read, section, key,
                 std::string(key) + "=" + std::string(value) +
                     " has a quote without its pair: modules receive the quote as part of the value; close the "
                     "quote or remove it");
        }
        char whole[1024] = {};
        const DWORD length = file_.copyValue(*read.key, whole, sizeof whole);
        if (length > read.text.size()) {
            warn("value-cut", read, section, key,
                 std::string(key) + "=" + std::string(value) + " is cut to " + std::to_string(size - 1) +
                     " characters: modules receive " + read.answer() + "; shorten it to " +
                     std::to_string(size - 1) + " characters");
        }
    }

    bool refuse(const BreloRefusal &refusal) override
    {
        const std::string section = refusal.section;
        const std::string key = refusal.key;
        // A value cut and then refused is said once, by the refusal.
        std::erase_if(findings_, [&](const Finding &f) {
            return f.kind == "value-cut" && f.section == section && f.key == key;
        });
        if (refusal.check == &kOneLadPerName && !resources_.empty() && !refused_)
            resources_.pop_back(); // the record refused is not one the modules see
        if (refused_)
            return true; // the loader stops at the first; the lint reads on for what nothing else reads
        refused_ = true;

        Refused &r = refusal_;
        r.check = refusal.check;
        r.section = section;
        r.key = key;
        r.countKey = refusal.countKey ? refusal.countKey : "";
        r.read = reads_[{section, key}];
        r.problem = rule(*refusal.check);
        if (judgesName(*refusal.check)) {
            if (!r.read.text.empty())
                r.problem = "longer than " + std::to_string(refusal.check->highest) + " characters";
            else if (!r.countKey.empty() && r.read.section) {
                const Read &count = reads_[{section, r.countKey}];
                r.aliasCount = count.integer;
                r.aliasCountLine = count.line();
                r.problem = r.countKey + "=" + std::to_string(count.integer) + " at line " +
                            std::to_string(count.line()) + " asks for " + key;
            }
        } else if (refusal.check == &kLibraryGiven) {
            r.problem = "the protocol of [" + entered_[section].parent + "] has no library";
        } else if (refusal.check == &kOneLadPerName) {
            const auto known = ladOfName_.find(lastText_.text);
            const Resource first = known != ladOfName_.end() ? known->second : Resource{};
            r.problem = "the resource name " + first.resourceName + " has LAD " + std::to_string(first.lad) + " in [" +
                        first.section + "] at line " + std::to_string(first.line) + " and LAD " +
                        std::to_string(lastLad_) + " here: one name, one LAD number";
        }
        if (const auto entered = entered_.find(section); entered != entered_.end()) {
            const Entered &how = entered->second;
            r.reached = reachedBy(section);
            r.reachedLine = reachedLine(section);
            r.reachingKey = how.reachingKey;
            r.reachingSection = how.parent;
            r.reachingCount = reads_[{how.parent, how.reachingKey}].integer;
            r.ordinal = how.ordinal;
            r.protocolSection = how.kind == BreloSectionKind::protocol;
        }
        return true;
    }

    bool hasSection(const char *section) override { return file_.findSection(section) != nullptr; }

    void enter(const BreloSection &section) override
    {
        entered_[section.name] = {section.kind, section.parent ? section.parent : "",
                                  section.reachingKey ? section.reachingKey : "", section.ordinal};
        enteredNames_.emplace_back(section.name);
        current_ = section.name;
        if (const ProfileSection *found = file_.findSection(section.name))
            visitedSections_.emplace(found, section.kind);
        switch (section.kind) {
        case BreloSectionKind::channel:
            origin_ = {section.ordinal, 0, 0, 0, {}};
            break;
        case BreloSectionKind::pad:
            origin_.pad = section.ordinal;
            break;
        case BreloSectionKind::lad:
            origin_.lad = section.ordinal;
            origin_.alias = -1;
            break;
        default:
            break;
        }
    }

    void resource(const ResourceRecord &record, bool counted) override
    {
        lastLad_ = record.lad;
        ++origin_.alias;
        if (refused_)
            return;
        const Resource resource{fieldText(record.name, sizeof record.name),
                                fieldText(record.resourceName, sizeof record.resourceName),
                                record.lad,
                                record.pad,
                                fieldText(record.channelIndex, sizeof record.channelIndex),
                                current_,
                                lastText_.line()};
        if (!counted) {
            droppedResources_.push_back(resource);
            return;
        }
        resources_.push_back(resource);
        if (resource.name == resource.resourceName)
            ladOfName_.emplace(resource.name, resource);
        RecordOrigin origin = origin_;
        origin.record = record;
        records_.push_back(origin);
    }

    void protocol(uint16_t number, const char *, bool counted) override
    {
        if (!counted && !refused_) {
            const Entered &channel = entered_[current_];
            droppedProtocols_.push_back({channel.parent, channel.reachingKey, number,
                                         reads_[{channel.parent, channel.reachingKey}].line()});
        }
    }

private:
    struct DroppedProtocol {
        std::string channel;
        std::string key;
        uint16_t number;
        int line;
    };

    Read &locate(const std::string &section, const char *key)
    {
        Read &read = reads_[{section, key}];
        read = Read{};
        read.section = file_.findSection(section);
        if (read.section) {
            read.key = file_.findKey(*read.section, key);
            if (read.key)
                readKeys_.insert(read.key);
        }
        return read;
    }

    // How the walk came to `section`: "NbPAD=2 of [Canal1] reaches it".
    std::string reachedBy(const std::string &section)
    {
        const auto entered = entered_.find(section);
        if (entered == entered_.end() || entered->second.reachingKey.empty())
            return "";
        const Entered &how = entered->second;
        const Read &count = reads_[{how.parent, how.reachingKey}];
        const bool top = entered_[how.parent].kind == BreloSectionKind::config;
        std::string text = how.reachingKey + "=" +
                           std::to_string(how.kind == BreloSectionKind::protocol
                                              ? static_cast<uint16_t>(count.integer)
                                              : count.integer);
        if (!top)
            text += " of [" + how.parent + "]";
        if (how.kind == BreloSectionKind::protocol)
            return text + " at line " + std::to_string(count.line()) + " names it";
        return text + " reaches it";
    }

    int reachedLine(const std::string &section)
    {
        const auto entered = entered_.find(section);
        if (entered == entered_.end() || entered->second.reachingKey.empty())
            return 0;
        return reads_[{entered->second.parent, entered->second.reachingKey}].line();
    }

    // ---- Findings ------------------------------------------------------------

    Finding &add(Severity severity, const char *kind, int line, const std::string &section, const std::string &key,
                 std::optional<std::string> value, std::string message)
    {
        Finding finding;
        finding.severity = severity;
        finding.kind = kind;
        finding.file = shown_;
        finding.line = line;
        finding.section = section;
        finding.key = key;
        finding.value = std::move(value);
        finding.message = std::move(message);
        findings_.push_back(std::move(finding));
        return findings_.back();
    }

    void warn(const char *kind, const Read &read, const std::string &section, const std::string &key,
              std::string message)
    {
        add(Severity::warning, kind, read.line(), section, key, read.written(file_), "[" + section + "] " + message);
    }

    // The section nothing reads whose name is nearest to `name`.
    const ProfileSection *nearSection(const std::string &name) const
    {
        std::vector<std::string> unread;
        std::vector<const ProfileSection *> sections;
        for (size_t s = 1; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            if (section.answers && visitedSections_.count(&section) == 0) {
                unread.emplace_back(file_.name(section));
                sections.push_back(&section);
            }
        }
        const std::optional<std::string> nearest = nearestName(name, unread);
        if (!nearest)
            return nullptr;
        return sections[static_cast<size_t>(std::find(unread.begin(), unread.end(), *nearest) - unread.begin())];
    }

    // The key of `section` nothing reads whose name is nearest to `name`.
    const ProfileKey *nearKey(const ProfileSection &section, const std::string &name) const
    {
        std::vector<std::string> unread;
        std::vector<const ProfileKey *> keys;
        for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
            const ProfileKey &key = file_.key(i);
            if (!key.dropped && key.answers && !isComment(file_.name(key)) && readKeys_.count(&key) == 0) {
                unread.emplace_back(file_.name(key));
                keys.push_back(&key);
            }
        }
        const std::optional<std::string> nearest = nearestName(name, unread);
        if (!nearest)
            return nullptr;
        return keys[static_cast<size_t>(std::find(unread.begin(), unread.end(), *nearest) - unread.begin())];
    }

    // The refusal, with its near miss when there is one, on the line of the
    // near miss, and what to do.
    void reportRefusal()
    {
        const Refused &r = refusal_;
        const Read &read = r.read;
        std::string message;
        std::string todo;
        int line = read.section ? read.line() : r.reachedLine;
        const std::string lowered =
            r.reachingCount > 1 && r.ordinal == r.reachingCount
                ? " or set " + r.reachingKey + "=" + std::to_string(r.reachingCount - 1) +
                      (entered_[r.reachingSection].kind == BreloSectionKind::config
                           ? std::string()
                           : " in [" + r.reachingSection + "]")
                : std::string();
        if (!read.section) {
            message = "there is no section [" + r.section + "]" + (r.reached.empty() ? "" : " (" + r.reached + ")") +
                      ", so " + r.key + " reads as " + read.answer() + ": " + r.problem;
            if (const ProfileSection *nearMiss = nearSection(r.section)) {
                const std::string name(file_.name(*nearMiss));
                nearMisses_.insert(nearMiss);
                line = static_cast<int>(nearMiss->line);
                message += "; [" + name + "] at line " + std::to_string(line) + ": did you mean [" + r.section + "]?";
                todo = "rename [" + name + "] to [" + r.section + "]" + lowered;
            } else if (r.protocolSection) {
                todo = "add [" + r.section + "] with a line " + r.key + "= and " + wanted(*r.check) + ", or set " +
                       r.reachingKey + " of [" + r.reachingSection + "] to a protocol that has one";
            } else {
                todo = "add [" + r.section + "]" + lowered;
            }
        } else if (!read.key || !read.key->hasValue) {
            if (read.key)
                message = "[" + r.section + "] the line \"" + r.key + "\" has no '=', so " + r.key + " reads as " +
                          read.answer() + ": " + r.problem;
            else
                message = "[" + r.section + "] " + r.key + " is missing (read as " + read.answer() + "): " + r.problem;
            const ProfileKey *nearMiss = read.key ? nullptr : nearKey(*read.section, r.key);
            if (nearMiss) {
                const std::string name(file_.name(*nearMiss));
                nearMisses_.insert(nearMiss);
                line = static_cast<int>(nearMiss->line);
                message += "; line " + std::to_string(line) + " has " + name +
                           (sameButBlanks(name, r.key) ? " (a name holds no blanks)" : "") + ": did you mean " +
                           r.key + "?";
                todo = "rename " + name + " to " + r.key;
            } else if (read.key) {
                todo = "write " + r.key + "= and " + wanted(*r.check) + " on line " + std::to_string(read.line());
            } else if (!r.countKey.empty()) {
                line = r.aliasCountLine;
                todo = "add a line " + r.key + "= to [" + r.section + "] with " + wanted(*r.check) + ", or set " +
                       r.countKey + "=" + std::to_string(r.aliasCount - 1);
            } else {
                todo = "add a line " + r.key + "= to [" + r.section + "] with " + wanted(*r.check);
            }
        } else {
            message = "[" + r.section + "] " + r.key + "=" + std::string(file_.value(*read.key)) + ": " + r.problem;
            if (r.check == &kOneLadPerName)
                todo = "give one of them another name, or both one LAD number";
            else if (judgesName(*r.check) && !read.text.empty())
                todo = "shorten it to " + std::to_string(r.check->highest) + " characters at most";
            else if (r.check == &kChannelCountGiven)
                todo = "set " + r.key + " to the number of channels, from " + range(*r.check);
            else
                todo = "set " + r.key + " to " + wanted(*r.check);
        }
        Finding &finding = add(Severity::error, "refused", line, r.section, r.key, read.written(file_),
                               withWhatToDo(message, todo));
        finding.code = r.check->code;
    }

    // ---- What the walk never read ------------------------------------------

    void reportUnread()
    {
        for (size_t s = 1; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            if (!section.answers || nearMisses_.count(&section))
                continue;
            const std::string name(file_.name(section));
            const auto visited = visitedSections_.find(&section);
            if (visited == visitedSections_.end()) {
                reportUnreadSection(section, name);
                continue;
            }
            const SectionForm *form = formOf(visited->second);
            const std::vector<std::string> known = form ? form->keys : std::vector<std::string>{};
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
                const ProfileKey &key = file_.key(i);
                const std::string keyName(file_.name(key));
                if (key.dropped || !key.answers || !key.hasValue || isComment(keyName) || readKeys_.count(&key) ||
                    nearMisses_.count(&key))
                    continue;
                const Read read{&section, &key};
                if (const std::string_view counted = countedKey(keyName, known); !counted.empty()) {
                    const Read &count = reads_[{name, std::string(counted)}];
                    warn("unreached", read, name, keyName,
                         keyName + " lies past " + std::string(counted) + "=" + std::to_string(count.integer) +
                             (count.key ? " (line " + std::to_string(count.line()) + ")"
                                        : " (" + std::string(counted) + " missing: " +
                                              std::to_string(count.integer) + ")") +
                             ": no module reads it; raise " + std::string(counted) + " or remove the line");
                    continue;
                }
                const std::optional<std::string> nearest = nearestName(keyName, known);
                warn("unknown-key", read, name, keyName,
                     "no module reads the key " + keyName + didYouMean(keyName, known) +
                         (nearest ? "; rename it " + *nearest : "; remove the line or correct its name"));
            }
        }
    }

    // The key that counts `key` when it is one of a numbered series the walk
    // reads in this kind of section (NomAlias<m>, counted by NbAlias, the
    // integer read just before the first of them), else "".
    static std::string_view countedKey(std::string_view key, const std::vector<std::string> &known)
    {
        for (size_t i = 0; i < known.size(); ++i) {
            const std::string_view stem = numberedStem(known[i]);
            if (stem.empty() || i == 0 || key.size() <= stem.size() || !startsWithIgnoringAsciiCase(key, stem) ||
                !plainDecimal(key.substr(stem.size())) || !isDigit(key[stem.size()]))
                continue;
            return known[i - 1];
        }
        return {};
    }

    void reportUnreadSection(const ProfileSection &section, const std::string &name)
    {
        const NamedSection named = nameOf(name);
        std::string why;
        std::string todo = "; remove it";
        if (!named.form) {
            const std::optional<std::string> nearest = nearestName(name, enteredNames_);
            why = "it is no section of brelo.ini" + didYouMean(name, enteredNames_);
            todo = nearest ? "; rename it [" + *nearest + "]" : "; remove it or correct its name";
        } else if (named.form->kind == BreloSectionKind::protocol) {
            // The channel refused for want of a protocol may be the one that names it.
            if (refused_ && refusal_.check == &kProtocolGiven)
                return;
            why = "no channel names protocol " + std::to_string(named.numbers.back());
            todo = "; remove it, or name it in a channel's " + named.form->reachingKey;
        } else {
            const std::string &parent = named.parent;
            const auto count = reads_.find({parent, named.form->reachingKey});
            const bool top = entered_.count(parent) && entered_[parent].kind == BreloSectionKind::config;
            const BreloCheck *countCheck = named.form->reachingCheck;
            if (countCheck && named.numbers.back() > countCheck->highest) {
                why = "no count reaches it: " + named.form->reachingKey + " is at most " +
                      std::to_string(countCheck->highest);
            } else if (count == reads_.end()) {
                why = "no count reaches [" + named.parent + "]";
            } else if (top) {
                why = "it lies past " + named.form->reachingKey + "=" + std::to_string(count->second.integer) +
                      " (line " + std::to_string(count->second.line()) + ")";
                todo = "; raise " + named.form->reachingKey + " to reach it, or remove it";
            } else {
                why = "it lies past " + named.form->reachingKey + " of [" + named.parent + "] (line " +
                      std::to_string(count->second.line()) + ")";
                todo = "; raise " + named.form->reachingKey + " of [" + named.parent + "] to reach it, or remove it";
            }
        }
        add(Severity::warning, "unreached", static_cast<int>(section.line), name, "", std::nullopt,
            "[" + name + "] is read by no module: " + why + todo);
    }

    void reportNamesOfTwoResources()
    {
        for (size_t i = 0; i < resources_.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                const Resource &a = resources_[j], &b = resources_[i];
                if (a.name != b.name || (a.resourceName == b.resourceName && a.lad == b.lad && a.pad == b.pad &&
                                         a.channelIndex == b.channelIndex))
                    continue;
                add(Severity::warning, "two-resources", b.line, b.section, "", b.name,
                    "the name " + b.name + " stands for two resources: " + a.resourceName + " of [" + a.section +
                        "] (line " + std::to_string(a.line) + ") and " + b.resourceName + " of [" + b.section +
                        "]; a module looking it up finds the first; rename one of them");
                break;
            }
        }
        if (!droppedResources_.empty()) {
            const Resource &first = droppedResources_.front();
            add(Severity::warning, "table-full", first.line, first.section, "", first.name,
                "the resource table holds " + std::to_string(kResourceCap) + " records: " +
                    std::to_string(droppedResources_.size()) + " more are dropped without an error, from " +
                    first.name + " of [" + first.section + "] on; keep to " + std::to_string(kResourceCap) +
                    " names and aliases in all");
        }
        if (!droppedProtocols_.empty()) {
            const DroppedProtocol &first = droppedProtocols_.front();
            add(Severity::warning, "table-full", first.line, first.channel, first.key, std::to_string(first.number),
                "the protocol table holds " + std::to_string(kProtocolCap) + " protocols: " +
                    std::to_string(droppedProtocols_.size()) + " more are dropped without an error, from protocol " +
                    std::to_string(first.number) + " of [" + first.channel +
                    "] on; modules will not find their library; keep to " + std::to_string(kProtocolCap) +
                    " protocols");
        }
    }

    // What the rules make of the file's lines, whatever the loader reads.
    void reportLayout()
    {
        for (size_t s = 0; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            const std::string name(file_.name(section));
            // A name with a character the modules do not receive as written
            // answers no look-up: its warning is that character's.
            if (s > 0 && !section.answers && !file_.inexact(file_.name(section))) {
                const ProfileSection *first = file_.findSection(name);
                add(Severity::warning, "repeated-section", static_cast<int>(section.line), name, "", std::nullopt,
                    "[" + name + "] is repeated: the first, at line " + std::to_string(first ? first->line : 0) +
                        ", wins and this one is never read; merge the two");
            }
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
                const ProfileKey &key = file_.key(i);
                const std::string keyName(file_.name(key));
                if (isComment(keyName) || key.dropped)
                    continue;
                const Read read{&section, &key};
                if (s == 0) {
                    add(Severity::warning, "before-section", static_cast<int>(key.line), "", keyName,
                        read.written(file_),
                        "the line " + keyName + (key.hasValue ? std::string("=").append(file_.value(key)) : "") +
                            " comes before the first section: no module reads it; move it into its section");
                    continue;
                }
                if (!key.hasValue) {
                    reportNoEquals(section, name, key, keyName);
                    continue;
                }
                if (!key.answers && section.answers && !file_.inexact(file_.name(key))) {
                    const ProfileKey *first = file_.findKey(section, keyName);
                    const std::string firstText =
                        !first ? std::string()
                        : first->hasValue
                            ? keyName + "=" + std::string(file_.value(*first)) + " at line " +
                                  std::to_string(first->line)
                            : "the line \"" + keyName + "\" without '=' at line " + std::to_string(first->line);
                    warn("repeated-key", read, name, keyName,
                         keyName + " is repeated: the first, " + firstText + ", wins and this one is ignored; " +
                             (first && !first->hasValue ? "remove the line without '='" : "remove one of them"));
                }
                if (file_.encoding() == ProfileEncoding::bytes && holdsUtf8Letters(file_.value(key))) {
                    warn("utf8-bytes", read, name, keyName,
                         keyName + "=" + std::string(file_.value(key)) +
                             " holds UTF-8 text in a file without a byte-order mark: modules receive these bytes "
                             "(shown as Windows-1252), not the letters meant; save the file in Windows-1252 or "
                             "with a UTF-8 byte-order mark");
                }
            }
        }
        for (uint32_t line : file_.ignoredLines()) {
            // Named with the section it lies in, whose keys go on past it.
            std::string within;
            for (size_t s = 1; s < file_.sectionCount() && file_.section(s).line < line; ++s)
                within = file_.name(file_.section(s));
            add(Severity::warning, "no-equals", static_cast<int>(line), within, "", std::nullopt,
                "a line that opens a section with '[' but never closes it with ']' is ignored; close it with ']'");
        }
    }

    // A line without '=' is a key without a value: the first of its name
    // answers (for what modules read, its default), later ones are ignored.
    void reportNoEquals(const ProfileSection &section, const std::string &name, const ProfileKey &key,
                        const std::string &keyName)
    {
        if (refused_ && refusal_.read.key == &key)
            return; // the refusal says it
        std::string what = "[" + name + "] the line \"" + keyName + "\" has no '='";
        const ProfileKey *first = file_.findKey(section, keyName);
        if (!section.answers || first != &key) {
            what += ": it sets nothing";
        } else {
            const ProfileKey *later = nullptr;
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount && !later; ++i) {
                const ProfileKey &other = file_.key(i);
                if (&other != &key && other.hasValue && !other.dropped &&
                    equalsIgnoringAsciiCase(file_.name(other), keyName))
                    later = &other;
            }
            const auto read = reads_.find({name, keyName});
            const bool readHere = read != reads_.end() && read->second.key == &key;
            what += std::string(": it is the first ") + keyName + " of [" + name + "], which wins";
            if (later) {
                what += " over " + keyName + "=" + std::string(file_.value(*later)) + " at line " +
                        std::to_string(later->line);
            }
            what += readHere ? ", so modules read " + keyName + " as its default, " + read->second.answer()
                             : ", and it sets nothing";
        }
        add(Severity::warning, "no-equals", static_cast<int>(key.line), name, keyName, std::nullopt,
            what + "; write " + keyName + "=value or remove the line");
    }

    const ProfileFile &file_;
    std::string shown_;
    Findings findings_;
    std::map<std::pair<std::string, std::string>, Read> reads_; // the last read of each section and key
    Read lastText_;                                             // the last text read: the name of a record
    std::map<std::string, Entered> entered_;
    std::vector<std::string> enteredNames_;
    std::string current_; // the section the walk reads
    std::map<const ProfileSection *, BreloSectionKind> visitedSections_;
    std::set<const ProfileKey *> readKeys_;
    std::set<const void *> nearMisses_; // sections and keys a refusal names
    bool refused_ = false;
    Refused refusal_;
    int lastLad_ = 0; // of the last record appended
    RecordOrigin origin_{};
    std::vector<RecordOrigin> records_;
    std::vector<DroppedProtocol> droppedProtocols_;
    std::vector<Resource> resources_;
    std::vector<Resource> droppedResources_;
    std::map<std::string, Resource> ladOfName_;
};

} // namespace

namespace {

// A warning for each character of a Unicode file that the modules do not
// receive as written: what was written (its code point, or its bytes), and
// what comes in its place. The message holds Windows-1252 text only.
void reportInexactCharacters(const std::string &bytes, const ProfileFile &file, const std::string &shown,
                             Findings &findings)
{
    struct Context {
        const ProfileFile &file;
        const std::string &shown;
        Findings &findings;
    } context{file, shown, findings};
    profile_inexact_characters(
        bytes,
        [](const ProfileInexactCharacter &character, void *opaque) {
            const Context &to = *static_cast<Context *>(opaque);
            std::string written;
            char part[16];
            if (character.codePoint == kProfileMalformed) {
                written = "the bytes";
                for (size_t i = 0; i < character.written.size() && i < 8; ++i) {
                    platform_snprintf(part, sizeof part, " %02X", static_cast<unsigned char>(character.written[i]));
                    written += part;
                }
                written += character.written.size() > 8 ? " ..., which are no UTF-8 character,"
                                                        : ", which are no UTF-8 character,";
            } else {
                platform_snprintf(part, sizeof part, "U+%04X", static_cast<unsigned>(character.codePoint));
                written = std::string(part) + ", which Windows-1252 cannot show,";
            }
            Finding finding;
            finding.kind = "not-windows-1252";
            finding.file = to.shown;
            finding.line = static_cast<int>(character.line);
            bool inName = false;
            for (size_t i = 0; i < to.file.sectionCount(); ++i) {
                const ProfileSection &section = to.file.section(i);
                if (i > 0 && section.line == character.line) {
                    finding.section = std::string(to.file.name(section));
                    inName = to.file.inexact(to.file.name(section));
                }
            }
            for (size_t i = 0; i < to.file.keyCount(); ++i) {
                const ProfileKey &key = to.file.key(i);
                if (key.line != character.line)
                    continue;
                finding.section = std::string(to.file.name(to.file.section(key.section)));
                finding.key = std::string(to.file.name(key));
                inName = to.file.inexact(to.file.name(key));
                if (key.hasValue)
                    finding.value = std::string(to.file.rawValue(key));
            }
            const std::string where =
                !finding.key.empty() ? "[" + finding.section + "] " + finding.key +
                                           (finding.value ? "=" + *finding.value : std::string())
                : !finding.section.empty() ? "[" + finding.section + "]"
                                           : std::string("this line");
            finding.message = where + " holds " + written + " and the modules receive " +
                              inQuotes(character.received) + " in its place" +
                              (inName ? ": no module can read a name that holds it" : "") +
                              "; write it with characters of Windows-1252";
            to.findings.push_back(std::move(finding));
        },
        &context);
}

} // namespace

ProfileReading readProfile(const std::string &bytes, const std::string &shown)
{
    const std::unique_ptr<ProfileFile> file = ProfileFile::parse(bytes);
    if (!file)
        return {{unreadableFile(shown, "too large to be read")}, {}};
    ProfileLint lint(*file, shown);
    lint.run();
    Findings findings = lint.takeFindings();
    reportInexactCharacters(bytes, *file, shown, findings);
    sortByLine(findings);
    return {std::move(findings), lint.takeRecords()};
}

Findings lintProfile(const std::string &bytes, const std::string &shown) { return readProfile(bytes, shown).findings; }
