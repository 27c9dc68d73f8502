// Edits by line, in the file's own encoding, and their unified diff.
#include "tools/edits.h"

#include <algorithm>

#include "platform/profile/encoding.h"
#include "tools/messages.h"
#include "tools/text.h"

namespace {

// The file's encoding as the profile rules read it: the byte-order mark's
// length and the size of a code unit.
struct Layout {
    ProfileEncoding encoding;
    size_t mark;
    // Lines are scanned and text is matched in steps of this many bytes, so that half of a UTF-16
    // unit is never taken for a letter or a line end.
    size_t unit;
};

// Plain bytes leave the switch for a mark of 0 and a unit of 1, so their first line starts at byte
// 0.
Layout layoutOf(std::string_view bytes)
{
    const ProfileEncoding encoding = profile_encoding(bytes);
    switch (encoding) {
    case ProfileEncoding::utf8:
        return {encoding, 3, 1};
    case ProfileEncoding::utf16Little:
    case ProfileEncoding::utf16Big:
        return {encoding, 2, 2};
    case ProfileEncoding::bytes:
        break;
    }
    return {encoding, 0, 1};
}

// With two-byte units, at + 1 must lie inside `bytes`; linesOf sees to it by stopping at `last`.
// The bytes 0A 00 read as little-endian and 00 0A read as big-endian both give 0x000A.
unsigned unitAt(std::string_view bytes, size_t at, const Layout &layout)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (layout.unit == 1)
        return byte(at);
    return layout.encoding == ProfileEncoding::utf16Little ? byte(at) | byte(at + 1) << 8
                                                           : byte(at) << 8 | byte(at + 1);
}

// Windows-1252 text in the file's encoding.
std::string encoded(std::string_view text, const Layout &layout)
{
    if (layout.encoding == ProfileEncoding::bytes)
        return std::string(text);
    const std::string utf8 = toUtf8(text);
    if (layout.encoding == ProfileEncoding::utf8)
        return utf8;
    std::string out;
    const auto put = [&](unsigned unit) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        if (layout.encoding == ProfileEncoding::utf16Little) {
            out += low;
            out += high;
        } else {
            out += high;
            out += low;
        }
    };
    // Each turn decodes one UTF-8 character and puts it as UTF-16. The euro sign, byte 0x80 in
    // Windows-1252, is E2 82 AC in UTF-8: 2, then 2 << 6 | 2 = 0x82, then 0x82 << 6 | 0x2C =
    // 0x20AC, put as AC 20 in little-endian.
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        // A point past 0xFFFF needs two units, each carrying ten bits of what is left after taking
        // 0x10000 off.
        if (point >= 0x10000) {
            point -= 0x10000;
            put(0xD800 + (point >> 10));
            put(0xDC00 + (point & 0x3FF));
        } else {
            put(point);
        }
    }
    return out;
}

struct Line {
    size_t begin, contentEnd, end; // content [begin, contentEnd), its line end up to `end`
};

// Splits what follows the mark into lines that touch one another, so that joining them all gives
// the file back. "a\r\nb" gives {0, 1, 3} and {3, 4, 4}; a file that is empty or only a mark gives
// none.
std::vector<Line> linesOf(std::string_view bytes, const Layout &layout)
{
    std::vector<Line> lines;
    size_t begin = std::min(layout.mark, bytes.size());
    // A stray odd byte at the end of UTF-16 text is no unit and must not be read as one: with 7
    // bytes and a mark of 2, `last` is 6. The byte still belongs to the last line.
    const size_t last = bytes.size() - (bytes.size() - begin) % layout.unit;
    size_t at = begin;
    while (at < last) {
        const unsigned unit = unitAt(bytes, at, layout);
        if (unit != '\r' && unit != '\n') {
            at += layout.unit;
            continue;
        }
        size_t end = at + layout.unit;
        // CR LF is one line end; taken apart, it would add an empty line and shift every later
        // line number.
        if (unit == '\r' && end < last && unitAt(bytes, end, layout) == '\n')
            end += layout.unit;
        lines.push_back({begin, at, end});
        begin = at = end;
    }
    if (begin < bytes.size())
        lines.push_back({begin, bytes.size(), bytes.size()});
    return lines;
}

// Where `needle` starts in `haystack` at a unit boundary, or npos.
size_t findUnits(std::string_view haystack, std::string_view needle, size_t unit)
{
    // A match off a unit boundary is passed over: in little-endian "AB", 41 00 42 00, the unit
    // 0x4200 is found at byte 1 but is not there as a letter. `haystack` must itself start on a
    // boundary, as a line's content does.
    for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        if (at % unit == 0)
            return at;
    return std::string_view::npos;
}

} // namespace

