// A whole `tuxan log` run (readLog) on an arbitrary trace and backup, with
// options taken from the input: it ends with status 0 or 2; every call it
// lists as JSON is one line that parses and meets the filters asked for
// (process, export, failure, duration, time span, at most -n of them; the
// text and the priority asked for are exercised, their lines not shown); the
// text listing carries no control byte but tabs, and says "-- No entries --"
// exactly when it lists nothing; the summary parses, its failures objects
// with their code, codeHex and codeName; the picture reads as XML.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/sandbox.h"
#include "tools/commands/log.h"
#include "tools/log/filter.h"
#include "tools/log/line.h"
#include "tools/tracefiles.h"

namespace {

using Json = nlohmann::json;

// Calls abort directly rather than assert, so the checks still stop the run when NDEBUG is
// defined.
void check(bool condition)
{
    if (!condition)
        abort();
}

// A file that can't be opened gives the same empty string as an empty one, so callers can't tell
// the two apart.
std::string readFile(const std::string &path)
{
    std::string bytes;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return bytes;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, got);
    fclose(in);
    return bytes;
}

// Well-formed XML as a reader independent of the writer sees it: one root,
// tags that nest and match, quoted attributes, only the five named entities
// and character references, no markup character loose in text, no control
// character but tab and line feed.
bool wellFormed(std::string_view xml)
{
    // Names of the elements still open, innermost last. They are views into xml, so they hold only
    // as long as its bytes do.
    std::vector<std::string_view> open;
    bool rootSeen = false;
    size_t at = 0;
    // Moves i past the name and returns it. An empty result means no name character stood at i,
    // which the callers use to refuse the markup.
    const auto name = [&](size_t &i) {
        const size_t start = i;
        while (i < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[i])) || xml[i] == '-' ||
                                  xml[i] == ':' || xml[i] == '_' || xml[i] == '.'))
            ++i;
        return xml.substr(start, i - start);
    };
    // Serves both the text between tags and attribute values, so the same entity and control
    // character rules hold in both.
    const auto text = [&](std::string_view part) {
        for (size_t i = 0; i < part.size(); ++i) {
            const auto c = static_cast<unsigned char>(part[i]);
            if ((c < 0x20 && c != '\n' && c != '\t') || c == '<')
                return false;
            if (c == '&') {
                // In "a&amp;b" the ampersand is at 1 and the semicolon at 5, so entity is "amp".
                // Setting i to 5 lets the loop go on at "b".
                const size_t end = part.find(';', i);
                if (end == std::string_view::npos)
                    return false;
                const std::string_view entity = part.substr(i + 1, end - i - 1);
                const bool named = entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" || entity == "apos";
                // Only decimal references count: "#233" passes and "#xE9" does not. The size test
                // refuses a bare "#", for which all_of would be true over no digits.
                const bool number = entity.size() > 1 && entity[0] == '#' &&
                                    std::all_of(entity.begin() + 1, entity.end(), [](char d) { return d >= '0' && d <= '9'; });
                if (!named && !number)
                    return false;
                i = end;
            }
        }
        return true;
    };
    if (xml.substr(0, 5) == "<?xml") {
        // The declaration is skipped up to its end, and its attributes are not looked at.
        at = xml.find("?>");
        if (at == std::string_view::npos)
            return false;
        at += 2;
    }
    while (at < xml.size()) {
        const size_t lt = xml.find('<', at);
        if (!text(xml.substr(at, (lt == std::string_view::npos ? xml.size() : lt) - at)))
            return false;
        if (lt == std::string_view::npos)
            break;
        if (open.empty() && rootSeen)
            return false; // markup after the root
        size_t i = lt + 1;
        if (i < xml.size() && xml[i] == '/') {
            ++i;
            const std::string_view closed = name(i);
            // The empty test must come first, since back() on an empty vector is undefined. An end
            // tag must close the innermost open element and have ">" right after its name.
            if (open.empty() || open.back() != closed || i >= xml.size() || xml[i] != '>')
                return false;
            open.pop_back();
            at = i + 1;
            continue;
        }
        const std::string_view element = name(i);
        // An empty name also refuses comments, CDATA and DOCTYPE, because "!" is not a name
        // character.
        if (element.empty() || (open.empty() && rootSeen))
            return false;
        // One attribute a turn, until ">" or "/>". For <a b="c"/> the name ends at 2, the
        // attribute name at 4 and the closing quote is at 7, so i becomes 8, finds "/>" and the
        // next search starts at 10.
        for (;;) {
            while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\n'))
                ++i;
            if (i >= xml.size())
                return false;
            if (xml[i] == '>' || (xml[i] == '/' && i + 1 < xml.size() && xml[i + 1] == '>'))
                break;
            // The order of the tests matters: name(i) moves i to where "=" must be, and the length
            // test guards the two reads that follow it.
            if (name(i).empty() || i + 1 >= xml.size() || xml[i] != '=' || xml[i + 1] != '"')
                return false;
            const size_t close = xml.find('"', i + 2);
            if (close == std::string_view::npos || !text(xml.substr(i + 2, close - i - 2)))
                return false;
            i = close + 1;
        }
        rootSeen = true;
        // A self-closing element is never pushed, as no end tag will come to pop it. If it is the
        // root, rootSeen alone keeps a second root out.
        if (xml[i] == '/') {
            at = i + 2;
        } else {
            open.push_back(element);
            at = i + 1;
        }
    }
    // Input without any element fails here, and so does one that ends with elements still open.
    return rootSeen && open.empty();
}

