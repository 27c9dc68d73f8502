// The lint's reader of the walk: each read answered from the parsed file and
// marked with its line, so that what the walk never reads can be reported
// afterwards.
#include "tools/lint_profile_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "support/table_caps.h"

using namespace brelo;

// Judges the first character alone, so a ';' further on in a name does not make it a comment, and
// an empty name is not one either.
bool isCommentName(std::string_view name) { return !name.empty() && (name[0] == ';' || name[0] == '#'); }

// Accepts one optional sign and then digits alone: "+5" and "-12" pass, while "", "-", "0x10" and
// " 5" do not. The size of the number is not looked at, so a long run of digits passes even if no
// integer type can hold it.
bool plainDecimal(std::string_view text)
{
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    // The bounds test is needed because all_of() is true for an empty range; without it "" and a
    // lone sign would count as numbers.
    return at < text.size() && std::all_of(text.begin() + static_cast<long>(at), text.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
}

// Appended rather than concatenated: GCC 12 at -O3 sees an overlap in
// `"\"" + std::string(...)` where there is none.
std::string inQuotes(std::string_view text)
{
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

Edit valueEdit(const ProfileFile &file, const ProfileKey &key, const std::string &value)
{
    // From the line's first '=' (names hold none) to the end of the value as
    // written, so that the same text in the name is never taken for it.
    const std::string_view text = file.text(), name = file.name(key), raw = file.rawValue(key);
    // The offsets come from pointer subtraction, which is valid because the name and the raw value
    // are views into this same text. A view of a copy must not be passed through here.
    const size_t nameEnd = static_cast<size_t>(name.data() - text.data()) + name.size();
    const size_t valueBegin = static_cast<size_t>(raw.data() - text.data());
    const size_t equals = text.find('=', nameEnd);
    // Without a value, or without an '=' between name and value, there is nothing to rewrite, and
    // the edit returned names no text.
    if (!key.hasValue || equals == std::string_view::npos || equals > valueBegin)
        return {Edit::Kind::replace, static_cast<int>(key.line), "", ""};
    // What stands between '=' and the value is kept: for "PAD = 300" and the new value 44, "= 300"
    // is replaced by "= 44".
    return {Edit::Kind::replace, static_cast<int>(key.line),
            std::string(text.substr(equals, valueBegin + raw.size() - equals)),
            std::string(text.substr(equals, valueBegin - equals)) + value};
}

namespace {

// A field filled to its last byte has no terminator, so the length is bounded by the field's size.
std::string fieldText(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// What a check judges, in the lint's words, and the value it asks for.
struct CheckWords {
    const BreloCheck *check;
    const char *noun;   // "the PAD number"
    const char *wanted; // what to write: "a number from 0 to 255" is made from the range when null
};

// Rows are matched by the address of the check, not by its content. A new check needs a row here,
// or its messages speak of "the value".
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
    // Static because a reference to it is returned.
    static const CheckWords unknown = {nullptr, "the value", nullptr};
    return unknown;
}

// A value in quotes that do not pair up: the modules receive the quote.
bool unmatchedQuote(std::string_view value)
{
    const auto isQuote = [](char c) { return c == '"' || c == '\''; };
    // Quotes inside the value do not matter here, only those at its ends: "O'Neil" is left alone,
    // while a value that merely starts or merely ends with a quote goes on to the comparison
    // below.
    if (value.empty() || (!isQuote(value.front()) && !isQuote(value.back())))
        return false;
    // A single quote character is both front and back, so the two would compare equal; the size
    // test catches it.
    return value.size() < 2 || value.front() != value.back();
}

} // namespace

// For these two checks lowest and highest are lengths in characters and not values, so the
// messages need other words.
bool judgesName(const BreloCheck &check) { return &check == &kResourceName || &check == &kAliasName; }

std::string checkRange(const BreloCheck &check)
{
    return std::to_string(check.lowest) + " to " + std::to_string(check.highest);
}

// Fixed words from the table win; the rest are made from the check's range, with names and the
// channel type handled before the general "a number from".
std::string wantedFor(const BreloCheck &check)
{
    const CheckWords &words = wordsFor(check);
    if (words.wanted)
        return words.wanted;
    if (judgesName(check))
        return "a name of " + checkRange(check) + " characters";
    if (&check == &kChannelType) {
        // Because the low 8 bits alone count, a larger number wraps: with a highest of 255,
        // writing 256 gives 0, the very value that is refused.
        return "a channel type from " + checkRange(check) + " (its low 8 bits count: " +
               std::to_string(check.highest + 1) + " is 0)";
    }
    return "a number from " + checkRange(check);
}

// States the rule in general terms. refuse() starts from this text and replaces it where it can
// say what went wrong in this file.
std::string ruleOf(const BreloCheck &check)
{
    if (&check == &kProtocolGiven)
        return "every channel names its protocol";
    if (&check == &kChannelIndex)
        return "every channel has an index";
    if (&check == &kChannelType)
        return "the channel type (its low 8 bits) must not be 0";
    if (judgesName(check))
        return "a name has " + checkRange(check) + " characters";
    return std::string(wordsFor(check).noun) + " must be " + checkRange(check);
}

// A missing key and a line without '=' both give nullopt, while "Key=" gives an empty string, so a
// report can tell an empty value from none.
std::optional<std::string> WalkRead::written(const ProfileFile &file) const
{
    if (!key || !key->hasValue)
        return std::nullopt;
    return std::string(file.value(*key));
}

std::string WalkRead::answer() const { return integerRead ? std::to_string(integer) : inQuotes(text); }

// The walk drives everything: it is given this reader, asks it for values and tells it which
// sections, records and refusals it meets. The methods below answer from the parsed file, put
// warnings in sink_ and keep the rest in notes_ for the passes that report afterwards. The walk is
// destroyed on return, so the notes hold their own copies of its names and records.
void ProfileWalkReader::run()
{
    auto walk = std::make_unique<BreloWalk>();
    walk->run(*this);
}

WalkRead &ProfileWalkReader::locate(const std::string &section, const char *key)
{
    WalkRead &read = notes_.reads[{section, key}];
    // A key read again starts from a blank entry, so nothing of an earlier answer, such as
    // integerRead, is carried over.
    read = WalkRead{};
    // Noted even if the file lacks the section or the key, so this list tells what was asked for,
    // while readKeys tells which lines gave an answer.
    notes_.keysAsked[section].emplace_back(key);
    read.section = file_.findSection(section);
    if (read.section) {
        read.key = file_.findKey(*read.section, key);
        if (read.key)
            notes_.readKeys.insert(read.key);
    }
    return read;
}

void ProfileWalkReader::warn(const char *kind, const WalkRead &read, const std::string &section,
                             const std::string &key, std::string message)
{
    sink_.add(Severity::warning, kind, read.line(), section, key, read.written(file_), "[" + section + "] " + message);
}

int32_t ProfileWalkReader::readInteger(const char *section, const char *key, int32_t defaultValue)
{
    WalkRead &read = locate(section, key);
    read.integerRead = true;
    read.defaultValue = defaultValue;
    // The number comes from the file's own look-up and is returned unchanged. The checks below can
    // add a warning but do not alter what the walk receives.
    read.integer = static_cast<int32_t>(file_.answerInt(section, key, defaultValue));
    if (read.key && read.key->hasValue) {
        const std::string_view text = file_.value(*read.key);
        // One matching pair of quotes is taken off before the digits are judged: "\"12\"" is
        // accepted as a number, and "\"12" is not.
        const std::string_view unquoted =
            text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()
                ? text.substr(1, text.size() - 2)
                : text;
        if (!text.empty() && !plainDecimal(unquoted)) {
            Finding &finding = sink_.add(Severity::warning, "not-a-number", read.line(), section, key,
                                         read.written(file_),
                                         std::string("[").append(section).append("] ") + key + "=" + std::string(text) +
                                             " is not a number: it is read as " + std::to_string(read.integer));
            // Writing what the modules receive keeps the file's meaning and says it.
            finding.fixes.push_back({{valueEdit(file_, *read.key, std::to_string(read.integer))},
                                     std::string("write ").append(key).append("=") + std::to_string(read.integer) +
                                         " (what the modules receive) or the number meant, in decimal digits"});
        }
    }
    return read.integer;
}

void ProfileWalkReader::readText(const char *section, const char *key, char *buffer, size_t size)
{
    WalkRead &read = locate(section, key);
    // Cleared first and ended by hand below, so the buffer is a proper string however the look-up
    // fills it. size must be at least 1, as the last byte is written.
    std::memset(buffer, 0, size);
    file_.answerString(section, key, "", buffer, static_cast<DWORD>(size));
    buffer[size - 1] = '\0';
    read.text.assign(buffer, strnlen(buffer, size));
    // Kept because the walk's later calls do not say where a name came from: resource() takes its
    // line from here, and refuse() the name whose LAD numbers disagree.
    lastText_ = read;
    if (!read.key || !read.key->hasValue)
        return;
    const std::string_view value = file_.value(*read.key);
    const int line = read.line();
    if (const size_t comment = value.find_first_of(";#"); comment != std::string_view::npos) {
        Finding &finding = sink_.add(Severity::warning, "comment-in-value", line, section, key, read.written(file_),
                                     std::string("[").append(section).append("] ") + key + "=" + std::string(value) +
                                         ": the text after ';' or '#' is part of the value (comments go on lines "
                                         "of their own)");
        // For "C1 ; main" the value kept is "C1", without the blank before the comment, and ";
        // main" moves to the line above.
        std::string kept(value.substr(0, comment));
        while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t'))
            kept.pop_back();
        const std::string comment_text(value.substr(comment));
        // The value without its comment, and the comment on a line of its own above.
        finding.fixes.push_back({{valueEdit(file_, *read.key, kept), {Edit::Kind::insertAfter, line - 1, "", comment_text}},
                                 "move the comment to a line of its own"});
    }
    if (unmatchedQuote(value)) {
        warn("unmatched-quote", read, section, key,
             std::string(key) + "=" + std::string(value) +
                 " has a quote without its pair: modules receive the quote as part of the value");
    }
    // The value is copied a second time into a larger buffer to see whether the first one was too
    // small. With a size of 16 and a value of 20 characters, 20 is more than the 15 delivered, and
    // the cut is reported.
    char whole[1024] = {};
    const DWORD length = file_.copyValue(*read.key, whole, sizeof whole);
    if (length > read.text.size()) {
        warn("value-cut", read, section, key,
             std::string(key) + "=" + std::string(value) + " is cut to " + std::to_string(size - 1) +
                 " characters: modules receive " + read.answer());
        // warn() hands back no reference, so the fix goes to the last finding in the list. Nothing
        // may be added to the sink between the two calls.
        sink_.findings().back().fixes.push_back(
            {{valueEdit(file_, *read.key, read.text)}, std::string("write ").append(key).append("=") + read.text + " (what the modules receive) or a shorter value"});
    }
}

// Both ways out return true. The first refusal is described in full; later ones are kept just as a
// section and key.
bool ProfileWalkReader::refuse(const BreloRefusal &refusal)
{
    const std::string section = refusal.section;
    const std::string key = refusal.key;
    // A value cut and then refused is said once, by the refusal.
    std::erase_if(sink_.findings(), [&](const Finding &f) {
        return f.kind == "value-cut" && f.section == section && f.key == key;
    });
    // resource() has stored the record by the time this check refuses it. After the first refusal
    // resource() stores nothing, so there would be nothing of this record to take back.
    if (refusal.check == &kOneLadPerName && !notes_.resources.empty() && !notes_.refused)
        notes_.resources.pop_back(); // the record refused is not one the modules see
    if (notes_.refused) {
        // The loader stops at the first; the lint reads on for what nothing else reads.
        notes_.laterRefusals.emplace_back(section, key);
        return true;
    }
    notes_.refused = true;

    WalkRefusal &r = notes_.refusal;
    r.check = refusal.check;
    r.section = section;
    r.key = key;
    r.countKey = refusal.countKey ? refusal.countKey : "";
    r.read = notes_.reads[{section, key}];
    r.problem = ruleOf(*refusal.check);
    if (judgesName(*refusal.check)) {
        // A name is refused for its length, so one that is not empty must be too long. An empty
        // one is put down to the count that asked for it, if there is one: a count of 3 with two
        // aliases written makes the third the missing one.
        if (!r.read.text.empty())
            r.problem = "longer than " + std::to_string(refusal.check->highest) + " characters";
        else if (!r.countKey.empty() && r.read.section) {
            const WalkRead &count = notes_.reads[{section, r.countKey}];
            r.aliasCount = count.integer;
            r.aliasCountLine = count.line();
            r.problem = r.countKey + "=" + std::to_string(count.integer) + " at line " +
                        std::to_string(count.line()) + " asks for " + key;
        }
    } else if (refusal.check == &kLibraryGiven) {
        r.problem = "the protocol of [" + notes_.sections[section].parent + "] has no library";
    } else if (refusal.check == &kOneLadPerName) {
        // ladOfName keeps the first record of each name, which gives the other side of the
        // conflict; this side comes from lastText_ and lastLad_.
        const auto known = notes_.ladOfName.find(lastText_.text);
        const WalkResource first = known != notes_.ladOfName.end() ? known->second : WalkResource{};
        r.problem = "the resource name " + first.resourceName + " has LAD " + std::to_string(first.lad) + " in [" +
                    first.section + "] at line " + std::to_string(first.line) + " and LAD " +
                    std::to_string(lastLad_) + " here: one name, one LAD number";
    }
    // Tells how the walk came to this section, so that the report can point at the line that led
    // here as well as at the value refused.
    if (const auto entered = notes_.sections.find(section); entered != notes_.sections.end()) {
        const WalkSection &how = entered->second;
        r.reached = reachedBy(section);
        r.reachedLine = reachedLine(section);
        r.reachingKey = how.reachingKey;
        r.reachingSection = how.parent;
        r.reachingCount = notes_.reads[{how.parent, how.reachingKey}].integer;
        r.ordinal = how.ordinal;
        r.protocolSection = how.kind == BreloSectionKind::protocol;
    }
    return true;
}

void ProfileWalkReader::note(const BreloSection &section, const ProfileSection *found)
{
    const auto [at, added] =
        notes_.sections.try_emplace(section.name, WalkSection{section.kind, section.parent ? section.parent : "",
                                                               section.reachingKey ? section.reachingKey : "",
                                                               section.ordinal, found});
    // A section reached twice, such as a protocol two channels share, takes on the details of its
    // latest visit but keeps its first place in sectionOrder, which lists each name once.
    if (!added)
        at->second = {section.kind, section.parent ? section.parent : "",
                      section.reachingKey ? section.reachingKey : "", section.ordinal, found};
    else
        notes_.sectionOrder.emplace_back(section.name);
}

void ProfileWalkReader::enter(const BreloSection &section)
{
    const ProfileSection *found = file_.findSection(section.name);
    note(section, found);
    current_ = section.name;
    // A section that is not in the file is still noted above, with a null pointer, but there is
    // nothing to mark as visited.
    if (found)
        notes_.visited.emplace(found, section.kind);
    switch (section.kind) {
    case BreloSectionKind::channel:
        origin_ = {section.ordinal, 0, 0, 0, {}};
        break;
    case BreloSectionKind::pad:
        origin_.pad = section.ordinal;
        break;
    case BreloSectionKind::lad:
        origin_.lad = section.ordinal;
        // resource() counts up before it stores, so -1 gives the first record of this LAD the
        // alias number 0 and the next one 1.
        origin_.alias = -1;
        break;
    default:
        break;
    }
}

void ProfileWalkReader::expected(const BreloSection &section)
{
    // The null pointer tells the reporting passes that the file has no such section; the empty key
    // below sets it apart from a refused value.
    note(section, nullptr);
    // A section missing past the refusal is a fault of its own: the walk
    // would stop there were the refusal mended.
    notes_.laterRefusals.emplace_back(section.name, "");
}

void ProfileWalkReader::narrowed(const char *section, const char *key, int32_t read, int32_t kept, int32_t highest)
{
    // Just noted here; the misreadings pass turns it into a warning once it has found the line the
    // number came from.
    notes_.narrowed.push_back({section, key, read, kept, highest});
}

void ProfileWalkReader::resource(const ResourceRecord &record, bool counted)
{
    // Both updates come before the test for a refusal, so they keep step with the walk while it
    // reads on; refuse() quotes this LAD number.
    lastLad_ = record.lad;
    ++origin_.alias;
    if (notes_.refused)
        return;
    std::string channel;
    // Climbs from the current section through its parents to the nearest channel. It stops at a
    // section without a parent, and the channel then stays empty.
    for (auto at = notes_.sections.find(current_); at != notes_.sections.end() && !at->second.parent.empty();
         at = notes_.sections.find(at->second.parent)) {
        if (at->second.kind == BreloSectionKind::channel) {
            channel = at->first;
            break;
        }
    }
    const WalkResource resource{fieldText(record.name, sizeof record.name),
                                fieldText(record.resourceName, sizeof record.resourceName),
                                record.lad,
                                record.pad,
                                fieldText(record.channelIndex, sizeof record.channelIndex),
                                channel,
                                current_,
                                lastText_.line()};
    // A record that found no room in the table is kept apart, so it takes no part in the tests for
    // double names and places, which concern what modules can see.
    if (!counted) {
        notes_.droppedResources.push_back(resource);
        return;
    }
    notes_.resources.push_back(resource);
    // Aliases are left out, and emplace() does not overwrite, so each resource name keeps the
    // record that first gave its LAD number.
    if (resource.name == resource.resourceName)
        notes_.ladOfName.emplace(resource.name, resource);
    RecordOrigin origin = origin_;
    origin.record = record;
    notes_.records.push_back(origin);
}

void ProfileWalkReader::protocol(uint16_t number, const char *, bool counted)
{
    if (!counted && !notes_.refused) {
        // current_ is the protocol's own section here; its parent is the channel, and its reaching
        // key is the line on which the number stands.
        const WalkSection &channel = notes_.sections[current_];
        notes_.droppedProtocols.push_back({channel.parent, channel.reachingKey, number,
                                           notes_.reads[{channel.parent, channel.reachingKey}].line()});
    }
}

std::string ProfileWalkReader::reachedBy(const std::string &section)
{
    const auto entered = notes_.sections.find(section);
    if (entered == notes_.sections.end() || entered->second.reachingKey.empty())
        return "";
    const WalkSection &how = entered->second;
    const WalkRead &count = notes_.reads[{how.parent, how.reachingKey}];
    const bool top = notes_.sections[how.parent].kind == BreloSectionKind::config;
    // A protocol number is shown as the 16 bits that are kept: 65537 in the file appears as 1.
    // Other counts are shown as read.
    std::string text = how.reachingKey + "=" +
                       std::to_string(how.kind == BreloSectionKind::protocol ? static_cast<uint16_t>(count.integer)
                                                                             : count.integer);
    if (!top)
        text += " of [" + how.parent + "]";
    if (how.kind == BreloSectionKind::protocol)
        return text + " at line " + std::to_string(count.line()) + " names it";
    return text + " reaches it";
}

int ProfileWalkReader::reachedLine(const std::string &section)
{
    const auto entered = notes_.sections.find(section);
    // Gives 0, which is no line, under the same conditions in which reachedBy() gives an empty
    // text, so the two can be used together.
    if (entered == notes_.sections.end() || entered->second.reachingKey.empty())
        return 0;
    return notes_.reads[{entered->second.parent, entered->second.reachingKey}].line();
}