// Works in two passes: the edits are first gathered in `edited` under the original line numbers,
// then the file is written once from top to bottom. An insertion or removal therefore never
// renumbers the lines later edits name, and one bad edit gives up the whole result.
std::optional<EditedBytes> applyEdits(std::string_view bytes, const std::vector<Edit> &edits)
{
    const Layout layout = layoutOf(bytes);
    const std::vector<Line> lines = linesOf(bytes, layout);
    // Each line's new content, end, and the lines put after it; index 0 is
    // the place before the first line.
    struct Edited {
        bool touched = false;
        bool removed = false;
        std::string content;
        std::string end;
        std::vector<std::string> after;
    };
    std::vector<Edited> edited(lines.size() + 1);
    // Inserted lines end as the file's lines do.
    std::string eol;
    // The first line end found sets the style, even where the file mixes them; a file with none
    // gets CR LF in its own encoding.
    for (const Line &line : lines) {
        if (line.end > line.contentEnd) {
            eol = std::string(bytes.substr(line.contentEnd, line.end - line.contentEnd));
            break;
        }
    }
    if (eol.empty())
        eol = encoded("\r\n", layout);
    // Copies the line's bytes on the first edit only, so that a second edit of the same line works
    // on what the first one left.
    const auto touch = [&](size_t number) -> Edited & {
        Edited &entry = edited[number];
        if (!entry.touched && number > 0) {
            const Line &line = lines[number - 1];
            entry.content = std::string(bytes.substr(line.begin, line.contentEnd - line.begin));
            entry.end = std::string(bytes.substr(line.contentEnd, line.end - line.contentEnd));
        }
        entry.touched = true;
        return entry;
    };
    for (const Edit &edit : edits) {
        if (edit.line < 0 || static_cast<size_t>(edit.line) > lines.size() ||
            (edit.line == 0 && edit.kind != Edit::Kind::insertAfter))
            return std::nullopt;
        Edited &entry = touch(static_cast<size_t>(edit.line));
        switch (edit.kind) {
        case Edit::Kind::replace: {
            const std::string from = encoded(edit.from, layout);
            const size_t at = findUnits(entry.content, from, layout.unit);
            // An empty `from` would match at 0 and turn the replacement into an insertion. A line
            // already removed has no text to replace, though lines put after it are still written.
            if (from.empty() || at == std::string::npos || entry.removed)
                return std::nullopt;
            entry.content.replace(at, from.size(), encoded(edit.to, layout));
            break;
        }
        case Edit::Kind::insertAfter:
            entry.after.push_back(encoded(edit.to, layout));
            break;
        case Edit::Kind::remove:
            entry.removed = true;
            break;
        case Edit::Kind::join:
            // The last line has no next line to take up.
            if (static_cast<size_t>(edit.line) == lines.size())
                return std::nullopt;
            // Without its end, the line runs straight into the content of the next one.
            entry.end.clear();
            break;
        }
    }

    EditedBytes result;
    result.bytes.reserve(bytes.size() + 64);
    // Writes the byte-order mark, or the whole file when it has no lines.
    result.bytes.append(bytes.substr(0, lines.empty() ? bytes.size() : lines[0].begin));
    // Notes a stretch just written. Edited lines that touch in the original extend the last change
    // instead of starting another, so the changes stay in order and apart.
    const auto changed = [&](size_t oldBegin, size_t oldEnd, size_t newBegin) {
        if (!result.changes.empty() && result.changes.back().oldEnd == oldBegin) {
            result.changes.back().oldEnd = oldEnd;
            result.changes.back().newEnd = result.bytes.size();
        } else {
            result.changes.push_back({oldBegin, oldEnd, newBegin, result.bytes.size()});
        }
    };
    for (size_t number = 0; number <= lines.size(); ++number) {
        const Edited &entry = edited[number];
        // For the place before the first line, only the mark has been written so far, so the
        // output's size is also the position in the original.
        const size_t oldBegin = number == 0 ? result.bytes.size() : lines[number - 1].begin;
        const size_t oldEnd = number == 0 ? oldBegin : lines[number - 1].end;
        if (!entry.touched) {
            result.bytes.append(bytes.substr(oldBegin, oldEnd - oldBegin));
            continue;
        }
        const size_t newBegin = result.bytes.size();
        bool needEnd = false; // what was put last has no line end yet
        if (number > 0 && !entry.removed) {
            result.bytes += entry.content;
            result.bytes += entry.end;
            needEnd = entry.end.empty();
        }
        // A line end goes before an inserted line only if the text above lacks one. Putting "c"
        // after the last line of "a\nb" gives "a\nb\nc", while putting "x" after its first line
        // gives "a\nx\nb".
        for (const std::string &line : entry.after) {
            if (needEnd)
                result.bytes += eol;
            result.bytes += line;
            needEnd = true;
        }
        // The last line of a file without a final line end keeps none.
        const bool hadEnd = number == 0 || lines[number - 1].end > lines[number - 1].contentEnd;
        if (!entry.after.empty() && hadEnd)
            result.bytes += eol;
        changed(oldBegin, oldEnd, newBegin);
    }
    return result;
}

