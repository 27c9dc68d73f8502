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
#include "platform/profile_rules.h"
#include "support/ascii.h"
#include "support/rules.h"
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

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string fieldText(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// ---- What the walk reads, learnt from the walk ---------------------------------

// A section name the walk forms, with its ordinals as '#': "Canal#.PAD#".
struct SectionForm {
    BreloSectionKind kind;
    std::string pattern;
    std::string parentPattern; // "CONFIG" for a channel, "Canal#" for a PAD...
    std::string reachingKey;
    std::vector<std::string> keys; // in the walk's order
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
                         section.reachingKey ? section.reachingKey : "", {}});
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
    int32_t integer = 0;
    int line() const { return key ? static_cast<int>(key->line) : section ? static_cast<int>(section->line) : 0; }
    std::optional<std::string> written(const ProfileFile &file) const
    {
        if (!key || !key->hasValue)
            return std::nullopt;
        return std::string(file.value(*key));
    }
};

// A section the walk entered, and how it came there.
struct Entered {
    BreloSectionKind kind;
    std::string parent;
    std::string reachingKey;
};

// What the lint says a refused check asks for, in plain words.
std::string rule(const BreloRefusal &refusal)
{
    const BreloCheck &check = *refusal.check;
    const auto range = [&](const char *what) {
        return std::string(what) + " must be " + std::to_string(check.lowest) + " to " + std::to_string(check.highest);
    };
    if (&check == &kChannelCountGiven || &check == &kChannelCount)
        return range("the channel count");
    if (&check == &kPadCount)
        return range("the PAD count");
    if (&check == &kLadCount)
        return range("the LAD count");
    if (&check == &kAliasCount)
        return range("the alias count");
    if (&check == &kPadNumber)
        return range("the PAD number");
    if (&check == &kLadNumber)
        return range("the LAD number");
    if (&check == &kProtocolGiven)
        return "every channel names its protocol";
    if (&check == &kChannelIndex)
        return "every channel has an index";
    if (&check == &kChannelType)
        return "the channel type (its low 8 bits) must not be 0";
    return "";
}

class ProfileLint final : public BreloReader {
public:
    ProfileLint(const ProfileFile &file, std::string shown) : file_(file), shown_(std::move(shown)) {}

    void run()
    {
        auto walk = std::make_unique<BreloWalk>();
        if (walk->run(*this) == TUXAN_OK) {
            reportUnread();
            reportNamesOfTwoResources();
        }
        reportLayout();
        sortByLine(findings_);
    }

    Findings take() { return std::move(findings_); }

    // ---- Answering the walk --------------------------------------------------

