// The refusal the loader would return: its code, section, key, value and
// line, its near miss when a section or key nothing reads is close to the one
// missing, and the edits that may mend it.
#include "base/ascii.h"
#include "tools/lint_profile_report.h"
#include "tools/nearest.h"

using namespace brelo;

namespace {

// The prefix of the sections a count reaches from `section`: "Canal1.PAD" of
// NbPAD in [Canal1], "Canal" of NbCanaux.
std::string countedPrefix(const std::string &section, const std::string &countKey)
{
    if (countKey == "NbCanaux")
        return "Canal";
    if (countKey == "NbPAD")
        return section + ".PAD";
    if (countKey == "NbLAD")
        return section + ".LAD";
    return "";
}

class RefusalPass {
public:
    explicit RefusalPass(ProfileReport &report) : r_(report), file_(report.file), notes_(report.notes) {}

    void run()
    {
        const WalkRefusal &r = notes_.refusal;
        const WalkRead &read = r.read;
        std::string message;
        std::vector<Fix> fixes;
        int line = read.section ? read.line() : r.reachedLine;
        if (!read.section) {
            message = "there is no section [" + r.section + "]" + (r.reached.empty() ? "" : " (" + r.reached + ")") +
                      ", so " + r.key + " reads as " + read.answer() + ": " + r.problem;
            if (const BrokenHeader *header = brokenHeader(r.section)) {
                line = header->line;
                r_.explainedLines.insert(header->line);
                message += "; line " + std::to_string(line) + " would be its header but " + header->what;
                fixes.push_back(header->fix);
            } else if (const ProfileSection *nearMiss = nearSection(r.section)) {
                const std::string name(file_.name(*nearMiss));
                r_.nearMisses.insert(nearMiss);
                line = static_cast<int>(nearMiss->line);
                message += "; [" + name + "] at line " + std::to_string(line) + ": did you mean [" + r.section + "]?";
                fixes.push_back({{{Edit::Kind::replace, line, name, r.section}},
                                 "rename [" + name + "] to [" + r.section + "]"});
            }
            if (!r.protocolSection)
                lowerTheCount(r, fixes);
        } else if (!read.key || !read.key->hasValue) {
            if (read.key)
                message = "[" + r.section + "] the line \"" + r.key + "\" has no '=', so " + r.key + " reads as " +
                          read.answer() + ": " + r.problem;
            else
                message = "[" + r.section + "] " + r.key + " is missing (read as " + read.answer() + "): " + r.problem;
            const ProfileKey *nearMiss = read.key ? nullptr : nearKey(*read.section, r.key);
            if (nearMiss) {
                const std::string name(file_.name(*nearMiss));
                r_.nearMisses.insert(nearMiss);
                line = static_cast<int>(nearMiss->line);
                message += "; line " + std::to_string(line) + " has " + name +
                           (sameButBlanks(name, r.key) ? " (a name holds no blanks)" : "") + ": did you mean " +
                           r.key + "?";
                fixes.push_back({{{Edit::Kind::replace, line, name, r.key}}, "rename " + name + " to " + r.key});
            } else if (!read.key && !r.countKey.empty()) {
                line = r.aliasCountLine;
                const WalkRead &count = notes_.reads.at({r.section, r.countKey});
                if (count.key && count.key->hasValue && r.aliasCount > 0) {
                    fixes.push_back({{r_.setting(*count.key, std::to_string(r.aliasCount - 1))},
                                     "set " + r.countKey + "=" + std::to_string(r.aliasCount - 1)});
                }
            } else if (!read.key && r.check == &kChannelCountGiven) {
                const int32_t channels = sectionsInARow(file_, "Canal", r.check->highest);
                if (channels > 0) {
                    fixes.push_back({{{Edit::Kind::insertAfter, static_cast<int>(read.section->line), "",
                                       r.key + "=" + std::to_string(channels)}},
                                     "add " + r.key + "=" + std::to_string(channels) + " to [" + r.section +
                                         "], the channels the file has"});
                }
            }
        } else {
            message = "[" + r.section + "] " + r.key + "=" + std::string(file_.value(*read.key)) + ": " + r.problem;
            if (judgesName(*r.check) && !read.text.empty() && read.text.size() > static_cast<size_t>(r.check->highest)) {
                const std::string cut = read.text.substr(0, static_cast<size_t>(r.check->highest));
                fixes.push_back({{r_.setting(*read.key, cut)}, "shorten it to " + cut});
            } else if (r.check == &kChannelCount || r.check == &kChannelCountGiven || r.check == &kPadCount ||
                       r.check == &kLadCount) {
                const std::string prefix = countedPrefix(r.section, r.key);
                const int32_t present = sectionsInARow(file_, prefix, r.check->highest);
                if (present >= r.check->lowest && present > 0) {
                    fixes.push_back({{r_.setting(*read.key, std::to_string(present))},
                                     "set " + r.key + "=" + std::to_string(present) +
                                         (present == 1 ? ", for the one section [" + prefix + "1] the file has"
                                                       : ", for the sections [" + prefix + "1] to [" + prefix +
                                                             std::to_string(present) + "] the file has")});
                }
            }
        }
        Finding &finding =
            r_.sink.add(Severity::error, "refused", line, r.section, r.key, read.written(file_), message);
        finding.code = r.check->code;
        finding.fixes = std::move(fixes);
    }

private:
    // A count lowered to the sections it reaches that the file has in a row.
    void lowerTheCount(const WalkRefusal &r, std::vector<Fix> &fixes)
    {
        if (r.reachingKey.empty())
            return;
        const auto count = notes_.reads.find({r.reachingSection, r.reachingKey});
        if (count == notes_.reads.end() || !count->second.key || !count->second.key->hasValue)
            return;
        const std::string prefix = countedPrefix(r.reachingSection, r.reachingKey);
        const int32_t present = prefix.empty() ? 0 : sectionsInARow(file_, prefix, r.ordinal - 1);
        if (present < 1 || present >= r.ordinal)
            return;
        const bool top = notes_.sections.count(r.reachingSection) &&
                         notes_.sections.at(r.reachingSection).kind == BreloSectionKind::config;
        fixes.push_back({{r_.setting(*count->second.key, std::to_string(present))},
                         "set " + r.reachingKey + "=" + std::to_string(present) +
                             (top ? std::string() : " in [" + r.reachingSection + "]")});
    }