namespace {

// Where the line (split at LF) that holds `at` begins; where the line that
// begins at `at` ends (after its LF).
size_t lineBegin(std::string_view text, size_t at)
{
    // Searches from at - 1, so that a position just after an LF counts as the start of its own
    // line and not as part of the line before.
    const size_t newline = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

size_t lineEnd(std::string_view text, size_t at)
{
    const size_t newline = text.find('\n', at);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

// The lines of [begin, end), each with the marker before it.
void putLines(std::string &out, std::string_view text, size_t begin, size_t end, char marker)
{
    while (begin < end) {
        const size_t next = lineEnd(text, begin);
        out += marker;
        out.append(text.substr(begin, next - begin));
        // Only the text's last line can lack its LF. The marker's own leading LF ends that line in
        // the diff.
        if (text[next - 1] != '\n')
            out += verbatim("\n\\ No newline at end of file\n"); // patch's own marker
        begin = next;
    }
}

// The starts of the lines of [begin, end), and `end`.
std::vector<size_t> lineStarts(std::string_view text, size_t begin, size_t end)
{
    std::vector<size_t> starts;
    for (; begin < end; begin = lineEnd(text, begin))
        starts.push_back(begin);
    // The closing `end` lets line i be cut as [starts[i], starts[i + 1]) for the last line too; an
    // empty range gives one entry and so no lines.
    starts.push_back(end);
    return starts;
}

// A hunk's lines: those the same on both sides (their longest common run,
// the hunks being small) as context, the rest removed then added.
void putHunkLines(std::string &out, std::string_view before, size_t oldBegin, size_t oldEnd, std::string_view after,
                  size_t newBegin, size_t newEnd)
{
    const std::vector<size_t> o = lineStarts(before, oldBegin, oldEnd), n = lineStarts(after, newBegin, newEnd);
    const size_t rows = o.size() - 1, columns = n.size() - 1;
    const auto oldLine = [&](size_t i) { return before.substr(o[i], o[i + 1] - o[i]); };
    const auto newLine = [&](size_t j) { return after.substr(n[j], n[j + 1] - n[j]); };
    // The table grows with the product of both line counts, so beyond 1024 by 1024 lines all are
    // shown as removed, then added. The hunk header still holds, as its counts come from the
    // ranges.
    if (rows * columns > (1u << 20)) {
        putLines(out, before, oldBegin, oldEnd, '-');
        putLines(out, after, newBegin, newEnd, '+');
        return;
    }
    // common[i][j]: the longest common run of the lines from i and from j.
    std::vector<uint32_t> common((rows + 1) * (columns + 1), 0);
    const auto at = [&](size_t i, size_t j) -> uint32_t & { return common[i * (columns + 1) + j]; };
    // Filled from the end, since each cell needs those below and to its right; the extra row and
    // column stay 0. The equal lines counted need only be in order, not next to each other.
    for (size_t i = rows; i-- > 0;)
        for (size_t j = columns; j-- > 0;)
            at(i, j) = oldLine(i) == newLine(j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    size_t i = 0, j = 0;
    while (i < rows || j < columns) {
        if (i < rows && j < columns && oldLine(i) == newLine(j)) {
            putLines(out, before, o[i], o[i + 1], ' ');
            ++i;
            ++j;
        } else if (i < rows && (j == columns || at(i + 1, j) >= at(i, j + 1))) {
            putLines(out, before, o[i], o[i + 1], '-');
            ++i;
        } else {
            putLines(out, after, n[j], n[j + 1], '+');
            ++j;
        }
    }
}

size_t countLines(std::string_view text, size_t begin, size_t end)
{
    size_t count = 0;
    for (; begin < end; begin = lineEnd(text, begin))
        ++count;
    return count;
}

} // namespace

std::string unifiedDiff(const std::string &path, std::string_view before, const EditedBytes &edited)
{
    const std::string_view after = edited.bytes;
    // Each change grown to whole lines, then by three lines of context; those
    // that then meet are one hunk.
    struct Hunk {
        size_t oldBegin, oldEnd, newBegin, newEnd;
    };
    std::vector<Hunk> hunks;
    for (const EditedBytes::Change &change : edited.changes) {
        Hunk hunk{change.oldBegin, change.oldEnd, change.newBegin, change.newEnd};
        const size_t begin = lineBegin(before, hunk.oldBegin);
        // The bytes just before a change are the same on both sides, so both starts move back by
        // the same distance.
        hunk.newBegin -= hunk.oldBegin - begin;
        hunk.oldBegin = begin;
        // After the change the bytes are the same on both sides: grown to a
        // line end in the original, it ends at one in the edited file too.
        const bool oldAtStart = hunk.oldEnd == 0 || before[hunk.oldEnd - 1] == '\n';
        const bool newAtStart = hunk.newEnd == 0 || after[hunk.newEnd - 1] == '\n';
        // Joining "a\nb\n" into "ab\n" changes old [0, 2) to new [0, 1): the old side ends a line,
        // the new one does not. Both grow by the 2 bytes of "b\n". UTF-16 little-endian needs this
        // as well, as a 00 follows each LF byte.
        if (!oldAtStart || !newAtStart) {
            const size_t end = lineEnd(before, hunk.oldEnd);
            hunk.newEnd += end - hunk.oldEnd;
            hunk.oldEnd = end;
        }
        // Lines an edit left as they were are no part of the change.
        while (hunk.oldBegin < hunk.oldEnd && hunk.newBegin < hunk.newEnd) {
            // An insertion after "b" is recorded as "b\n" becoming "b\nc\n"; skipping the equal
            // "b\n" leaves an empty old side and "c\n" as new.
            const size_t oe = lineEnd(before, hunk.oldBegin), ne = lineEnd(after, hunk.newBegin);
            if (before.substr(hunk.oldBegin, oe - hunk.oldBegin) != after.substr(hunk.newBegin, ne - hunk.newBegin))
                break;
            hunk.oldBegin = oe;
            hunk.newBegin = ne;
        }
        while (hunk.oldEnd > hunk.oldBegin && hunk.newEnd > hunk.newBegin) {
            const size_t ob = lineBegin(before, hunk.oldEnd - 1), nb = lineBegin(after, hunk.newEnd - 1);
            if (ob < hunk.oldBegin || nb < hunk.newBegin ||
                before.substr(ob, hunk.oldEnd - ob) != after.substr(nb, hunk.newEnd - nb))
                break;
            hunk.oldEnd = ob;
            hunk.newEnd = nb;
        }
        // Nothing is left when an edit put back the same text, such as a replacement by itself.
        if (hunk.oldBegin == hunk.oldEnd && hunk.newBegin == hunk.newEnd)
            continue;
        for (int context = 0; context < 3 && hunk.oldBegin > 0; ++context) {
            const size_t begin2 = lineBegin(before, hunk.oldBegin - 1);
            // Reaching back over an earlier change makes this start wrong for the edited file, but
            // the two hunks are then merged and the earlier one's start is kept.
            hunk.newBegin -= hunk.oldBegin - begin2;
            hunk.oldBegin = begin2;
        }
        for (int context = 0; context < 3 && hunk.oldEnd < before.size(); ++context) {
            const size_t end = lineEnd(before, hunk.oldEnd);
            hunk.newEnd += end - hunk.oldEnd;
            hunk.oldEnd = end;
        }
        if (!hunks.empty() && hunk.oldBegin <= hunks.back().oldEnd) {
            hunks.back().oldEnd = hunk.oldEnd;
            hunks.back().newEnd = hunk.newEnd;
        } else {
            hunks.push_back(hunk);
        }
    }
    if (hunks.empty())
        return "";
    std::string out = "--- a/" + path + "\n+++ b/" + path + "\n";
    for (const Hunk &hunk : hunks) {
        const size_t oldStartLine = countLines(before, 0, hunk.oldBegin) + 1;
        const size_t newStartLine = countLines(after, 0, hunk.newBegin) + 1;
        const size_t oldCount = countLines(before, hunk.oldBegin, hunk.oldEnd);
        const size_t newCount = countLines(after, hunk.newBegin, hunk.newEnd);
        // A side with no lines names the line before it, as the format asks: filling an empty file
        // gives "-0,0".
        out += "@@ -" + std::to_string(oldCount ? oldStartLine : oldStartLine - 1) + "," + std::to_string(oldCount) +
               " +" + std::to_string(newCount ? newStartLine : newStartLine - 1) + "," + std::to_string(newCount) +
               " @@\n";
        putHunkLines(out, before, hunk.oldBegin, hunk.oldEnd, after, hunk.newBegin, hunk.newEnd);
    }
    return out;
}
