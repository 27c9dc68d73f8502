// "Did you mean": the known name nearest to a misspelt one.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Edits (insert, delete, replace, swap of two neighbours) from `a` to `b`,
// ASCII letter case aside.
size_t editDistance(std::string_view a, std::string_view b);

// The name of `known` nearest to `name`, when it is close enough to be a
// slip of the keyboard (at most two edits, and fewer than half the letters).
std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string> &known);

// " (did you mean X?)" or nothing.
std::string didYouMean(std::string_view name, const std::vector<std::string> &known);
