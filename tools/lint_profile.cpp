// The lint of brelo.ini: the loader's own walk replayed over the parsed file
// by the lint's reader (tools/lint_profile_reader.h), then its report passes
// (tools/lint_profile_report.h), then the proofs of their fixes.
#include "tools/lint_profile.h"

#include <memory>

#include "platform/platform.h"
#include "platform/profile/encoding.h"
#include "platform/profile/file.h"
#include "tools/advice.h"
#include "tools/lint_profile_reader.h"
#include "tools/lint_profile_report.h"
#include "tools/messages.h"
#include "tools/text.h"

namespace {

// A warning for each character of a Unicode file that the modules do not
// receive as written: what was written (its code point, or its bytes), and
// what comes in its place. The message holds Windows-1252 text only.
void reportInexactCharacters(const std::string &bytes, const ProfileFile &file, const std::string &shown,
                             Findings &findings)
{
    // The callback below captures nothing, so the file, the shown name and the findings list reach
    // it through the opaque pointer to this struct. It holds references only, and `findings` is
    // the caller's list, appended to in place.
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
            // A malformed sequence has no code point to print, so its raw bytes are listed
            // instead, at most eight of them, with " ..." after the eighth when there are more.
            if (character.codePoint == kProfileMalformed) {
                std::string bytesHex;
                for (size_t i = 0; i < character.written.size() && i < 8; ++i) {
                    // The cast keeps a byte above 7F from being widened as a negative number: E9
                    // prints as " E9", not as FFFFFFE9. Each byte brings its own leading space,
                    // which is why the message has none before {1}: C3 28 gives "the bytes C3 28,
                    // which are no UTF-8 character,".
                    platform_snprintf(part, sizeof part, " %02X", static_cast<unsigned char>(character.written[i]));
                    bytesHex += part;
                }
                if (character.written.size() > 8)
                    bytesHex += " ...";
                written = fillPlaceholders(windows1252(tr("the bytes{1}, which are no UTF-8 character,")), {bytesHex});
            } else {
                platform_snprintf(part, sizeof part, "U+%04X", static_cast<unsigned>(character.codePoint));
                written = fillPlaceholders(windows1252(tr("{1}, which Windows-1252 cannot show,")), {part});
            }
            Finding finding = makeFinding(Severity::warning, "not-windows-1252", to.shown,
                                          static_cast<int>(character.line), "", "", std::nullopt, "");
            // The place is looked up by line number alone, sections first and then keys, so a key
            // on the line overrides what a section match set. When neither matches, section and
            // key stay empty.
            bool inName = false;
            for (size_t i = 0; i < to.file.sectionCount(); ++i) {
                const ProfileSection &section = to.file.section(i);
                // Index 0 is never matched by its line; its name can still be filled in below,
                // through a key that belongs to it.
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
                // A key without a value leaves `finding.value` unset, which keeps the "=" out of
                // the text built below.
                if (key.hasValue)
                    finding.value = std::string(to.file.rawValue(key));
            }
            // Gives "[S] K=v" for a key with a value, "[S] K" for one without, "[S]" for a section
            // line, and "this line" when nothing was matched.
            const std::string where = !finding.key.empty() ? "[" + finding.section + "] " + finding.key +
                                                                 (finding.value ? "=" + *finding.value : std::string())
                                      : !finding.section.empty() ? "[" + finding.section + "]"
                                                                 : windows1252(tr("this line"));
            const std::string received = inQuotes(character.received);
            finding.message =
                inName ? fillPlaceholders(
                             windows1252(
                                 tr("{1} holds {2} and the modules receive {3} in its place: no module can read a name "
                                    "that holds it; write it with characters of Windows-1252")),
                             {where, written, received})
                       : fillPlaceholders(
                             windows1252(tr(
                                 "{1} holds {2} and the modules receive {3} in its place; write it with characters of "
                                 "Windows-1252")),
                             {where, written, received});
            to.findings.push_back(std::move(finding));
        },
        &context);
}

} // namespace

// Calls itself through proveFixes below when proofs are asked for, one level deep at most.
ProfileReading readProfile(const std::string &bytes, const std::string &shown, FixProofs proofs)
{
    const std::unique_ptr<ProfileFile> file = ProfileFile::parse(bytes);
    // With nothing parsed there is nothing to walk: the result is this one finding, with no
    // records and no later faults.
    if (!file)
        return {{unreadableFile(shown, windows1252(tr("too large to be read")))}, {}, {}};
    FindingSink sink(shown);
    WalkNotes notes;
    // The walk has to run before the report passes, which work from the notes it fills and add to
    // the same sink.
    ProfileWalkReader(*file, sink, notes).run();
    ProfileReport report(*file, notes, sink);
    reportMisreadings(report);
    reportRefusal(report);
    reportUnread(report);
    reportResources(report);
    reportLayout(report);
    Findings findings = sink.take();
    // These findings bypass the sink and are appended after its own, so the sort by line has to
    // come after this call.
    reportInexactCharacters(bytes, *file, shown, findings);
    sortByLine(findings);
    // The walk goes on after a refusal and may have noted records, but a refused file hands none
    // to the modules, so they are dropped here.
    ProfileReading reading{std::move(findings), notes.refused ? std::vector<RecordOrigin>{} : std::move(notes.records),
                           std::move(notes.laterRefusals)};
    if (proofs == FixProofs::made) {
        // The findings are moved out and put back after the proofs, while the later faults are
        // copied because `reading` still returns them.
        Linted linted{std::move(reading.findings), reading.laterFaults};
        proveFixes(bytes, linted, [&shown](const std::string &copy) {
            // `left` ends the recursion: with `made`, reading a copy would start proving that
            // copy's fixes in turn.
            ProfileReading again = readProfile(copy, shown, FixProofs::left);
            return Linted{std::move(again.findings), std::move(again.laterFaults)};
        });
        // Only the findings are taken back; the records and later faults stay those of the
        // original bytes, not of an edited copy.
        reading.findings = std::move(linted.findings);
    }
    return reading;
}

Findings lintProfile(const std::string &bytes, const std::string &shown, FixProofs proofs)
{
    return readProfile(bytes, shown, proofs).findings;
}