    int32_t readInteger(const char *section, const char *key, int32_t defaultValue) override
    {
        Read &read = locate(section, key);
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
                         std::to_string(read.integer));
            }
        }
        return read.integer;
    }

    void readText(const char *section, const char *key, char *buffer, size_t size) override
    {
        Read &read = locate(section, key);
        lastText_ = read;
        std::memset(buffer, 0, size);
        file_.answerString(section, key, "", buffer, static_cast<DWORD>(size));
        buffer[size - 1] = '\0';
        lastTextRead_.assign(buffer, strnlen(buffer, size));
        if (!read.key || !read.key->hasValue)
            return;
        const std::string_view value = file_.value(*read.key);
        if (value.find_first_of(";#") != std::string_view::npos) {
            warn("comment-in-value", read, section, key,
                 std::string(key) + "=" + std::string(value) +
                     ": the text after ';' or '#' is part of the value (comments go on lines of their own)");
        }
        char whole[1024] = {};
        const DWORD length = file_.copyValue(*read.key, whole, sizeof whole);
        if (length > strnlen(buffer, size)) {
            warn("value-cut", read, section, key,
                 std::string(key) + "=" + std::string(value) + " is cut to " + std::to_string(size - 1) +
                     " characters: modules receive " + inQuotes(std::string_view(buffer, strnlen(buffer, size))));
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
        const Read &read = reads_[{section, key}];
        std::string problem = rule(refusal);
        int line = read.section ? read.line() : 0;
        if (refusal.check == &kResourceName || refusal.check == &kAliasName) {
            const std::string name = lastTextRead_;
            if (!name.empty())
                problem = "longer than " + std::to_string(refusal.check->highest) + " characters";
            else if (refusal.countKey && read.section) {
                const Read &count = reads_[{section, refusal.countKey}];
                problem = std::string(refusal.countKey) + "=" + std::to_string(count.integer) + " at line " +
                          std::to_string(count.line()) + " asks for " + key;
                if (!read.key)
                    line = count.line();
            } else {
                problem = "a name has " + std::to_string(refusal.check->lowest) + " to " +
                          std::to_string(refusal.check->highest) + " characters";
            }
        } else if (refusal.check == &kLibraryGiven) {
            problem = "the protocol of [" + entered_[section].parent + "] has no library";
        } else if (refusal.check == &kOneLadPerName) {
            const auto known = ladOfName_.find(lastTextRead_);
            const Resource &first = known != ladOfName_.end() ? known->second : Resource{};
            problem = "the resource name " + first.resourceName + " has LAD " + std::to_string(first.lad) + " in [" +
                      first.section + "] at line " + std::to_string(first.line) + " and LAD " +
                      std::to_string(lastLad_) + " here: one name, one LAD number";
        }

        std::string message;
        if (!read.section) {
            const std::string reached = reachedBy(section);
            message = "there is no section [" + section + "]" + (reached.empty() ? "" : " (" + reached + ")") + ": " +
                      problem;
            line = reachedLine(section);
        } else if (!read.key || !read.key->hasValue) {
            message = "[" + section + "] " + key + " is missing: " + problem;
        } else {
            message = "[" + section + "] " + key + "=" + std::string(file_.value(*read.key)) + ": " + problem;
        }
        Finding &finding = add(Severity::error, "refused", line, section, key, read.written(file_), message);
        finding.code = refusal.check->code;
        refused_ = true;
        return false;
    }

    bool hasSection(const char *section) override { return file_.findSection(section) != nullptr; }

    void enter(const BreloSection &section) override
    {
        entered_[section.name] = {section.kind, section.parent ? section.parent : "",
                                  section.reachingKey ? section.reachingKey : ""};
        enteredNames_.emplace_back(section.name);
        current_ = section.name;
        if (const ProfileSection *found = file_.findSection(section.name))
            visitedSections_.emplace(found, section.kind);
    }

    void resource(const ResourceRecord &record, bool counted) override
    {
        lastLad_ = record.lad;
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
    }

    void protocol(uint16_t, const char *, bool counted) override
    {
        if (!counted && !refused_) {
            const Entered &channel = entered_[current_];
            droppedProtocols_.push_back({current_, reads_[{channel.parent, channel.reachingKey}].line()});
        }
    }

private:
    Read &locate(const std::string &section, const char *key)
    {
        Read &read = reads_[{section, key}];
        read = Read{file_.findSection(section), nullptr, 0};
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

    // ---- What the walk never read ------------------------------------------

    void reportUnread()
    {
        for (size_t s = 1; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            if (!section.answers)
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
                if (key.dropped || !key.answers || !key.hasValue || isComment(keyName) || readKeys_.count(&key))
                    continue;
                const Read read{&section, &key, 0};
                if (const std::string_view counted = countedKey(keyName, known); !counted.empty()) {
                    const Read &count = reads_[{name, std::string(counted)}];
                    warn("unreached", read, name, keyName,
                         keyName + " lies past " + std::string(counted) + "=" + std::to_string(count.integer) +
                             (count.key ? " (line " + std::to_string(count.line()) + ")"
                                        : " (" + std::string(counted) + " missing: " +
                                              std::to_string(count.integer) + ")") +
                             ": no module reads it");
                    continue;
                }
                warn("unknown-key", read, name, keyName,
                     "no module reads the key " + keyName + didYouMean(keyName, known));
            }
        }
    }

    // The key that counts `key` when it is one of a numbered series the walk
    // reads in this kind of section (NomAlias<m>, counted by NbAlias), else "".
    static std::string_view countedKey(std::string_view key, const std::vector<std::string> &known)
    {
        for (size_t i = 0; i < known.size(); ++i) {
            const std::string_view stem = numberedStem(known[i]);
            if (stem.empty() || i == 0 || key.size() <= stem.size() ||
                !startsWithIgnoringAsciiCase(key, stem) || !plainDecimal(key.substr(stem.size())) ||
                !isDigit(key[stem.size()]))
                continue;
            return known[i - 1];
        }
        return {};
    }

    void reportUnreadSection(const ProfileSection &section, const std::string &name)
    {
        const NamedSection named = nameOf(name);
        std::string why;
        if (!named.form) {
            why = "it is no section of brelo.ini" + didYouMean(name, enteredNames_);
        } else if (named.form->kind == BreloSectionKind::protocol) {
            why = "no channel names protocol " + std::to_string(named.numbers.back());
        } else {
            const std::string &parent = named.parent;
            const auto count = reads_.find({parent, named.form->reachingKey});
            const bool top = entered_.count(parent) && entered_[parent].kind == BreloSectionKind::config;
            if (count == reads_.end()) {
                why = "no count reaches [" + named.parent + "]";
            } else if (top) {
                why = "it lies past " + named.form->reachingKey + "=" + std::to_string(count->second.integer) +
                      " (line " + std::to_string(count->second.line()) + ")";
            } else {
                why = "it lies past " + named.form->reachingKey + " of [" + named.parent + "] (line " +
                      std::to_string(count->second.line()) + ")";
            }
        }
        add(Severity::warning, "unreached", static_cast<int>(section.line), name, "", std::nullopt,
            "[" + name + "] is read by no module: " + why);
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
                        "]; a module looking it up finds the first");
                break;
            }
        }
        if (!droppedResources_.empty()) {
            const Resource &first = droppedResources_.front();
            add(Severity::warning, "table-full", first.line, first.section, "", first.name,
                "the resource table holds " + std::to_string(kResourceCap) + " records: " +
                    std::to_string(droppedResources_.size()) + " more are dropped without an error, from " +
                    first.name + " of [" + first.section + "] on");
        }
        if (!droppedProtocols_.empty()) {
            const auto &[section, line] = droppedProtocols_.front();
            add(Severity::warning, "table-full", line, section, "", std::nullopt,
                "the protocol table holds " + std::to_string(kProtocolCap) + " protocols: " +
                    std::to_string(droppedProtocols_.size()) + " more are dropped without an error, from [" + section +
                    "] on; modules will not find their library");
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
                        ", wins and this one is never read");
            }
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
                const ProfileKey &key = file_.key(i);
                const std::string keyName(file_.name(key));
                if (isComment(keyName) || key.dropped)
                    continue;
                const Read read{&section, &key, 0};
                if (s == 0) {
                    add(Severity::warning, "before-section", static_cast<int>(key.line), "", keyName,
                        read.written(file_),
                        "the line " + keyName + (key.hasValue ? "=" + std::string(file_.value(key)) : "") +
                            " comes before the first section: no module reads it");
                    continue;
                }
                if (!key.hasValue) {
                    add(Severity::warning, "no-equals", static_cast<int>(key.line), name, keyName, std::nullopt,
                        "[" + name + "] the line \"" + keyName + "\" has no '=': it sets nothing");
                    continue;
                }
                if (!key.answers && section.answers && !file_.inexact(file_.name(key))) {
                    const ProfileKey *first = file_.findKey(section, keyName);
                    warn("repeated-key", read, name, keyName,
                         keyName + " is repeated: the first, " + keyName + "=" +
                             (first ? std::string(file_.value(*first)) + " at line " + std::to_string(first->line)
                                    : std::string()) +
                             ", wins and this one is ignored");
                }
                if (file_.encoding() == ProfileEncoding::bytes && holdsUtf8Letters(file_.value(key))) {
                    warn("utf8-bytes", read, name, keyName,
                         keyName + "=" + std::string(file_.value(key)) +
                             " holds UTF-8 text in a file without a byte-order mark: modules receive these bytes "
                             "(shown as Windows-1252), not the letters meant");
                }
            }
        }
        for (uint32_t line : file_.ignoredLines()) {
            add(Severity::warning, "no-equals", static_cast<int>(line), "", "", std::nullopt,
                "a line that opens a section with '[' but never closes it with ']' is ignored");
        }
    }

    const ProfileFile &file_;
    std::string shown_;
    Findings findings_;
    std::map<std::pair<std::string, std::string>, Read> reads_; // the last read of each section and key
    Read lastText_;                                             // the last text read: the name of a record
    std::string lastTextRead_;                                  // and what it gave
    std::map<std::string, Entered> entered_;
    std::vector<std::string> enteredNames_;
    std::string current_; // the section the walk reads
    std::map<const ProfileSection *, BreloSectionKind> visitedSections_;
    std::set<const ProfileKey *> readKeys_;
    bool refused_ = false;
    int lastLad_ = 0; // of the last record appended
    std::vector<std::pair<std::string, int>> droppedProtocols_;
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
                              (inName ? ": no module can read a name that holds it" : "");
            to.findings.push_back(std::move(finding));
        },
        &context);
}

} // namespace

Findings lintProfile(const std::string &bytes, const std::string &shown)
{
    const std::unique_ptr<ProfileFile> file = ProfileFile::parse(bytes);
    if (!file)
        return {unreadableFile(shown, "too large to be read")};
    ProfileLint lint(*file, shown);
    lint.run();
    Findings findings = lint.take();
    reportInexactCharacters(bytes, *file, shown, findings);
    sortByLine(findings);
    return findings;
}
