// Nearest names by edit distance.
#include "tools/nearest.h"

#include <algorithm>

#include "base/ascii.h"
#include "tools/messages.h"
#include "tools/text.h"

// Builds the distance row by row, keeping three rows; nearestName reaches it through NearNames,
// whose limit falls with the best match so far, so that poor candidates end early.
size_t editDistance(std::string_view a, std::string_view b, size_t limit)
{
    // Inserts and deletes alone change the length, so the gap is a lower bound on the distance.
    // The larger is reduced by the smaller because size_t would wrap.
    const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > limit)
        return limit + 1;
    // Three rows of the optimal-string-alignment table; names are short, so
    // on the stack when they fit.
    constexpr size_t kStackRow = 64;
    size_t stack[3][kStackRow + 1];
    std::vector<size_t> heap;
    size_t *before = stack[0], *previous = stack[1], *current = stack[2];
    // One block holds the three rows, b.size() + 1 cells apart, with cell 0 standing for the empty
    // prefix of `b`.
    if (b.size() > kStackRow) {
        heap.resize(3 * (b.size() + 1));
        before = heap.data();
        previous = before + b.size() + 1;
        current = previous + b.size() + 1;
    }
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        size_t rowLeast = current[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = asciiLower(a[i - 1]) == asciiLower(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            // A swap of neighbours: "form" to "from" costs 1 here instead of 2 replacements. The
            // test i > 1 also keeps `before` unread until it holds a row.
            if (i > 1 && j > 1 && asciiLower(a[i - 1]) == asciiLower(b[j - 2]) &&
                asciiLower(a[i - 2]) == asciiLower(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
            rowLeast = std::min(rowLeast, current[j]);
        }
        // Every later row is at least the least of two rows before.
        if (rowLeast > limit && std::min_element(previous, previous + b.size() + 1)[0] > limit)
            return limit + 1;
        // The two swaps rotate the rows: `previous` ends as the row just filled, and `current`
        // gets the oldest one to overwrite.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return std::min(previous[b.size()], limit + 1);
}

bool isSlip(std::string_view name, std::string_view candidate, size_t distance)
{
    // One edit needs a longer name of at least 3 letters, two edits at least 5: 2 * 2 < 5, but not
    // < 4.
    return distance > 0 && distance <= 2 && distance * 2 < std::max(name.size(), candidate.size());
}

std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string> &known)
{
    // Without a shape the names share one bucket, and the value is a dummy. The match points into
    // this local index, so it is copied out before the return.
    NearNames<bool> names;
    for (const std::string &candidate : known)
        names.add(candidate, true);
    const auto found = names.nearest(name);
    return found ? std::optional<std::string>(*found->name) : std::nullopt;
}

std::string didYouMean(const std::optional<std::string> &nearest)
{
    return nearest ? fillPlaceholders(windows1252(tr(" (did you mean {1}?)")), {*nearest}) : std::string();
}

std::string didYouMean(std::string_view name, const std::vector<std::string> &known)
{
    return didYouMean(nearestName(name, known));
}
