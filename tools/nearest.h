// "Did you mean": the known name nearest to a misspelt one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Edits (insert, delete, replace, swap of two neighbours) from `a` to `b`,
// ASCII letter case aside; `limit` + 1 as soon as it is known to be more
// than `limit`.
size_t editDistance(std::string_view a, std::string_view b, size_t limit = static_cast<size_t>(-1));

// Whether `candidate` at `distance` from `name` is close enough to be a slip
// of the keyboard: one or two edits, fewer than half the letters, and not the
// name itself (ASCII case aside).
bool isSlip(std::string_view name, std::string_view candidate, size_t distance);

// Known names, each with a value, looked up by a misspelt one. Indexed by
// length (a slip changes it by two at most) and, when `shape` is given, by
// that of each name too (the walk's names are few at each place), so that a
// look-up compares a name with a few candidates only, each pair once, each
// distance bounded.
template <typename T> class NearNames {
public:
    // `shape`: the names it may be a slip of share it; none when the names
    // are few.
    using Shape = std::string (*)(std::string_view);
    explicit NearNames(Shape shape = nullptr) : shape_(shape) {}

    void add(std::string_view name, T value)
    {
        entries_.push_back({std::string(name), std::move(value)});
        byShape_[shapeOf(name)].push_back(entries_.size() - 1);
    }
    bool empty() const { return entries_.empty(); }

    // The nearest slip's name and value (the first added among equals), or null.
    struct Found {
        const std::string *name;
        const T *value;
    };
    std::optional<Found> nearest(std::string_view name) const
    {
        const auto bucket = byShape_.find(shapeOf(name));
        if (bucket == byShape_.end())
            return std::nullopt;
        const size_t *best = nullptr;
        size_t bestDistance = 3;
        for (const size_t &index : bucket->second) {
            const std::string &candidate = entries_[index].name;
            const size_t gap = candidate.size() > name.size() ? candidate.size() - name.size()
                                                              : name.size() - candidate.size();
            if (gap >= bestDistance)
                continue;
            const size_t distance = editDistance(name, candidate, bestDistance - 1);
            if (distance < bestDistance && isSlip(name, candidate, distance)) {
                best = &index;
                bestDistance = distance;
            }
        }
        if (!best)
            return std::nullopt;
        return Found{&entries_[*best].name, &entries_[*best].value};
    }

private:
    struct Entry {
        std::string name;
        T value;
    };
    std::string shapeOf(std::string_view name) const { return shape_ ? shape_(name) : std::string(); }

    Shape shape_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::vector<size_t>> byShape_;
};

// The name of `known` nearest to `name`, when it is a slip of it.
std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string> &known);

// " (did you mean X?)" for a name found, or nothing.
std::string didYouMean(const std::optional<std::string> &nearest);
std::string didYouMean(std::string_view name, const std::vector<std::string> &known);
