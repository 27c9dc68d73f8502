// Edits applied to a file's bytes, and the unified diff of what they change.
// A file is read as lines in its own encoding (bytes, UTF-8 or UTF-16 after
// its byte-order mark; a line ends at LF, CR LF or a lone CR, as the profile
// rules count them): every byte outside the lines edited is kept as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/findings.h"

// A file's bytes after edits, and the stretches that differ: [oldBegin,
// oldEnd) of the original became [newBegin, newEnd); outside them the bytes
// are the same, in order.
struct EditedBytes {
    struct Change {
        size_t oldBegin, oldEnd, newBegin, newEnd;
    };
    std::string bytes;
    std::vector<Change> changes;
};

// `bytes` with `edits` applied, each to the line it names (numbered as the
// file reads before any edit); none when an edit names no line or its text
// is not on it.
std::optional<EditedBytes> applyEdits(std::string_view bytes, const std::vector<Edit> &edits);

// The unified diff of `edited` against `before` (lines as patch and git
// split them, at LF), with three lines of context, under `a/PATH` and
// `b/PATH`; empty when nothing changed. `patch -p1` and `git apply` take it.
std::string unifiedDiff(const std::string &path, std::string_view before, const EditedBytes &edited);
