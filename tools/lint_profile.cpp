// The loader's walk over brelo.ini, in its order and with its defaults, over
// the parsed file; what it reads is marked, so that what it never reads can be
// reported afterwards.
#include "tools/lint_profile.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "support/ascii.h"
#include "support/rules.h"
#include "config/tuxanw64.h"
#include "platform/profile_rules.h"
#include "tools/nearest.h"
#include "tools/text.h"

namespace {

// The text buffers the loader reads into, by key.
constexpr DWORD kDirectorySize = 255;
constexpr DWORD kIndexSize = 3;
constexpr DWORD kLibrarySize = 259;
constexpr DWORD kNameSize = 10;
constexpr size_t kLongestName = 8;

const std::vector<std::string> kConfigKeys = {"NbCanaux", "NbRetryNP", "TempoRetryNP"};
const std::vector<std::string> kDirKeys = {"DirEXE"};
const std::vector<std::string> kChannelKeys = {"Tcanal", "Index", "Protocole", "Tconnexion", "NbPAD"};
const std::vector<std::string> kProtocolKeys = {"NomLib"};
const std::vector<std::string> kPadKeys = {"PAD", "NbLAD"};
const std::vector<std::string> kLadKeys = {"LAD", "NomLAD", "NbAlias", "NomAlias1"};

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

// Why a walk stopped: the refusal it found.
struct Refusal {};

bool isComment(std::string_view name) { return !name.empty() && (name[0] == ';' || name[0] == '#'); }

bool plainDecimal(std::string_view text)
{
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    return at < text.size() && std::all_of(text.begin() + static_cast<long>(at), text.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

class ProfileLint {
public:
    ProfileLint(const ProfileFile &file, std::string shown) : file_(file), shown_(std::move(shown)) {}

    void run()
    {
        try {
            walk();
            reportUnread();
            reportNamesOfTwoResources();
        } catch (const Refusal &) {
        }
        reportLayout();
        sortByLine(findings_);
    }

    Findings take() { return std::move(findings_); }

private:
    // ---- Reading as the loader does ----------------------------------------

    struct Read {
        const ProfileSection *section; // null when the file has none of the name
        const ProfileKey *key;         // null when the section has none (or the section is missing)
        int line() const { return key ? static_cast<int>(key->line) : section ? static_cast<int>(section->line) : 0; }
        std::optional<std::string> written(const ProfileFile &file) const
        {
            if (!key || !key->hasValue)
                return std::nullopt;
            return std::string(file.value(*key));
        }
    };

    Read locate(const std::string &section, const char *key)
    {
        Read read{file_.findSection(section), nullptr};
        if (read.section) {
            visitedSections_.insert(read.section);
            read.key = file_.findKey(*read.section, key);
            if (read.key)
                readKeys_.insert(read.key);
        }
        return read;
    }

    int32_t readInteger(const std::string &section, const char *key, int defaultValue, Read &read)
    {
        read = locate(section, key);
        const auto value = static_cast<int32_t>(file_.answerInt(section.c_str(), key, defaultValue));
        if (read.key && read.key->hasValue) {
            const std::string_view text = file_.value(*read.key);
            const std::string_view unquoted =
                text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()
                    ? text.substr(1, text.size() - 2)
                    : text;
            if (!text.empty() && !plainDecimal(unquoted)) {
                warn("not-a-number", read, section, key,
                     std::string(key) + "=" + std::string(text) + " is not a number: it is read as " +
                         std::to_string(value));
            }
        }
        return value;
    }

    std::string readText(const std::string &section, const char *key, DWORD size, Read &read)
    {
        read = locate(section, key);
        std::vector<char> buffer(size + 1, '\0');
        file_.answerString(section.c_str(), key, "", buffer.data(), size);
        std::string text(buffer.data());
        if (read.key && read.key->hasValue) {
            const std::string_view value = file_.value(*read.key);
            if (value.find_first_of(";#") != std::string_view::npos) {
                warn("comment-in-value", read, section, key,
                     std::string(key) + "=" + std::string(value) +
                         ": the text after ';' or '#' is part of the value (comments go on lines of their own)");
            }
            char whole[1024] = {};
            const DWORD length = file_.copyValue(*read.key, whole, sizeof whole);
            if (length > text.size() && (std::string_view(key) != "NomLAD" && std::string_view(key).rfind("NomAlias", 0) != 0)) {
                warn("value-cut", read, section, key,
                     std::string(key) + "=" + std::string(value) + " is cut to " + std::to_string(size - 1) +
                         " characters: modules receive " + inQuotes(text));
            }
        }
        return text;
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

    // The refusal the loader returns with `code`: names the section, key and value.
    [[noreturn]] void refuse(uint16_t code, const Read &read, const std::string &section, const std::string &key,
                             const std::string &problem, int line = 0)
    {
        std::string message;
        if (!read.section) {
            message = "there is no section [" + section + "]" + (reachedBy_.empty() ? "" : " (" + reachedBy_ + ")") +
                      ": " + problem;
        } else if (!read.key || !read.key->hasValue) {
            message = "[" + section + "] " + key + " is missing: " + problem;
        } else {
            message = "[" + section + "] " + key + "=" + std::string(file_.value(*read.key)) + ": " + problem;
        }
        if (line == 0)
            line = read.section ? read.line() : reachedLine_;
        Finding &finding = add(Severity::error, "refused", line, section, key,
                               read.written(file_), message);
        finding.code = code;
        throw Refusal{};
    }

    // ---- The walk --------------------------------------------------------------

    void walk()
    {
        Read read{};
        readText("DIR", "DirEXE", kDirectorySize, read);
        channelCount_ = readInteger("CONFIG", "NbCanaux", 65535, read);
        countLine_["CONFIG"] = read.line();
        if (channelCount_ == 65535 || channelCount_ == 0)
            refuse(TUXAN_ERR_NO_CHANNEL_COUNT, read, "CONFIG", "NbCanaux", "the channel count must be 1 to 255");
        if (channelCount_ > 255 || channelCount_ < 0)
            refuse(TUXAN_ERR_TABLE_SIZE, read, "CONFIG", "NbCanaux", "the channel count must be 1 to 255");
        readInteger("CONFIG", "NbRetryNP", 5, read);
        readInteger("CONFIG", "TempoRetryNP", 10, read);
        for (int i = 1; i <= channelCount_; ++i) {
            reachedBy_ = "NbCanaux=" + std::to_string(channelCount_) + " reaches it";
            reachedLine_ = countLine_["CONFIG"];
            channel(i);
        }
    }

    void channel(int i)
    {
        const std::string section = "Canal" + std::to_string(i);
        Read type{}, index{}, protocolRead{}, read{};
        const auto channelType = static_cast<uint8_t>(readInteger(section, "Tcanal", 0, type));
        const std::string channelIndex = readText(section, "Index", kIndexSize, index);
        const auto protocol = static_cast<uint16_t>(readInteger(section, "Protocole", 65535, protocolRead));
        if (protocol == 0xFFFF)
            refuse(TUXAN_ERR_NO_PROTOCOL, protocolRead, section, "Protocole", "every channel names its protocol");
        if (channelIndex.empty())
            refuse(TUXAN_ERR_INDEX_OR_TYPE, index, section, "Index", "every channel has an index");
        if (channelType == 0) {
            refuse(TUXAN_ERR_INDEX_OR_TYPE, type, section, "Tcanal",
                   "the channel type (its low 8 bits) must not be 0");
        }
        readInteger(section, "Tconnexion", 0, read);
        const int32_t padCount = readInteger(section, "NbPAD", 256, read);
        if (padCount > 255 || padCount < 1)
            refuse(TUXAN_ERR_TABLE_SIZE, read, section, "NbPAD", "the PAD count must be 1 to 255");
        countLine_[section] = read.line();

        const std::string protocolSection = "Protocole" + std::to_string(protocol);
        reachedBy_ = "Protocole=" + std::to_string(protocol) + " of [" + section + "] at line " +
                     std::to_string(protocolRead.line()) + " names it";
        reachedLine_ = protocolRead.line();
        Read library{};
        const std::string libraryName = readText(protocolSection, "NomLib", kLibrarySize, library);
        if (libraryName.empty()) {
            refuse(TUXAN_ERR_NO_LIBRARY, library, protocolSection, "NomLib",
                   "the protocol of [" + section + "] has no library");
        }
        namedProtocols_.insert(protocol);
        if (std::find(protocols_.begin(), protocols_.end(), protocol) == protocols_.end()) {
            if (protocols_.size() < kProtocolCap)
                protocols_.push_back(protocol);
            else
                droppedProtocols_.push_back({protocolSection, protocolRead.line()});
        }
        for (int j = 1; j <= padCount; ++j) {
            reachedBy_ = "NbPAD=" + std::to_string(padCount) + " of [" + section + "] reaches it";
            reachedLine_ = countLine_[section];
            pad(section, channelIndex, j);
        }
    }

    void pad(const std::string &channelSection, const std::string &channelIndex, int j)
    {
        const std::string section = channelSection + ".PAD" + std::to_string(j);
        Read read{};
        const int32_t padNumber = readInteger(section, "PAD", 256, read);
        if (padNumber > 255 || padNumber < 0)
            refuse(TUXAN_ERR_PAD, read, section, "PAD", "the PAD number must be 0 to 255");
        const int32_t ladCount = readInteger(section, "NbLAD", 256, read);
        if (ladCount > 255 || ladCount < 1)
            refuse(TUXAN_ERR_TABLE_SIZE, read, section, "NbLAD", "the LAD count must be 1 to 255");
        countLine_[section] = read.line();
        for (int k = 1; k <= ladCount; ++k) {
            reachedBy_ = "NbLAD=" + std::to_string(ladCount) + " of [" + section + "] reaches it";
            reachedLine_ = countLine_[section];
            lad(section, channelIndex, padNumber, k);
        }
    }

    void lad(const std::string &padSection, const std::string &channelIndex, int padNumber, int k)
    {
        const std::string section = padSection + ".LAD" + std::to_string(k);
        Read read{}, nameRead{};
        const int32_t ladNumber = readInteger(section, "LAD", 256, read);
        if (ladNumber > 255 || ladNumber < 0)
            refuse(TUXAN_ERR_LAD, read, section, "LAD", "the LAD number must be 0 to 255");
        const std::string name = readText(section, "NomLAD", kNameSize, nameRead);
        checkName(nameRead, section, "NomLAD", name);
        const int32_t aliasCount = readInteger(section, "NbAlias", 0, read);
        if (aliasCount > 255 || aliasCount < 0)
            refuse(TUXAN_ERR_TABLE_SIZE, read, section, "NbAlias", "the alias count must be 0 to 255");
        aliasCounts_[section] = {aliasCount, read.line()};

        const Resource own{name, name, ladNumber, padNumber, channelIndex, section, nameRead.line()};
        const bool counted = append(own);
        if (const auto known = ladOfName_.find(name); known != ladOfName_.end() && known->second.lad != ladNumber) {
            const Resource &first = known->second;
            refuse(TUXAN_ERR_NAME, nameRead, section, "NomLAD",
                   "the resource name " + name + " has LAD " + std::to_string(first.lad) + " in [" + first.section +
                       "] at line " + std::to_string(first.line) + " and LAD " + std::to_string(ladNumber) +
                       " here: one name, one LAD number");
        } else if (known == ladOfName_.end() && counted) {
            ladOfName_.emplace(name, own);
        }
        const std::string countText = "NbAlias=" + std::to_string(aliasCount) + " at line " + std::to_string(read.line());
        for (int m = 1; m <= aliasCount; ++m) {
            const std::string key = "NomAlias" + std::to_string(m);
            Read aliasRead{};
            const std::string alias = readText(section, key.c_str(), kNameSize, aliasRead);
            if (alias.empty()) {
                refuse(TUXAN_ERR_NAME, aliasRead, section, key, countText + " asks for " + key,
                       aliasRead.key ? 0 : read.line());
            }
            checkName(aliasRead, section, key, alias);
            append({alias, name, ladNumber, padNumber, channelIndex, section, aliasRead.line()});
        }
    }

    void checkName(const Read &read, const std::string &section, const std::string &key, const std::string &name)
    {
        if (name.empty())
            refuse(TUXAN_ERR_NAME, read, section, key, "a name has 1 to 8 characters");
        if (name.size() > kLongestName)
            refuse(TUXAN_ERR_NAME, read, section, key, "longer than 8 characters");
    }

    // The loader's append: false when the table is full and the record dropped.
    bool append(const Resource &resource)
    {
        if (resources_.size() < kResourceCap) {
            resources_.push_back(resource);
            return true;
        }
        droppedResources_.push_back(resource);
        return false;
    }

    // ---- What the walk never read ------------------------------------------

    // The ordinals of a section name of the loader's forms: Canal<i>,
    // Canal<i>.PAD<j>, Canal<i>.PAD<j>.LAD<k>, Protocole<p>.
    static std::vector<long> ordinals(std::string_view name, std::string_view &form)
    {
        std::vector<long> numbers;
        auto number = [&](std::string_view prefix) {
            if (name.size() <= prefix.size() || editDistance(name.substr(0, prefix.size()), prefix) != 0)
                return false;
            name.remove_prefix(prefix.size());
            size_t digits = 0;
            while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
                ++digits;
            if (digits == 0 || digits > 6 || name[0] == '0')
                return false;
            numbers.push_back(std::stol(std::string(name.substr(0, digits))));
            name.remove_prefix(digits);
            return true;
        };
        if (number("Protocole") && name.empty()) {
            form = "Protocole";
            return numbers;
        }
        numbers.clear();
        if (!number("Canal"))
            return {};
        form = "Canal";
        if (name.empty())
            return numbers;
        if (!number(".PAD"))
            return {};
        form = "PAD";
        if (name.empty())
            return numbers;
        if (!number(".LAD") || !name.empty())
            return {};
        form = "LAD";
        return numbers;
    }

    void reportUnread()
    {
        std::vector<std::string> knownSections = {"CONFIG", "DIR"};
        for (const ProfileSection *section : visitedSections_)
            knownSections.emplace_back(file_.name(*section));
        for (size_t s = 1; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            if (!section.answers)
                continue;
            const std::string name(file_.name(section));
            if (visitedSections_.count(&section) == 0) {
                reportUnreadSection(section, name, knownSections);
                continue;
            }
            std::string_view form;
            const std::vector<long> numbers = ordinals(name, form);
            const std::vector<std::string> &known = equalsIgnoringAsciiCase(name, "CONFIG") ? kConfigKeys
                                                    : equalsIgnoringAsciiCase(name, "DIR")   ? kDirKeys
                                                    : form == "Canal"                 ? kChannelKeys
                                                    : form == "Protocole"             ? kProtocolKeys
                                                    : form == "PAD"                   ? kPadKeys
                                                                                      : kLadKeys;
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
                const ProfileKey &key = file_.key(i);
                const std::string keyName(file_.name(key));
                if (key.dropped || !key.answers || !key.hasValue || isComment(keyName) || readKeys_.count(&key))
                    continue;
                const Read read{&section, &key};
                if (form == "LAD" && keyName.size() > 8 && startsWithIgnoringAsciiCase(keyName, "NomAlias") &&
                    plainDecimal(keyName.substr(8))) {
                    const auto &[count, line] = aliasCounts_[name];
                    warn("unreached", read, name, keyName,
                         keyName + " lies past NbAlias=" + std::to_string(count) +
                             (line > 0 ? " (line " + std::to_string(line) + ")" : std::string(" (NbAlias missing: 0)")) +
                             ": no module reads it");
                    continue;
                }
                warn("unknown-key", read, name, keyName,
                     "no module reads the key " + keyName + didYouMean(keyName, known));
            }
        }
    }

    void reportUnreadSection(const ProfileSection &section, const std::string &name,
                             const std::vector<std::string> &knownSections)
    {
        const Read read{&section, nullptr};
        std::string_view form;
        const std::vector<long> numbers = ordinals(name, form);
        std::string why;
        if (form == "Protocole") {
            why = "no channel names protocol " + std::to_string(numbers[0]);
        } else if (form == "Canal") {
            why = "it lies past NbCanaux=" + std::to_string(channelCount_) + " (line " +
                  std::to_string(countLine_["CONFIG"]) + ")";
        } else if (!numbers.empty()) {
            // A PAD or LAD past its count, or below a section the loader never reached.
            const std::string parent = name.substr(0, name.rfind('.'));
            const auto count = countLine_.find(parent);
            why = count != countLine_.end()
                      ? "it lies past " + std::string(form == "PAD" ? "NbPAD" : "NbLAD") + " of [" + parent +
                            "] (line " + std::to_string(count->second) + ")"
                      : "no count reaches [" + parent + "]";
        } else {
            why = "it is no section of brelo.ini" + didYouMean(name, knownSections);
        }
        add(Severity::warning, "unreached", read.line(), name, "", std::nullopt,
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
                "the resource table holds 254 records: " + std::to_string(droppedResources_.size()) +
                    " more are dropped without an error, from " + first.name + " of [" + first.section + "] on");
        }
        if (!droppedProtocols_.empty()) {
            const auto &[section, line] = droppedProtocols_.front();
            add(Severity::warning, "table-full", line, section, "", std::nullopt,
                "the protocol table holds 9 protocols: " + std::to_string(droppedProtocols_.size()) +
                    " more are dropped without an error, from [" + section + "] on; modules will not find their library");
        }
    }

    // What the rules make of the file's lines, whatever the loader reads.
    void reportLayout()
    {
        std::map<std::string, const ProfileSection *> firstOfName;
        for (size_t s = 0; s < file_.sectionCount(); ++s) {
            const ProfileSection &section = file_.section(s);
            const std::string name(file_.name(section));
            if (s > 0 && !section.answers) {
                const ProfileSection *first = file_.findSection(name);
                add(Severity::warning, "repeated-section", static_cast<int>(section.line), name, "", std::nullopt,
                    "[" + name + "] is repeated: the first, at line " +
                        std::to_string(first ? first->line : 0) + ", wins and this one is never read");
            }
            for (uint32_t i = section.firstKey; i < section.firstKey + section.keyCount; ++i) {
                const ProfileKey &key = file_.key(i);
                const std::string keyName(file_.name(key));
                if (isComment(keyName) || key.dropped)
                    continue;
                const Read read{&section, &key};
                if (s == 0) {
                    add(Severity::warning, "before-section", static_cast<int>(key.line), "", keyName, read.written(file_),
                        "the line " + keyName + (key.hasValue ? "=" + std::string(file_.value(key)) : "") +
                            " comes before the first section: no module reads it");
                    continue;
                }
                if (!key.hasValue) {
                    add(Severity::warning, "no-equals", static_cast<int>(key.line), name, keyName, std::nullopt,
                        "[" + name + "] the line \"" + keyName + "\" has no '=': it sets nothing");
                    continue;
                }
                if (!key.answers && section.answers) {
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
    std::set<const ProfileSection *> visitedSections_;
    std::set<const ProfileKey *> readKeys_;
    std::map<std::string, int> countLine_; // the line of the count each section gives
    std::map<std::string, std::pair<int, int>> aliasCounts_;
    std::string reachedBy_; // how the walk came to the section it reads
    int reachedLine_ = 0;
    int32_t channelCount_ = 0;
    std::vector<uint16_t> protocols_;
    std::set<uint16_t> namedProtocols_;
    std::vector<std::pair<std::string, int>> droppedProtocols_;
    std::vector<Resource> resources_;
    std::vector<Resource> droppedResources_;
    std::map<std::string, Resource> ladOfName_;
};

} // namespace

Findings lintProfile(const std::string &bytes, const std::string &shown)
{
    const std::unique_ptr<ProfileFile> file = ProfileFile::parse(bytes);
    if (!file)
        return {unreadableFile(shown, "too large to be read")};
    ProfileLint lint(*file, shown);
    lint.run();
    return lint.take();
}
