// tuxan diff: two brelo.ini files compared as the modules see them, each read
// through the library's exports in a run of its own.
#include <algorithm>
#include <iostream>
#include <map>

#include "tools/codes.h"
#include "tools/messages.h"
#include "tools/commands/command.h"
#include "tools/commands/library_run.h"
#include "tools/commands/report.h"
#include "tools/text.h"

namespace {

// One positional row takes both files. It is repeatable, so A and B land in options.files in the
// order typed. The flags cannot ask for exactly two, so runDiff counts them.
const OptionSpec kDiffOptions[] = {
    {.name = "FILE",
     .value = nullptr,
     .summary = N_("the two brelo.ini files, A then B"),
     .help = nullptr,
     .manual = nullptr,
     .completion = Completion::file,
     .flags = kOptionRepeatable | kOptionRequired,
     .target = [](Options &options) -> OptionTarget { return &options.files; }},
};

// What the modules receive from one file: the library run on it alone, then
// unloaded before the other is read.
std::optional<int> snapshotOf(const Options &options, const std::string &file, ConfigurationSnapshot &snapshot)
{
    // The copy lets ini and logConfig change for this side alone; the caller's options must stay
    // as given because the second file is read from them too.
    Options one = options;
    one.ini = file;
    one.logConfig.clear();
    LibraryRun run;
    RunSteps steps;
    steps.readConfiguration = true;
    // A failure is already an exit status: runDiff returns it unchanged, and the caller's snapshot
    // is left untouched.
    if (const std::optional<int> failure = startLibraryRun(one, steps, run))
        return failure;
    // The snapshot is moved out before the return because run is local and ends with this
    // function.
    snapshot = std::move(run.snapshot);
    return std::nullopt;
}

// One difference the modules would see: what, and each side's account.
struct Difference {
    // The beginning of this word matters: differences() takes whatever starts with "resource" as a
    // change to the resource table, so a new kind named that way would suppress "resourceOrder".
    std::string what;  // "channelCount", "resourceMoved"...
    std::string name;  // the resource, protocol or export it is about; empty for a setting
    std::string text;  // in plain words
    Json a = nullptr;  // A's value, null when A has none
    // B's value, null when B has none. Both sides are null for "resourceOrder", which concerns the
    // whole table and not one record.
    Json b = nullptr;
};

std::string recordText(const ResourceRecord &record)
{
    std::string text = say("channel {1}, PAD {2}, LAD {3}", {fieldText(record.channelIndex), std::to_string(record.pad),
                                                            std::to_string(record.lad)});
    // The alias is told only when the two names differ: a record named DMM whose resource name is
    // GPIB1 reads "alias of GPIB1", and one named GPIB1 for GPIB1 adds nothing.
    if (fieldText(record.name) != fieldText(record.resourceName))
        text += say(", alias of {1}", {fieldText(record.resourceName)});
    return text + say(", type {1}, connection {2}, protocol {3}",
                      {std::to_string(record.channelType), std::to_string(record.connectionType),
                       std::to_string(record.protocol)});
}

// Equality is that of the JSON account, so a record counts as changed exactly when its JSON
// differs. A field that recordJson leaves out would not be compared here.
bool sameRecord(const ResourceRecord &a, const ResourceRecord &b) { return recordJson(a) == recordJson(b); }

Json codeJson(uint16_t code)
{
    return {{"code", code}, {"codeHex", codeHex(code)}, {"codeName", std::string(describeCode(code).name)}};
}

std::string codeText(uint16_t code) { return codeHex(code) + " (" + std::string(describeCode(code).name) + ")"; }

// Collects the differences in a fixed order: codes, settings, DirEXE, resources, then protocols.
// An empty result means the two sides are the same, and runDiff draws its exit status from that.
std::vector<Difference> differences(const ConfigurationSnapshot &a, const ConfigurationSnapshot &b)
{
    std::vector<Difference> found;
    // Each export's code; one the run did not reach (the load failed first) has none.
    std::vector<std::string> calls;
    // The exports of A come first in their own order, then those that only B has, so an export
    // called on one side alone is still compared.
    for (const auto &entry : a.codes)
        calls.push_back(entry.first);
    for (const auto &entry : b.codes)
        if (std::find(calls.begin(), calls.end(), entry.first) == calls.end())
            calls.push_back(entry.first);
    const auto codeOf = [](const ConfigurationSnapshot &snapshot, const std::string &call) -> std::optional<uint16_t> {
        for (const auto &entry : snapshot.codes)
            if (entry.first == call)
                return entry.second;
        return std::nullopt;
    };
    for (const std::string &call : calls) {
        // An empty optional equals only another empty one, so an export called on one side and not
        // on the other is a difference whatever code it returned.
        const std::optional<uint16_t> ca = codeOf(a, call), cb = codeOf(b, call);
        if (ca == cb)
            continue;
        const auto side = [](const std::optional<uint16_t> &code) {
            return code ? codeText(*code) : std::string(tr("not called"));
        };
        // The side without a code is null in the JSON, where the text says "not called".
        found.push_back({"code", call, say("{1} returns {2}, then {3}", {call, side(ca), side(cb)}),
                         ca ? codeJson(*ca) : Json(nullptr), cb ? codeJson(*cb) : Json(nullptr)});
    }
    // The first word identifies the setting in the JSON, the second is its key in the text. With 4
    // in A and 8 in B, channelCount gives "NbCanaux 4, then 8" and the values 4 and 8.
    const auto setting = [&](const char *what, const char *key, int32_t va, int32_t vb) {
        if (va != vb)
            found.push_back({what, "", say("{1} {2}, then {3}", {key, std::to_string(va), std::to_string(vb)}), va, vb});
    };
    setting("channelCount", "NbCanaux", a.channelCount, b.channelCount);
    setting("pipeRetryCount", "NbRetryNP", a.pipeRetryCount, b.pipeRetryCount);
    setting("pipeRetryDelay", "TempoRetryNP", a.pipeRetryDelay, b.pipeRetryDelay);
    if (a.executablesDirectory != b.executablesDirectory) {
        found.push_back({"executablesDirectory", "",
                         say("DirEXE \"{1}\", then \"{2}\"", {a.executablesDirectory, b.executablesDirectory}),
                         toUtf8(a.executablesDirectory), toUtf8(b.executablesDirectory)});
    }

    // Resources by name, in A's order then B's: the n-th record of a name in
    // A stands against the n-th of that name in B.
    std::map<std::string, std::vector<const ResourceRecord *>> inB;
    // The lists keep B's table order, which gives the n-th record of a name its meaning. They hold
    // pointers into b.resources, which b keeps alive for the whole call.
    for (const ResourceRecord &record : b.resources)
        inB[fieldText(record.name)].push_back(&record);
    // For each name, how many of B's records are already paired. Both loops below share it, so the
    // one over A must run first.
    std::map<std::string, size_t> taken;
    for (const ResourceRecord &record : a.resources) {
        const std::string name = fieldText(record.name);
        // Indexing creates an empty list for a name B lacks, so next is 0, the size is 0, and the
        // record is reported as removed.
        std::vector<const ResourceRecord *> &others = inB[name];
        size_t &next = taken[name];
        if (next >= others.size()) {
            found.push_back({"resourceRemoved", name, say("resource {1} removed ({2})", {name, recordText(record)}),
                             recordJson(record), nullptr});
            continue;
        }
        // The pair is used up whether or not the records are equal; otherwise the next record of
        // that name in A would be set against the same one in B.
        const ResourceRecord &other = *others[next++];
        if (!sameRecord(record, other)) {
            found.push_back({"resourceMoved", name,
                             say("resource {1} moved: {2}, then {3}", {name, recordText(record), recordText(other)}),
                             recordJson(record), recordJson(other)});
        }
    }
    for (const ResourceRecord &record : b.resources) {
        const std::string name = fieldText(record.name);
        std::vector<const ResourceRecord *> &others = inB[name];
        size_t &next = taken[name];
        // The comparison is by address, not content, so identical duplicates stay distinct. With X
        // twice in A and three times in B, taken is 2 here: the first two X of B are passed over
        // and the third, at index 2, is the one added.
        if (next < others.size() && others[next] == &record) {
            ++next;
            found.push_back({"resourceAdded", name, say("resource {1} added ({2})", {name, recordText(record)}),
                             nullptr, recordJson(record)});
        }
    }
    // Tables of unequal size already gave an added or removed record above, and the loop below
    // needs equal sizes to index both.
    if (a.resources.size() == b.resources.size()) {
        // The same records in another order: a module scanning the table finds another first.
        bool reordered = false;
        for (size_t i = 0; i < a.resources.size(); ++i)
            if (!sameRecord(a.resources[i], b.resources[i]))
                reordered = true;
        // An added, removed or moved record already explains a mismatch by position. The order is
        // told only when pairing by name found nothing: X, Y against Y, X pairs cleanly yet
        // differs at index 0.
        const bool others = std::any_of(found.begin(), found.end(),
                                        [](const Difference &d) { return d.what.rfind("resource", 0) == 0; });
        if (reordered && !others)
            found.push_back({"resourceOrder", "", tr("the resource table holds the same records in another order"),
                             nullptr, nullptr});
    }

    // Keyed by number, so the order of the protocols in the file is no difference. emplace keeps
    // the first library when a number comes twice.
    std::map<uint16_t, std::string> protocolsA, protocolsB;
    for (const ProtocolRecord &protocol : a.protocols)
        protocolsA.emplace(protocol.number, fieldText(protocol.library));
    for (const ProtocolRecord &protocol : b.protocols)
        protocolsB.emplace(protocol.number, fieldText(protocol.library));
    for (const auto &[number, library] : protocolsA) {
        const auto other = protocolsB.find(number);
        const std::string name = std::to_string(number);
        if (other == protocolsB.end())
            found.push_back({"protocolRemoved", name, say("protocol {1} removed ({2})", {name, library}),
                             toUtf8(library), nullptr});
        else if (other->second != library)
            found.push_back({"protocolChanged", name,
                             say("protocol {1} library {2}, then {3}", {name, library, other->second}), toUtf8(library),
                             toUtf8(other->second)});
    }
    // Numbers present on both sides were compared in the loop above; only those new in B are left.
    for (const auto &[number, library] : protocolsB) {
        if (!protocolsA.count(number)) {
            const std::string name = std::to_string(number);
            found.push_back({"protocolAdded", name, say("protocol {1} added ({2})", {name, library}), nullptr,
                             toUtf8(library)});
        }
    }
    return found;
}

int runDiff(const Options &options)
{
    // The code below reads files[0] and files[1], so any other count must end here.
    if (options.files.size() != 2)
        return usageError(tr("diff takes two files, A and B"));
    // Both files are checked before the library is run on either, so a problem with B is told
    // without first loading A.
    for (const std::string &file : options.files)
        if (const std::optional<std::string> problem = fileProblem(file))
            return usageError(file + ": " + *problem);
    ConfigurationSnapshot a, b;
    if (const std::optional<int> failure = snapshotOf(options, options.files[0], a))
        return *failure;
    if (const std::optional<int> failure = snapshotOf(options, options.files[1], b))
        return *failure;
    const std::vector<Difference> found = differences(a, b);
    // Here an empty name becomes null and each text is turned to UTF-8. The list starts as an
    // explicit array, so files that do not differ give an empty list.
    if (options.json) {
        Json list = Json::array();
        for (const Difference &difference : found) {
            list.push_back({{"what", difference.what},
                            {"name", difference.name.empty() ? Json(nullptr) : Json(toUtf8(difference.name))},
                            {"a", difference.a},
                            {"b", difference.b},
                            {"message", toUtf8(difference.text)}});
        }
        Json document;
        document["a"] = hostText(options.files[0]);
        document["b"] = hostText(options.files[1]);
        document["same"] = found.empty();
        document["differences"] = list;
        std::cout << jsonText(document) << '\n';
    } else if (found.empty()) {
        std::cout << say("The modules see no difference between {1} and {2}",
                         {hostText(options.files[0]), hostText(options.files[1])})
                  << "\n";
    } else {
        std::cout << "--- " << hostText(options.files[0]) << "\n+++ " << hostText(options.files[1]) << "\n";
        for (const Difference &difference : found)
            std::cout << toUtf8(difference.text) << '\n';
    }
    // The status is the same for JSON and plain text, so a script can test it without reading the
    // output.
    return found.empty() ? kExitOk : kExitRefused;
}

} // namespace

