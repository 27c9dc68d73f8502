// Fixes proved before they are offered: each finding's fix is applied to a
// copy of the file and the copy linted again, by the same reading (the
// library's own walk); a fix is kept only when the finding it mends is gone
// and no new finding appears, bar the fault the file then stops at, which
// must be one it already had.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/edits.h"
#include "tools/findings.h"

// A lint of some bytes, without proofs: its findings, and the faults it saw
// past the one the file stops at, as (section, key); a key "" stands for any
// fault of that section and of the sections under it (named after it, past a
// '.').
struct Linted {
    Findings findings;
    std::vector<std::pair<std::string, std::string>> laterFaults;
};
using Relint = std::function<Linted(const std::string &bytes)>;

// Proves the fixes of `linted`'s findings over `bytes`, keeping in each
// finding the first that holds (`proved`, `next`) and writing its words into
// the message; a finding whose fixes all fail keeps only what is wrong.
void proveFixes(const std::string &bytes, Linted &linted, const Relint &relint);

// The proved fixes of `findings` applied together, proved together once
// more: the edited bytes and the findings mended, or none when nothing is
// proved. A fix that fails together with the others is left out.
struct AppliedFixes {
    EditedBytes edited;
    std::vector<const Finding *> mended;
};
std::optional<AppliedFixes> applyProvedFixes(const std::string &bytes, const Linted &linted, const Relint &relint);