// Checks that each lead byte is followed by the number of continuation bytes it announces.
bool validUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the count: 0xC3 >> 5 is 6, so one byte follows; 0xE2
        // >> 4 is 14, so two. The 9 marks a byte that can't start a character, such as a stray
        // continuation byte.
        const size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        // Refuses a sequence cut off by the end of the text, before the loop below reads past it:
        // 0xC3 alone has i + extra = 1, not less than the size of 1.
        if (extra == 9 || i + extra >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sandbox::install();
    sandbox::clear("");
    FuzzInput input(data, size);
    LogOptions options;
    // Each bit turns on one option, and an option's value is read only when its bit is set. Adding
    // or moving a read changes what the bytes after it mean, and so what a saved input tests.
    const uint64_t flags = input.integer(2);
    const bool json = flags & 1;
    options.tree = flags & 2;
    options.errors = flags & 4;
    options.summary = flags & 8;
    // The summary wins over the picture when both bits are set, so each run has one kind of output
    // to check.
    const bool svg = !options.summary && (flags & 16);
    const bool last = flags & 32;
    static const char *const kPids[] = {"1A2C", "2B3D", "6700", "1"};
    if (flags & 64)
        options.processIds.push_back(kPids[input.integer(1) % 4]);
    static const char *const kCalls[] = {"LitTableResources", "litchemineexe", "LitCheminExe", "Bri_LireVersion"};
    if (flags & 128)
        options.calls.push_back(kCalls[input.integer(1) % 4]);
    static const char *const kTimes[] = {"05/03/2024 14:07:09.200", "2024-03-05T14:07:09.1", "05/03/2024",
                                         "2024-03-05T14:07:09.120+01:00", "1969-12-31", "9999-12-31 23:59:59.999"};
    if (flags & 256)
        options.since = kTimes[input.integer(1) % 6];
    if (flags & 512)
        options.until = kTimes[input.integer(1) % 6];
    if (flags & 1024)
        options.slow = std::to_string(input.integer(1) % 8);
    static const char *const kPatterns[] = {"PAD", "pad", "^Numero", "log4crc|brelo", "[é]", "x*"};
    if (flags & 2048)
        options.grep = kPatterns[input.integer(1) % 6];
    static const char *const kLevels[] = {"ERROR", "warn", "DEBUG", "FATAL", "loud"};
    if (flags & 4096)
        options.priority = kLevels[input.integer(1) % 5];
    size_t lastCount = 0;
    // A count is given only to runs that list calls one by one. It may be 0, and then the JSON
    // listing must be empty.
    if (last && !options.summary && !svg) {
        lastCount = input.integer(1) % 5;
        options.last = std::to_string(lastCount);
    }
    const size_t backupLength = static_cast<size_t>(input.integer(2));
    std::string_view rest = input.rest();
    const std::string log = sandbox::directory() + "/tuxan.log";
    // The length asked for is clipped to what is left: 500 with 300 bytes remaining puts all 300
    // in the backup and leaves the log empty.
    const size_t cut = std::min(backupLength, rest.size());
    sandbox::writeFile(*backupName(log, 1), rest.substr(0, cut));
    sandbox::writeFile(log, rest.substr(cut));
    options.file = log;
    const std::string picture = sandbox::directory() + "/calls.svg";
    if (svg)
        options.svg = picture;

    std::ostringstream out, err;
    const int status = readLog(options, json, out, err);
    check(status == 0 || status == 2);
    const std::string printed = out.str();
    // Failure is accepted for three causes only: the unknown priority "loud", an export name that
    // readExportName refuses, or a picture with no timed call to draw. Any other option value, the
    // time bounds included, must be taken.
    if (status != 0) {
        std::string problem;
        check(options.priority == "loud" || (!options.calls.empty() && !readExportName(options.calls[0], problem)) ||
              (svg && (err.str() + out.str()).find("no call with a time to draw") != std::string::npos));
        return 0;
    }
    check(validUtf8(printed));
    std::vector<std::string> lines;
    std::istringstream split(printed);
    for (std::string line; std::getline(split, line);)
        lines.push_back(line);

    if (options.summary) {
        // With exceptions off, a parse failure yields a discarded value, which is not an object
        // and so fails the next check.
        const Json summary = Json::parse(printed, nullptr, false);
        check(!json || summary.is_object());
        if (json) {
            for (const Json &row : summary["exports"])
                for (const Json &failure : row["failures"])
                    check(failure["code"].is_number() && failure["codeHex"].is_string() &&
                          failure["codeName"].is_string() && failure["calls"].get<long long>() > 0);
        }
        return 0;
    }
    if (svg) {
        const std::string drawn = readFile(picture);
        // A picture that is missing or empty is let through, since readFile gives an empty string
        // for both. Any bytes written must be well formed.
        check(drawn.empty() || wellFormed(drawn));
        return 0;
    }
    if (!json) {
        // The cast is needed where char is signed: bytes of 0x80 and up, found in any accented
        // letter, would otherwise compare as negative.
        for (char c : printed)
            check(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20);
        // The marker must be the only line, or not appear as a line at all.
        check((lines.size() == 1 && lines[0] == "-- No entries --") ||
              std::none_of(lines.begin(), lines.end(), [](const std::string &l) { return l == "-- No entries --"; }));
        return 0;
    }

    // The bounds as the run read them: these forms need no first day.
    const std::optional<long long> since = options.since.empty() ? std::nullopt : readTimeBound(options.since, 0, 0);
    const std::optional<long long> until = options.until.empty() ? std::nullopt : readTimeBound(options.until, 0, 0);
    if (last)
        check(lines.size() <= lastCount);
    for (const std::string &line : lines) {
        // The object is const, so operator[] needs the key to exist: a field read below that has
        // no value must be written as null, not left out.
        const Json call = Json::parse(line, nullptr, false);
        check(call.is_object());
        if (!options.processIds.empty()) {
            // One text may stand for several process ids, and a call that matches any of them
            // passes the filter.
            const std::vector<unsigned long> ids = readIdChoices(options.processIds[0]);
            check(call["pid"].is_number() &&
                  std::find(ids.begin(), ids.end(), call["pid"].get<unsigned long>()) != ids.end());
        }
        if (!options.calls.empty()) {
            std::string problem;
            // The call's name is compared with the form readExportName gives, not with the text as
            // typed, which may differ in case.
            check(call["call"] == readExportName(options.calls[0], problem).value_or(""));
        }
        // A call counts as failed through a nonzero return code or through errors logged within
        // it, so one with no code at all may still be listed.
        if (options.errors)
            check((call["code"].is_number() && call["code"] != 0) || !call["errors"].empty());
        // A call whose duration is unknown must be filtered out, even when the threshold is 0.
        if (!options.slow.empty())
            check(call["durationMs"].is_number() && call["durationMs"].get<long long>() >= std::stoll(options.slow));
        if (since || until) {
            // A call without a start time can't be shown to lie in the span, so it must not be
            // listed once either bound is set.
            check(call["start"].is_string());
            const std::string start = call["start"];
            // These compare text, not numbers, and depend on the ISO form sorting in time order.
            // Both bounds are inclusive.
            check(!since || start >= isoTraceTime(*since));
            check(!until || start <= isoTraceTime(*until));
        }
    }
    return 0;
}
