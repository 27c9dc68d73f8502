// tuxan show: the configuration as the modules see it, read through the
// library's exports.
#include <algorithm>
#include <iostream>

#include "tools/commands/command.h"
#include "tools/commands/library_run.h"
#include "tools/commands/report.h"
#include "tools/model.h"
#include "tools/text.h"

namespace {

// The first record with the number wins. A number without a record gives a sentence in place of a
// name, so the tree is drawn all the same.
std::string protocolLibrary(const ConfigurationSnapshot &snapshot, uint16_t number)
{
    for (const ProtocolRecord &protocol : snapshot.protocols) {
        if (protocol.number == number)
            return fieldText(protocol.library);
    }
    return tr("not in the protocol table");
}

size_t digits(unsigned value) { return std::to_string(value).size(); }

// Said when the tree cannot be drawn from the walk of the file.
constexpr const char *kNoTree = N_("the tool's reading of brelo.ini gives other records than the library's: no tree drawn");

// Two passes: the first measures the widest entry of each column over all channels, the second
// prints, so columns line up from one channel to the next and not just within one. With LADs 5 and
// 12, ladWidth is 2 and the 5 gets one blank.
void printTree(std::ostream &out, const ConfigurationSnapshot &snapshot, const std::vector<ChannelNode> &channels)
{
    size_t indexWidth = 1, typeWidth = 1, connectionWidth = 1, ladWidth = 1, nameWidth = 1;
    for (const ChannelNode &channel : channels) {
        indexWidth = std::max(indexWidth, channel.index.size());
        typeWidth = std::max(typeWidth, digits(channel.type));
        connectionWidth = std::max(connectionWidth, digits(channel.connectionType));
        for (const PadNode &pad : channel.pads) {
            for (const LadNode &lad : pad.lads) {
                ladWidth = std::max(ladWidth, digits(lad.lad));
                nameWidth = std::max(nameWidth, lad.name.size());
            }
        }
    }
    for (const ChannelNode &channel : channels) {
        out << say("  Channel index {1}  type {2}  connection {3}  protocol {4} ({5})",
                   {padded(channel.index, indexWidth), padded(std::to_string(channel.type), typeWidth),
                    padded(std::to_string(channel.connectionType), connectionWidth), std::to_string(channel.protocol),
                    toUtf8(protocolLibrary(snapshot, channel.protocol))})
            << '\n';
        for (const PadNode &pad : channel.pads) {
            out << "    PAD " << pad.pad << '\n';
            for (const LadNode &lad : pad.lads) {
                // The line is put together in the library's bytes and converted at the end.
                // Padding after the conversion would count two bytes for an accented letter and
                // shift the column.
                std::string line = "      LAD " + padded(std::to_string(lad.lad), ladWidth) + "  ";
                // Nothing follows a name without aliases, so it is not padded and the line has no
                // trailing blanks. nameWidth still counts such names, so the alias column may
                // stand further right than the names beside it need.
                if (lad.aliases.empty()) {
                    line += lad.name;
                } else {
                    line += padded(lad.name, nameWidth) + "  " + (lad.aliases.size() == 1 ? tr("alias ") : tr("aliases "));
                    for (size_t i = 0; i < lad.aliases.size(); ++i)
                        line += (i > 0 ? ", " : "") + lad.aliases[i];
                }
                out << toUtf8(line) << '\n';
            }
        }
    }
}


// What in an accepted configuration surprises a module: the lint's findings on
// what the modules receive (a name for two resources, records dropped past a
// full table), each with its line when `lines`, then what only the library's
// answers show.
std::vector<std::string> showWarnings(const Findings &findings, const ConfigurationSnapshot &snapshot, bool lines)
{
    std::vector<std::string> warnings;
    // A refused configuration gives an empty list: printShow has returned before it asks, and
    // showJson still gets an array for its key.
    if (snapshot.code != 0)
        return warnings;
    for (const Finding &finding : findings) {
        // Other kinds of finding are left out here, so a new kind that concerns what the modules
        // receive must be added to this test to be shown.
        if (finding.kind != "two-resources" && finding.kind != "table-full")
            continue;
        warnings.push_back(lines && finding.line > 0 ? say("line {1}: {2}", {std::to_string(finding.line), finding.message})
                                                     : finding.message);
    }
    for (const std::string &warning : configurationWarnings(snapshot))
        warnings.push_back(warning);
    return warnings;
}

void printShow(std::ostream &out, const RunContext &run, const ConfigurationSnapshot &snapshot,
               const Findings &findings, const std::vector<RecordOrigin> &records)
{
    printHeader(out, run, snapshot);
    if (snapshot.code != 0) {
        printRefusal(out, run, snapshot);
        printTraceLines(out, run);
        return;
    }
    field(out, tr("Channels"), std::to_string(snapshot.channelCount));
    field(out, tr("Named-pipe retries"), std::to_string(snapshot.pipeRetryCount));
    field(out, tr("Retry delay"), std::to_string(snapshot.pipeRetryDelay));
    field(out, tr("Executables"),
          snapshot.executablesDirectory.empty() ? tr("(none)") : toUtf8(snapshot.executablesDirectory));
    out << '\n';
    field(out, tr("Resources"), trPlural("{1} record", "{1} records", snapshot.resources.size()));
    // channelTree takes the library's resource records together with the origins found by the walk
    // of the file. No value means that the two readings differ, which is not the same as an empty
    // tree; the sentence for it is added to the disagreements below.
    const std::optional<std::vector<ChannelNode>> channels = channelTree(snapshot.resources, records);
    if (channels)
        printTree(out, snapshot, *channels);
    out << '\n';
    field(out, tr("Protocols"), trPlural("{1} record", "{1} records", snapshot.protocols.size()));
    size_t numberWidth = 1;
    for (const ProtocolRecord &protocol : snapshot.protocols)
        numberWidth = std::max(numberWidth, digits(protocol.number));
    for (const ProtocolRecord &protocol : snapshot.protocols) {
        out << "  " << padded(std::to_string(protocol.number), numberWidth) << "  "
            << toUtf8(fieldText(protocol.library)) << '\n';
    }
    printList(out, N_("Warnings"), showWarnings(findings, snapshot, true));
    std::vector<std::string> disagreements = answerDisagreements(snapshot);
    if (!channels)
        disagreements.push_back(tr(kNoTree));
    printList(out, N_("Disagreements between the library's answers"), disagreements);
    printTraceLines(out, run);
}

Json showJson(const RunContext &run, const ConfigurationSnapshot &snapshot, const Findings &findings,
              const std::vector<RecordOrigin> &records)
{
    Json document = statusJson(run, snapshot);
    // Replaces the list that statusJson set with one that includes the lint's findings; the key
    // keeps its place in the output.
    document["warnings"] = stringList(showWarnings(findings, snapshot, false));
    if (snapshot.code == 0) {
        document["channelCount"] = snapshot.channelCount;
        document["pipeRetryCount"] = snapshot.pipeRetryCount;
        document["pipeRetryDelay"] = snapshot.pipeRetryDelay;
        document["executablesDirectory"] = toUtf8(snapshot.executablesDirectory);
        const std::optional<std::vector<ChannelNode>> tree = channelTree(snapshot.resources, records);
        Json channels = Json::array();
        // Without a tree the loop runs over an empty vector; the range-for keeps that temporary
        // alive to the end.
        for (const ChannelNode &channel : tree ? *tree : std::vector<ChannelNode>{}) {
            Json pads = Json::array();
            for (const PadNode &pad : channel.pads) {
                Json lads = Json::array();
                for (const LadNode &lad : pad.lads) {
                    lads.push_back(
                        {{"lad", lad.lad}, {"name", toUtf8(lad.name)}, {"aliases", stringList(lad.aliases)}});
                }
                pads.push_back({{"pad", pad.pad}, {"lads", lads}});
            }
            channels.push_back({{"index", toUtf8(channel.index)},
                                {"type", channel.type},
                                {"connectionType", channel.connectionType},
                                {"protocol", channel.protocol},
                                {"pads", pads}});
        }
        // null says that no tree could be drawn, while [] is a tree without channels. The flat
        // resources list below is given in both cases.
        document["channels"] = tree ? channels : Json(nullptr);
        if (!tree)
            document["disagreements"].push_back(tr(kNoTree));
        Json resources = Json::array();
        for (const ResourceRecord &record : snapshot.resources)
            resources.push_back(recordJson(record));
        document["resources"] = resources;
        Json protocols = Json::array();
        for (const ProtocolRecord &protocol : snapshot.protocols) {
            protocols.push_back(
                {{"number", unsigned{protocol.number}}, {"library", toUtf8(fieldText(protocol.library))}});
        }
        document["protocols"] = protocols;
    }
    if (run.showTrace)
        document["trace"] = traceLinesJson(run);
    // The same condition as in printTraceLines, so text and JSON speak of tracing in the same
    // runs.
    if (run.showTrace || run.trace.configSize >= 0)
        document["tracing"] = tracingJson(run);
    return document;
}

int runShow(const Options &options)
{
    LibraryRun run;
    // startLibraryRun hands back a status when the command is to end at once, and no value when
    // run is ready for use. The lint and the reading are both asked for because findings and
    // records feed the warnings and the tree.
    if (const std::optional<int> status = startLibraryRun(
            options, {.lint = RunSteps::Lint::profile, .readConfiguration = true, .showTrace = true}, run))
        return *status;
    if (options.json)
        std::cout << jsonText(showJson(run.context, run.snapshot, run.findings, run.records)) << '\n';
    else
        printShow(std::cout, run.context, run.snapshot, run.findings, run.records);
    // The exit status follows the load alone: a configuration with code 0 and listed disagreements
    // still ends with kExitOk.
    return run.snapshot.code == 0 ? kExitOk : kExitRefused;
}

} // namespace

// Designated initializers must keep the order in which Command declares its members, or the build
// stops.
const Command kShowCommand = {
    .name = "show",
    .summary = N_("The configuration as the modules see it"),
    .description =
        N_("Prints the channels with their PADs, LADs, resource names and aliases, the protocol table,\n"
        "the executables directory, the channel count and retry settings, and the library's version.\n"
        "Names are shown as the Windows-1252 bytes the modules receive."),
    .examples = verbatim("tuxan show --ini examples/brelo.ini --log-config examples/log4crc.xml"),
    .manual = verbatim("The configuration as the modules see it: the channels with their PADs, LADs,\n"
              "resource names and aliases, the protocol table, the executables directory, the\n"
              "channel count and retry settings, and the library's version."),
    .needs = kNeedsLibrary | kNeedsConfiguration | kNeedsTrace,
    .options = {},
    .run = runShow};
