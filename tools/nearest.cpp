// Nearest names by edit distance.
#include "tools/nearest.h"

#include <algorithm>
#include <numeric>

#include "base/ascii.h"

size_t editDistance(std::string_view a, std::string_view b)
{
    // Three rows of the optimal-string-alignment table.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), size_t{0});
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = asciiLower(a[i - 1]) == asciiLower(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && asciiLower(a[i - 1]) == asciiLower(b[j - 2]) && asciiLower(a[i - 2]) == asciiLower(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string> &known)
{
    std::optional<std::string> best;
    size_t bestDistance = 3;
    for (const std::string &candidate : known) {
        const size_t distance = editDistance(name, candidate);
        if (distance < bestDistance && distance * 2 < std::max(name.size(), candidate.size())) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string didYouMean(std::string_view name, const std::vector<std::string> &known)
{
    const std::optional<std::string> nearest = nearestName(name, known);
    return nearest ? " (did you mean " + *nearest + "?)" : std::string();
}