    const BrokenHeader *brokenHeader(const std::string &name) const
    {
        for (const BrokenHeader &header : r_.brokenHeaders)
            if (equalsIgnoringAsciiCase(header.name, name))
                return &header;
        return nullptr;
    }

    // The section nothing reads nearest to `name`, among those that would
    // not be read at their own place once another slip is mended.
    const ProfileSection *nearSection(const std::string &name) const
    {
        NearNames<const ProfileSection *> unread;
        for (size_t s = 1; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            if (section.answers && notes_.visited.count(&section) == 0 && !waitsForItsParent(file_, file_.name(section)))
                unread.add(file_.name(section), &section);
        }
        const auto found = unread.nearest(name);
        return found ? *found->value : nullptr;
    }

    // The key of `section` nothing reads whose name is nearest to `name`.
    const ProfileKey *nearKey(const ProfileSection &section, const std::string &name) const
    {
        NearNames<const ProfileKey *> unread;
        for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
            const ProfileKey &key = file_.key(i);
            if (!key.dropped && key.answers && !isCommentName(file_.name(key)) && notes_.readKeys.count(&key) == 0)
                unread.add(file_.name(key), &key);
        }
        const auto found = unread.nearest(name);
        return found ? *found->value : nullptr;
    }

    // Whether `a` and `b` differ only by blanks inside (a name written "Nb LAD").
    static bool sameButBlanks(std::string_view a, std::string_view b)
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

    ProfileReport &r_;
    const ProfileFile &file_;
    const WalkNotes &notes_;
};

} // namespace

void reportRefusal(ProfileReport &report)
{
    if (report.notes.refused)
        RefusalPass(report).run();
}