// The manual text carries the marks that roff() renders, such as _brelo.ini_, while the examples
// are split at each newline by manualPage() and printed without reading marks.
const Command kDiffCommand = {
    .name = "diff",
    .summary = N_("Compares two brelo.ini files as the modules see them"),
    .description =
        N_("Loads the library on A, then on B, each in a private location of its own, and says what\n"
        "the modules would see differ: each export's code, NbCanaux and the pipe settings, DirEXE,\n"
        "the resources added, removed and moved (channel, PAD, LAD, alias, protocol), and the\n"
        "protocols. Differences of text that reach no module (comments, order, spelling of names\n"
        "the library reads alike) say nothing.\n"
        "Exit status: 0 no difference, 1 differences, 2 bad usage, 3 no library."),
    .examples = verbatim("tuxan diff installed/brelo.ini new/brelo.ini\n"
                         "tuxan diff --json old.ini new.ini"),
    .manual = verbatim("Compares two _brelo.ini_ files as the modules see them: the library is run on each\n"
              "in turn and its exports' answers are compared (codes, settings, DirEXE, resources\n"
              "added, removed and moved, protocols). Exit status 0 when the modules would see no\n"
              "difference, 1 when they would."),
    .needs = kNeedsLibrary,
    .options = kDiffOptions,
    .run = runDiff};
