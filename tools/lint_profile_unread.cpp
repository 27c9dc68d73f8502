// What the walk never read: sections and keys, with the name each may be a
// slip of among those the walk would read there were the file mended.
#include <cstring>
#include <memory>

#include "base/ascii.h"
#include "tools/lint_profile_report.h"
#include "tools/nearest.h"

using namespace brelo;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// The key that counts `key` when it is one of a numbered series the walk
// reads in this kind of section (NomAlias<m>, counted by NbAlias, the
// integer read just before the first of them), else "".
std::string_view countedKey(std::string_view key, const std::vector<std::string> &known)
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

class UnreadPass {
public:
    explicit UnreadPass(ProfileReport &report) : r_(report), file_(report.file), notes_(report.notes)
    {
        // A section that is read is never offered as another's fix: the
        // candidates are the names the walk asked for that the file lacks.
        for (const std::string &name : notes_.sectionOrder)
            if (!notes_.sections.at(name).found)
                missing_.add(name, name);
    }

    void run()
    {
        for (size_t s = 1; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            if (!section.answers || r_.nearMisses.count(&section) || r_.explainedLines.count(section.line) ||
                r_.headerLines.count(section.line))
                continue;
            const std::string name(file_.name(section));
            const auto visited = notes_.visited.find(&section);
            if (visited == notes_.visited.end())
                unreadSection(section, name);
            else
                unreadKeys(section, name, visited->second);
        }
    }

private:
    void unreadKeys(const ProfileSection &section, const std::string &name, BreloSectionKind kind)
    {
        const SectionForm *form = formOf(kind);
        const std::vector<std::string> known = form ? form->keys : std::vector<std::string>{};
        // The keys asked for here that the section lacks: every alias number too.
        NearNames<std::string> absent;
        if (const auto asked = notes_.keysAsked.find(name); asked != notes_.keysAsked.end()) {
            for (const std::string &key : asked->second)
                if (!file_.findKey(section, key))
                    absent.add(key, key);
        }
        for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
            const ProfileKey &key = file_.key(i);
            const std::string keyName(file_.name(key));
            if (key.dropped || !key.answers || !key.hasValue || isCommentName(keyName) || notes_.readKeys.count(&key) ||
                r_.nearMisses.count(&key) || r_.explainedLines.count(key.line))
                continue;
            const WalkRead read{&section, &key};
            const int line = static_cast<int>(key.line);
            const Fix remove{{{Edit::Kind::remove, line, "", ""}}, "remove the line (no module reads it)"};
            if (const std::string_view counted = countedKey(keyName, known); !counted.empty()) {
                const auto count = notes_.reads.find({name, std::string(counted)});
                const WalkRead none;
                const WalkRead &countRead = count != notes_.reads.end() ? count->second : none;
                Finding &finding = warn(read, name, keyName,
                                        keyName + " lies past " + std::string(counted) + "=" +
                                            std::to_string(countRead.integer) +
                                            (countRead.key ? " (line " + std::to_string(countRead.line()) + ")"
                                                           : " (" + std::string(counted) + " missing: " +
                                                                 std::to_string(countRead.integer) + ")") +
                                            ": no module reads it",
                                        "unreached");
                if (countRead.key && countRead.key->hasValue) {
                    // Raised to the last of the series the section has in a row.
                    const std::string stem(numberedStem(keyName));
                    int32_t run = countRead.integer;
                    while (run < 255 && file_.findKey(section, stem + std::to_string(run + 1)))
                        ++run;
                    if (run > countRead.integer) {
                        finding.fixes.push_back({{r_.setting(*countRead.key, std::to_string(run))},
                                                 std::string("raise ").append(counted).append(" to ") + std::to_string(run)});
                    }
                }
                finding.fixes.push_back(remove);
                continue;
            }
            const auto nearest = absent.nearest(keyName);
            Finding &finding = warn(read, name, keyName,
                                    "no module reads the key " + keyName +
                                        didYouMean(nearest ? std::optional<std::string>(*nearest->name)
                                                           : std::nullopt),
                                    "unknown-key");
            if (nearest) {
                finding.fixes.push_back(
                    {{{Edit::Kind::replace, line, keyName, *nearest->name}}, "rename it " + *nearest->name});
            }
            finding.fixes.push_back(remove);
        }
    }

    Finding &warn(const WalkRead &read, const std::string &section, const std::string &key, std::string message,
                  const char *kind)
    {
        return r_.sink.add(Severity::warning, kind, read.line(), section, key, read.written(file_),
                           "[" + section + "] " + message);
    }

    void unreadSection(const ProfileSection &section, const std::string &name)
    {
        const NamedSection named = nameOf(name);
        std::string why;
        std::vector<Fix> fixes;
        const Fix remove = r_.removal(section, "remove it");
        if (!named.form) {
            const auto nearest = missing_.nearest(name);
            why = "it is no section of brelo.ini" +
                  didYouMean(nearest ? std::optional<std::string>(*nearest->name) : std::nullopt);
            if (nearest) {
                fixes.push_back({{{Edit::Kind::replace, static_cast<int>(section.line), name, *nearest->name}},
                                 "rename it [" + *nearest->name + "]"});
            }
        } else if (named.form->kind == BreloSectionKind::protocol) {
            // The channel refused for want of a protocol may be the one that names it.
            if (notes_.refused && notes_.refusal.check == &kProtocolGiven)
                return;
            why = "no channel names protocol " + std::to_string(named.numbers.back());
        } else {
            const std::string &parent = named.parent;
            const auto count = notes_.reads.find({parent, named.form->reachingKey});
            const auto parentSection = notes_.sections.find(parent);
            const bool top =
                parentSection != notes_.sections.end() && parentSection->second.kind == BreloSectionKind::config;
            const BreloCheck *countCheck = named.form->reachingCheck;
            if (countCheck && named.numbers.back() > countCheck->highest) {
                why = "no count reaches it: " + named.form->reachingKey + " is at most " +
                      std::to_string(countCheck->highest);
            } else if (parentSection != notes_.sections.end() && !parentSection->second.found) {
                // Read once its parent is there: removing it would be no fix.
                r_.sink.add(Severity::warning, "unreached", static_cast<int>(section.line), name, "", std::nullopt,
                            "[" + name + "] is read by no module: [" + parent + "], which " +
                                parentSection->second.reachingKey + " of [" + parentSection->second.parent +
                                "] reaches, is not in the file");
                return;
            } else if (count == notes_.reads.end()) {
                why = "no count reaches [" + named.parent + "]";
            } else {
                const WalkRead &countRead = count->second;
                why = top ? "it lies past " + named.form->reachingKey + "=" + std::to_string(countRead.integer) +
                                " (line " + std::to_string(countRead.line()) + ")"
                          : "it lies past " + named.form->reachingKey + " of [" + named.parent + "] (line " +
                                std::to_string(countRead.line()) + ")";
                const std::string prefix = name.substr(0, name.size() - std::to_string(named.numbers.back()).size());
                const int32_t run =
                    sectionsInARow(file_, prefix, countCheck ? countCheck->highest : static_cast<int32_t>(255));
                if (countRead.key && countRead.key->hasValue && run >= named.numbers.back() &&
                    run > countRead.integer) {
                    fixes.push_back({{r_.setting(*countRead.key, std::to_string(run))},
                                     "raise " + named.form->reachingKey + (top ? "" : " of [" + named.parent + "]") +
                                         " to " + std::to_string(run) + " to reach it"});
                }
            }
        }
        fixes.push_back(remove);
        Finding &finding = r_.sink.add(Severity::warning, "unreached", static_cast<int>(section.line), name, "",
                                       std::nullopt, "[" + name + "] is read by no module: " + why);
        finding.fixes = std::move(fixes);
    }

    ProfileReport &r_;
    const ProfileFile &file_;
    const WalkNotes &notes_;
    NearNames<std::string> missing_{sectionShape};
};

} // namespace

std::string sectionShape(std::string_view name)
{
    std::string shape;
    for (size_t i = 0; i < name.size();) {
        if (!isDigit(name[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < name.size() && isDigit(name[end]))
            ++end;
        // Leading zeros aside: "PAD01" is a slip of "PAD1".
        while (i + 1 < end && name[i] == '0')
            ++i;
        if (!shape.empty())
            shape += '.';
        shape.append(name.substr(i, end - i));
        i = end;
    }
    return shape;
}

bool waitsForItsParent(const ProfileFile &file, std::string_view name)
{
    const NamedSection named = nameOf(name);
    return named.form && !named.parent.empty() && !file.findSection(named.parent);
}

int32_t sectionsInARow(const ProfileFile &file, const std::string &prefix, int32_t highest)
{
    int32_t count = 0;
    while (count < highest && file.findSection(prefix + std::to_string(count + 1)))
        ++count;
    return count;
}

void reportUnread(ProfileReport &report) { UnreadPass(report).run(); }
