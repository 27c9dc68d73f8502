// The file's lines as the rules read them, whatever the loader reads, and
// what the modules receive where it is not what the file seems to say.
#include <algorithm>
#include <unordered_map>

#include "config/tables.h"
#include "base/ascii.h"
#include "support/table_caps.h"
#include "tools/lint_profile_report.h"
#include "tools/text.h"

using namespace brelo;

// Builds the table lineText() looks lines up in: entry n - 1 is the offset at which line n begins.
// A '\r' ends a line when no '\n' follows it, so "\r\n" makes one break and not two: "a\r\nb\rc"
// gives 0, 3 and 5. A text that ends in a line break gets one more, empty line, whose start equals
// the text's size. These numbers are used side by side with the line numbers of the parsed keys
// and sections, so both have to count lines in the same way.
ProfileReport::ProfileReport(const ProfileFile &inFile, const WalkNotes &inNotes, FindingSink &inSink)
    : file(inFile), notes(inNotes), sink(inSink)
{
    const std::string_view text = file.text();
    lineStarts.push_back(0);
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')))
            lineStarts.push_back(static_cast<uint32_t>(at + 1));
    }
}

// Lines count from 1, and a number outside the table gives an empty view instead of an error, so
// callers have to cope with empty text. The view points into the file's text and is good for as
// long as that text is.
std::string_view ProfileReport::lineText(int line) const
{
    if (line < 1 || static_cast<size_t>(line) > lineStarts.size())
        return {};
    const std::string_view text = file.text();
    const size_t begin = lineStarts[static_cast<size_t>(line) - 1];
    size_t end = static_cast<size_t>(line) < lineStarts.size() ? lineStarts[static_cast<size_t>(line)] : text.size();
    // The range reaches to the start of the next line and so still holds the line break: "a\r\n"
    // shrinks from 3 characters to 1. The test against begin keeps an empty line from running back
    // into the one before it.
    while (end > begin && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

// Removes a whole section: one edit for the header line and one for each of its keys, which lie
// side by side from firstKey on. Lines the parser did not keep as keys get no edit and stay.
Fix ProfileReport::removal(const ProfileSection &section, std::string words) const
{
    Fix fix{{{Edit::Kind::remove, static_cast<int>(section.line), "", ""}}, std::move(words)};
    for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i)
        fix.edits.push_back({Edit::Kind::remove, static_cast<int>(file.key(i).line), "", ""});
    return fix;
}

namespace {

// NUL is not blank here, so trimming leaves it in place. Line breaks are missing from the set
// because lineText() has already cut them off.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

// The result is a view into the caller's characters, so what is trimmed from a temporary must be
// copied within the same statement. Text of blanks alone comes back empty.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string withoutNuls(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\0')
            out += c;
    return out;
}

// Each NUL of a line removed, one edit a byte.
std::vector<Edit> nulRemovals(int line, std::string_view text)
{
    std::vector<Edit> edits;
    // The edit's text is built with a count and a character because the literal "\0" would convert
    // to an empty string and name no byte to replace.
    for (char c : text)
        if (c == '\0')
            edits.push_back({Edit::Kind::replace, line, std::string(1, '\0'), ""});
    return edits;
}

// Three separate passes over one report. What they share lies in the report and not here:
// misreadings() fills headerLines, brokenHeaders and explainedLines, and layout() reads them to
// print the broken headers and to keep quiet about lines that already have an explanation. Run in
// the other order, layout() would report the same lines a second time under a less fitting rule.
// resources() uses the walk's notes alone and depends on neither.
class LinesPass {
public:
    explicit LinesPass(ProfileReport &report) : r_(report), file_(report.file), notes_(report.notes) {}

    // ---- Misreadings ---------------------------------------------------------

    void brokenHeaders()
    {
        // A key line without '=' that ends with ']': its '[' is missing.
        for (size_t i = 0; i < file_.keyCount(); ++i) {
            const ProfileKey &key = file_.key(i);
            const std::string_view name = file_.name(key);
            // "PAD1]" passes, while a lone "]" is too short to hold a name, and a line with a '['
            // somewhere in it is not taken for a header that lost its bracket.
            if (key.hasValue || name.size() < 2 || name.back() != ']' || name.find('[') != std::string_view::npos)
                continue;
            // The last character is the ']' just tested for; "PAD1 ]" gives the name "PAD1".
            const std::string header(trimmed(name.substr(0, name.size() - 1)));
            // The keys after it are that section's, once it has its '['.
            for (size_t j = i + 1; j < file_.keyCount() && file_.key(j).section == key.section; ++j)
                r_.explainedLines.insert(static_cast<int>(file_.key(j).line));
            addHeader(static_cast<int>(key.line), header,
                      {{{Edit::Kind::replace, static_cast<int>(key.line), std::string(name), std::string("[").append(name)}},
                       "write its '[': [" + header + "]"},
                      "it lacks its '['");
        }
        // A '[' line without ']': ignored.
        for (uint32_t number : file_.ignoredLines()) {
            const int line = static_cast<int>(number);
            const std::string_view text = trimmed(r_.lineText(line));
            // substr(1) drops the '[' and would throw on empty text, so this relies on an ignored
            // line having at least that character.
            const std::string header(trimmed(text.substr(1)));
            // The keys after it are that section's, once it is closed.
            for (size_t k = 0; k < file_.keyCount(); ++k)
                if (file_.key(k).line > number && !lineIsSectionBefore(number, file_.key(k).line))
                    r_.explainedLines.insert(static_cast<int>(file_.key(k).line));
            addHeader(line, header, {{{Edit::Kind::replace, line, std::string(text), std::string(text) + "]"}},
                                     "close it with ']': [" + header + "]"},
                      "it lacks its ']', and a line that opens a section with '[' but never closes it is ignored");
        }
        // Section 0 holds what comes before the first header. It has no header line to examine, so
        // the loop starts at 1.
        for (size_t s = 1; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            const int line = static_cast<int>(section.line);
            const std::string_view text = r_.lineText(line);
            const std::string_view name = file_.name(section);
            if (text.find('\0') != std::string_view::npos) {
                // A NUL ends the name there.
                const size_t open = text.find('['), close = text.rfind(']');
                // The name as it was meant, for the report: "[PA\0D1]" gives "PAD1", while the
                // parsed name is "PA". withoutNuls() returns a temporary that trimmed() only looks
                // into, so the copy into a string has to happen in this expression.
                const std::string whole =
                    open < close ? std::string(trimmed(withoutNuls(text.substr(open + 1, close - open - 1)))) : "";
                addHeader(line, whole, {nulRemovals(line, text), "remove the NUL byte"},
                          std::string("it holds a NUL byte, which ends its name: the section is named [")
                              .append(name)
                              .append("]"));
                // The NUL is reported alone. The parsed name stops at it, so the test for an inner
                // ']' below would judge a name that is already incomplete.
                continue;
            }
            // For "[PAD1] ; see [x]" the parsed name is "PAD1] ; see [x". Its first ']' is where
            // the header was meant to end, which gives "PAD1"; a name without one was read as
            // written.
            const size_t inner = name.find(']');
            if (inner == std::string_view::npos)
                continue;
            // The name runs to the last ']': a comment after the header that holds one is part of it.
            const std::string header(trimmed(name.substr(0, inner)));
            const size_t open = text.find('[');
            const size_t close = text.rfind(']');
            // Taken from the line and not from the name, since the name lacks the closing bracket:
            // in the example this is "; see [x]".
            std::string comment(trimmed(text.substr(text.find(']', open) + 1)));
            // Without a leading ';' or '#' the moved text would become a key line of its own, and
            // one ending in ']' would look like another header without its '['.
            if (comment.empty() || (comment[0] != ';' && comment[0] != '#'))
                comment = std::string("; ").append(comment);
            const std::string bracketed(text.substr(open, close + 1 - open));
            // Two edits that belong together: "[PAD1] ; see [x]" shrinks to "[PAD1]", and the
            // comment goes in after line - 1, which is directly above the header.
            addHeader(line, header,
                      {{{Edit::Kind::replace, line, bracketed, "[" + header + "]"},
                        {Edit::Kind::insertAfter, line - 1, "", comment}},
                       "move the comment to a line of its own"},
                      std::string("the comment after it holds ']', and a section's name runs to its last ']': the "
                                  "section is named [")
                          .append(name)
                          .append("]"));
        }
    }

    void misreadings()
    {
        // Has to come first, because the loop below skips the lines it enters in headerLines. A
        // header with a NUL or a lost bracket would otherwise be reported as a key too.
        brokenHeaders();
        // NUL bytes in key lines: a name or value ends at its first.
        for (size_t i = 0; i < file_.keyCount(); ++i) {
            const ProfileKey &key = file_.key(i);
            const int line = static_cast<int>(key.line);
            const std::string_view text = r_.lineText(line);
            if (text.find('\0') == std::string_view::npos || r_.headerLines.count(line))
                continue;
            const std::string section(file_.name(file_.section(key.section)));
            const std::string name(file_.name(key));
            // Spells out what is left of the line after the cut. A NUL in the name also hides the
            // '=' behind it, so such a key reads as having no value.
            std::string read = name;
            if (key.hasValue)
                read.append("=").append(file_.value(key));
            else
                read.append(" without a value");
            Finding &finding = r_.sink.add(Severity::warning, "nul-byte", line, section, name, std::nullopt,
                                           "[" + section + "] line " + std::to_string(line) +
                                               " holds a NUL byte, which ends the name or value there: modules read " +
                                               read);
            finding.fixes.push_back({nulRemovals(line, text), "remove the NUL byte"});
            // Keeps layout() from adding that the line has no '=' or repeats a key, which may be
            // mere results of the cut.
            r_.explainedLines.insert(line);
        }
        // Marks the second half of each broken value as explained, so layout() does not call it a
        // line without '='.
        continuedValues();
        for (const WalkNarrowed &cut : notes_.narrowed) {
            // A number that came from a default has no key in the file, so there is no line to
            // point at and nothing to rewrite; such entries are passed over.
            const auto read = notes_.reads.find({cut.section, cut.key});
            if (read == notes_.reads.end() || !read->second.key)
                continue;
            const WalkRead &where = read->second;
            Finding &finding = r_.sink.add(
                Severity::warning, "number-cut", where.line(), cut.section, cut.key, where.written(file_),
                "[" + cut.section + "] " + cut.key + "=" + std::string(file_.value(*where.key)) +
                    ": the record holds 0 to " + std::to_string(cut.highest) + ", so the modules receive " +
                    std::to_string(cut.kept));
            finding.fixes.push_back({{r_.setting(*where.key, std::to_string(cut.kept))},
                                     "write " + cut.key + "=" + std::to_string(cut.kept) +
                                         " (what the modules receive) or a number from 0 to " +
                                         std::to_string(cut.highest)});
        }
        // The channel index as the compact table gives it.
        for (const auto &[name, section] : notes_.sections) {
            // A section noted as expected but absent from the file has found null, and there is no
            // Index line in it to judge.
            if (section.kind != BreloSectionKind::channel || !section.found)
                continue;
            // Blanks around the digits are accepted, so " 3 " passes and "3a" is reported. An
            // empty Index is left out here, as there is no text to quote.
            const auto read = notes_.reads.find({name, "Index"});
            if (read == notes_.reads.end() || !read->second.key || read->second.text.empty() ||
                plainDecimal(trimmed(read->second.text)))
                continue;
            const std::string &text = read->second.text;
            r_.sink.add(Severity::warning, "index-not-a-number", read->second.line(), name, "Index",
                        read->second.written(file_),
                        "[" + name + "] Index=" + text + " is not a number: DonneTableRessources gives its channel "
                            "index as " + std::to_string(channelIndexValue(text.c_str(), text.size())) +
                            " (LitTableResources as " + inQuotes(text) + ")");
        }
    }

    // A value that looks cut (a path ending in '\') followed by a line that
    // is no key: the value was meant to go on.
    void continuedValues()
    {
        // Written as i + 1 < keyCount() because keyCount() - 1 would wrap round to a huge number
        // for a file without keys.
        for (size_t i = 0; i + 1 < file_.keyCount(); ++i) {
            const ProfileKey &key = file_.key(i), &next = file_.key(i + 1);
            if (!key.hasValue || next.hasValue || next.section != key.section || next.line != key.line + 1)
                continue;
            const std::string_view value = file_.value(key);
            // A value such as "C:\Modules\" names a directory where a file name was expected to
            // follow, so a trailing separator of either kind counts as a sign that the rest is on
            // the next line.
            if (value.empty() || (value.back() != '\\' && value.back() != '/'))
                continue;
            const std::string section(file_.name(file_.section(key.section)));
            const std::string name(file_.name(key));
            const std::string rest(file_.name(next));
            Finding &finding = r_.sink.add(
                Severity::warning, "value-continued", static_cast<int>(key.line), section, name,
                std::string(value),
                "[" + section + "] " + name + "=" + std::string(value) + " goes on at line " +
                    std::to_string(next.line) + " (" + rest + "), which is no key: the modules receive " + name +
                    "=" + std::string(value) + " and the line after is read as a key without '='");
            finding.fixes.push_back(
                {{{Edit::Kind::join, static_cast<int>(key.line), "", ""}}, "join the two lines"});
            r_.explainedLines.insert(static_cast<int>(next.line));
        }
    }

    // ---- Resources -----------------------------------------------------------

    void resources()
    {
        // Both maps hold pointers into notes_.resources, which must not grow or shrink while this
        // loop runs. try_emplace() keeps the first entry, so a third record of a name is compared
        // with the first and not with the second.
        std::unordered_map<std::string, const WalkResource *> byName, byPlace;
        for (const WalkResource &b : notes_.resources) {
            if (const auto [at, added] = byName.try_emplace(b.name, &b); !added) {
                const WalkResource &a = *at->second;
                // The same name with the same resource, channel index, PAD and LAD leads a module
                // to the same place whichever record it finds, so that is not reported here.
                if (a.resourceName != b.resourceName || a.lad != b.lad || a.pad != b.pad ||
                    a.channelIndex != b.channelIndex) {
                    r_.sink.add(Severity::warning, "two-resources", b.line, b.section, "", b.name,
                                "the name " + b.name + " stands for two resources: " + a.resourceName + " of [" +
                                    a.section + "] (line " + std::to_string(a.line) + ") and " + b.resourceName +
                                    " of [" + b.section + "]; a module looking it up finds the first");
                }
            }
            // An alias shares the address of its resource by design, so the test for two resources
            // at one address looks at the records that carry the resource's own name.
            if (b.name != b.resourceName)
                continue;
            // The separator keeps neighbouring fields apart: without it PAD 1 with LAD 23 and PAD
            // 12 with LAD 3 would both end in the same digits and be taken for one place.
            const std::string place = b.channel + '\x1F' + b.channelIndex + '\x1F' + std::to_string(b.pad) + '\x1F' +
                                      std::to_string(b.lad);
            if (const auto [at, added] = byPlace.try_emplace(place, &b);
                !added && at->second->resourceName != b.resourceName) {
                const WalkResource &a = *at->second;
                r_.sink.add(Severity::warning, "same-place", b.line, b.section, "NomLAD", b.resourceName,
                            "[" + b.section + "] " + b.resourceName + " and " + a.resourceName + " of [" + a.section +
                                "] (line " + std::to_string(a.line) + ") are both at channel " + b.channelIndex +
                                ", PAD " + std::to_string(b.pad) + ", LAD " + std::to_string(b.lad) +
                                ": the modules receive two resources at one address");
            }
        }
        // One finding stands for the whole overflow. It points at the first record that did not
        // fit and gives the number of those dropped, so a large file does not yield a warning for
        // each.
        if (!notes_.droppedResources.empty()) {
            const WalkResource &first = notes_.droppedResources.front();
            r_.sink.add(Severity::warning, "table-full", first.line, first.section, "", first.name,
                        "the resource table holds " + std::to_string(kResourceCap) + " records: " +
                            std::to_string(notes_.droppedResources.size()) +
                            " more are dropped without an error, from " + first.name + " of [" + first.section +
                            "] on; keep to " + std::to_string(kResourceCap) + " names and aliases in all");
        }
        if (!notes_.droppedProtocols.empty()) {
            const WalkDroppedProtocol &first = notes_.droppedProtocols.front();
            r_.sink.add(Severity::warning, "table-full", first.line, first.channel, first.key,
                        std::to_string(first.number),
                        "the protocol table holds " + std::to_string(kProtocolCap) + " protocols: " +
                            std::to_string(notes_.droppedProtocols.size()) +
                            " more are dropped without an error, from protocol " + std::to_string(first.number) +
                            " of [" + first.channel + "] on; modules will not find their library; keep to " +
                            std::to_string(kProtocolCap) + " protocols");
        }
    }

    // ---- Layout --------------------------------------------------------------

    void layout()
    {
        for (const BrokenHeader &header : r_.brokenHeaders) {
            // The keys after a broken header are marked as explained, and a second broken header
            // may be among them. It is passed over until the first is mended, since its place in
            // the file depends on that one.
            if (r_.explainedLines.count(header.line))
                continue;
            Finding &finding = r_.sink.add(Severity::warning, "broken-header", header.line, header.name, "",
                                           std::nullopt,
                                           "line " + std::to_string(header.line) + " would be the header of [" +
                                               header.name + "] but " + header.what);
            finding.fixes.push_back(header.fix);
        }
        // Starts at 0 so that keys before the first header reach layoutOfKey(); the test for a
        // repeated section leaves 0 out, as it has no header.
        for (size_t s = 0; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            const std::string name(file_.name(section));
            // A name with a character the modules do not receive as written
            // answers no look-up: its warning is that character's.
            if (s > 0 && !section.answers && !file_.inexact(file_.name(section)) &&
                !r_.headerLines.count(section.line)) {
                const ProfileSection *first = file_.findSection(name);
                Finding &finding = r_.sink.add(
                    Severity::warning, "repeated-section", static_cast<int>(section.line), name, "", std::nullopt,
                    "[" + name + "] is repeated: the first, at line " + std::to_string(first ? first->line : 0) +
                        ", wins and this one is never read");
                finding.fixes.push_back(r_.removal(section, "remove it, or merge its keys into the first"));
            }
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i)
                layoutOfKey(s, section, name, file_.key(i));
        }
    }

    void layoutOfKey(size_t s, const ProfileSection &section, const std::string &name, const ProfileKey &key)
    {
        const std::string keyName(file_.name(key));
        const int line = static_cast<int>(key.line);
        // Lines another rule has dealt with end here, before a test below can blame them again.
        // Comments end here too, because the parser can hand them over as keys.
        if (isCommentName(keyName) || key.dropped || r_.explainedLines.count(line) || r_.headerLines.count(line))
            return;
        const WalkRead read{&section, &key};
        const Fix remove{{{Edit::Kind::remove, line, "", ""}}, "remove the line"};
        // The order of the tests matters from here on: a key outside a section is reported for
        // that alone, and a line without '=' goes to noEquals(), so the code below can count on a
        // section and a value.
        if (s == 0) {
            Finding &finding = r_.sink.add(
                Severity::warning, "before-section", line, "", keyName, read.written(file_),
                "the line " + keyName + (key.hasValue ? std::string("=").append(file_.value(key)) : "") +
                    " comes before the first section: no module reads it");
            finding.fixes.push_back({remove.edits, "remove it, or move it into its section"});
            return;
        }
        if (!key.hasValue) {
            noEquals(section, name, key, keyName);
            return;
        }
        // When the section itself is a repeat, layout() has reported it as a whole, so its keys
        // are not listed one by one.
        if (!key.answers && section.answers && !file_.inexact(file_.name(key))) {
            const ProfileKey *first = file_.findKey(section, keyName);
            const std::string firstText =
                !first ? std::string()
                : first->hasValue
                    ? keyName + "=" + std::string(file_.value(*first)) + " at line " + std::to_string(first->line)
                    : "the line \"" + keyName + "\" without '=' at line " + std::to_string(first->line);
            Finding &finding = r_.sink.add(Severity::warning, "repeated-key", line, name, keyName,
                                           read.written(file_),
                                           "[" + name + "] " + keyName + " is repeated: the first, " + firstText +
                                               ", wins and this one is ignored");
            // If the first line of that name has no '=', removal of this one is not offered: this
            // line may hold the value that was meant.
            if (first && first->hasValue)
                finding.fixes.push_back({remove.edits, "remove this one, which is ignored"});
        }
        // Reached by repeated keys as well, so one line can get both warnings.
        if (file_.encoding() == ProfileEncoding::bytes && holdsUtf8Letters(file_.value(key))) {
            r_.sink.add(Severity::warning, "utf8-bytes", line, name, keyName, read.written(file_),
                        "[" + name + "] " + keyName + "=" + std::string(file_.value(key)) +
                            " holds UTF-8 text in a file without a byte-order mark: modules receive these bytes "
                            "(shown as Windows-1252), not the letters meant; save the file in Windows-1252 or "
                            "with a UTF-8 byte-order mark");
        }
    }

    // A line without '=' is a key without a value: the first of its name
    // answers (for what modules read, its default), later ones are ignored.
    void noEquals(const ProfileSection &section, const std::string &name, const ProfileKey &key,
                  const std::string &keyName)
    {
        if (notes_.refused && notes_.refusal.read.key == &key)
            return; // the refusal says it
        std::string what = "[" + name + "] the line \"" + keyName + "\" has no '='";
        const ProfileKey *first = file_.findKey(section, keyName);
        bool setsNothing = false;
        // Either the whole section answers no look-up or an earlier line of the same name does; in
        // both cases the modules see nothing of this line.
        if (!section.answers || first != &key) {
            what += ": it sets nothing";
            setsNothing = true;
        } else {
            const ProfileKey *later = nullptr;
            // This key is the first of its name, so a match with a value can only lie after it.
            // The loop stops at the first such match, the line that would answer if this one were
            // gone.
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount && !later; ++i) {
                const ProfileKey &other = file_.key(i);
                if (&other != &key && other.hasValue && !other.dropped &&
                    equalsIgnoringAsciiCase(file_.name(other), keyName))
                    later = &other;
            }
            const auto read = notes_.reads.find({name, keyName});
            // The walk must have asked for this key and been answered by this very line; a read
            // answered by another line does not count.
            const bool readHere = read != notes_.reads.end() && read->second.key == &key;
            what += std::string(": it is the first ") + keyName + " of [" + name + "], which wins";
            if (later) {
                what += " over " + keyName + "=" + std::string(file_.value(*later)) + " at line " +
                        std::to_string(later->line);
            }
            what += readHere ? ", so modules read " + keyName + " as its default, " + read->second.answer()
                             : ", and it sets nothing";
            setsNothing = !readHere && !later;
        }
        Finding &finding =
            r_.sink.add(Severity::warning, "no-equals", static_cast<int>(key.line), name, keyName, std::nullopt, what);
        // Removing a line that sets nothing changes nothing the modules read.
        if (setsNothing)
            finding.fixes.push_back({{{Edit::Kind::remove, static_cast<int>(key.line), "", ""}}, "remove the line"});
    }

private:
    // Whether a section line lies between the lines `from` and `to`.
    bool lineIsSectionBefore(uint32_t from, uint32_t to) const
    {
        // Both bounds are exclusive, so a header on line `from` or `to` itself does not count.
        for (size_t s = 1; s < file_.sectionCount(); ++s)
            if (file_.section(s).line > from && file_.section(s).line < to)
                return true;
        return false;
    }

    void addHeader(int line, std::string name, Fix fix, std::string what)
    {
        // The line is registered at once, but the finding is made later by layout(), when it is
        // known whether an earlier broken header explains this one.
        r_.headerLines.insert(line);
        r_.brokenHeaders.push_back({line, std::move(name), std::move(fix), std::move(what)});
    }

    // All three are references, and the pass owns nothing: the report and what it refers to must
    // outlive it, and anything recorded for a later pass has to go into the report.
    ProfileReport &r_;
    const ProfileFile &file_;
    const WalkNotes &notes_;
};

} // namespace

void reportMisreadings(ProfileReport &report) { LinesPass(report).misreadings(); }
void reportResources(ProfileReport &report) { LinesPass(report).resources(); }
void reportLayout(ProfileReport &report) { LinesPass(report).layout(); }
