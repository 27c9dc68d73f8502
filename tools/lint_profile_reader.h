// The lint's reader of brelo.ini: the loader's own walk (config/initbri.h)
// answered from the parsed file, noting what each read found and where, for
// the report passes that follow (tools/lint_profile_report.h).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/initbri.h"
#include "platform/profile/file.h"
#include "tools/findings.h"
#include "tools/lint_profile.h"

// A record the loader appends, and where its name was written.
struct WalkResource {
    std::string name;
    std::string resourceName;
    int lad;
    int pad;
    std::string channelIndex;
    std::string channel; // its channel's section
    std::string section;
    int line;
};

// What one read found: the section (null when the file has none of the
// name) and the key (null when the section has none), and what it gave.
struct WalkRead {
    const ProfileSection *section = nullptr;
    const ProfileKey *key = nullptr;
    bool integerRead = false;
    int32_t defaultValue = 0;
    int32_t integer = 0;
    std::string text; // a text read's answer

    WalkRead() = default;
    WalkRead(const ProfileSection *inSection, const ProfileKey *withKey) : section(inSection), key(withKey) {}
    int line() const { return key ? static_cast<int>(key->line) : section ? static_cast<int>(section->line) : 0; }
    std::optional<std::string> written(const ProfileFile &file) const;
    // What the modules get: "256", "\"\"".
    std::string answer() const;
};

// A section the walk entered, or would have entered past a refusal had the
// file had it (`found` null then), and how it came there.
struct WalkSection {
    BreloSectionKind kind;
    std::string parent;
    std::string reachingKey;
    int32_t ordinal;
    const ProfileSection *found;
};

// The first refusal, kept until the walk has ended: only then is it known
// which sections and keys nothing reads, among them its near miss.
struct WalkRefusal {
    const BreloCheck *check = nullptr;
    std::string section;
    std::string key;
    std::string countKey;
    WalkRead read;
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

struct WalkDroppedProtocol {
    std::string channel;
    std::string key;
    uint16_t number;
    int line;
};

// An integer kept narrower than it was read (Tcanal=257 gives 1).
struct WalkNarrowed {
    std::string section;
    std::string key;
    int32_t read;
    int32_t kept;
    int32_t highest; // of the field
};

// What the walk read, entered and made, as the report passes need it.
struct WalkNotes {
    std::map<std::pair<std::string, std::string>, WalkRead> reads; // the last read of each section and key
    // The keys each section was asked for, in the walk's order.
    std::unordered_map<std::string, std::vector<std::string>> keysAsked;
    std::map<std::string, WalkSection> sections; // entered and expected
    std::vector<std::string> sectionOrder;       // their names in the walk's order
    std::map<const ProfileSection *, BreloSectionKind> visited;
    std::set<const ProfileKey *> readKeys;
    bool refused = false;
    WalkRefusal refusal;
    // Every refusal past the first, as (section, key), and every section
    // missing past it, as (section, ""): faults the file has beyond the one
    // the loader stops at.
    std::vector<std::pair<std::string, std::string>> laterRefusals;
    std::vector<RecordOrigin> records;
    std::vector<WalkDroppedProtocol> droppedProtocols;
    std::vector<WalkResource> resources;
    std::vector<WalkResource> droppedResources;
    std::map<std::string, WalkResource> ladOfName;
    std::vector<WalkNarrowed> narrowed;
};

// Answers the walk from `file`, warning of what single reads show (values
// that are not numbers, hold comment text or quotes that do not pair, or are
// cut to their buffer) into `sink`, and noting the rest into `notes`.
class ProfileWalkReader final : public BreloReader {
public:
    ProfileWalkReader(const ProfileFile &file, FindingSink &sink, WalkNotes &notes)
        : file_(file), sink_(sink), notes_(notes)
    {
    }
    // Runs the walk over the file.
    void run();

    int32_t readInteger(const char *section, const char *key, int32_t defaultValue) override;
    void readText(const char *section, const char *key, char *buffer, size_t size) override;
    bool refuse(const BreloRefusal &refusal) override;
    bool hasSection(const char *section) override { return file_.findSection(section) != nullptr; }
    void enter(const BreloSection &section) override;
    void expected(const BreloSection &section) override;
    void narrowed(const char *section, const char *key, int32_t read, int32_t kept, int32_t highest) override;
    void resource(const ResourceRecord &record, bool counted) override;
    void protocol(uint16_t number, const char *, bool counted) override;

private:
    WalkRead &locate(const std::string &section, const char *key);
    void warn(const char *kind, const WalkRead &read, const std::string &section, const std::string &key,
              std::string message);
    void note(const BreloSection &section, const ProfileSection *found);
    // How the walk came to `section`: "NbPAD=2 of [Canal1] reaches it".
    std::string reachedBy(const std::string &section);
    int reachedLine(const std::string &section);

    const ProfileFile &file_;
    FindingSink &sink_;
    WalkNotes &notes_;
    WalkRead lastText_;   // the last text read: the name of a record
    std::string current_; // the section the walk reads
    int lastLad_ = 0;     // of the last record appended
    RecordOrigin origin_{};
};

// ---- Words shared by the reader and the passes ------------------------------------

bool isCommentName(std::string_view name);
bool plainDecimal(std::string_view text);
std::string inQuotes(std::string_view text);

// The edit that writes `value` as the value of `key`, all else on its line kept.
Edit valueEdit(const ProfileFile &file, const ProfileKey &key, const std::string &value);

// What a check judges, in the lint's words.
bool judgesName(const BreloCheck &check);
std::string checkRange(const BreloCheck &check);
// What to write for the check's key: "a number from 0 to 255".
std::string wantedFor(const BreloCheck &check);
// What the refused check asks for, in plain words.
std::string ruleOf(const BreloCheck &check);
