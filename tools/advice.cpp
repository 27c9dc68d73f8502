// Proofs of fixes by linting the fixed copy again.
#include "tools/advice.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// Findings are matched across the two lints by what they are about, not by
// line: edits move lines.
std::string identity(const Finding &finding)
{
    std::string id = finding.kind;
    id += '\x1F';
    id += finding.section;
    id += '\x1F';
    id += finding.key;
    return id;
}

// Proving every fix alone costs a lint each; past this many findings, the
// rest are proved together, halved where they fail.
constexpr size_t kProvedAlone = 40;
// The lints one proof of fixes together may cost.
constexpr int kTogetherBudget = 48;
// The bytes all the proofs of one file may lint: a large file gets fewer
// proofs alone and together (at least a few), so that its lint stays within
// a small multiple of one reading.
constexpr size_t kProofBytes = 16u << 20;

struct Budget {
    size_t alone;
    int together;
};

Budget budgetFor(size_t bytes)
{
    const size_t lints = std::max<size_t>(8, kProofBytes / std::max<size_t>(bytes, 1));
    return {std::min(kProvedAlone, lints / 2), static_cast<int>(std::min<size_t>(kTogetherBudget, lints / 2))};
}

struct Trial {
    bool holds = false;
    std::string next; // the fault the copy stops at, when it is a later one
};

// Whether the copy's lint `after` mends every finding of `mended` (each one
// fewer of its kind, section and key) and adds nothing, bar a refusal among
// the faults the original saw past its own.
Trial judge(const Linted &before, const Linted &after, const std::vector<const Finding *> &mended)
{
    std::map<std::string, int> allowed;
    for (const Finding &finding : before.findings)
        ++allowed[identity(finding)];
    for (const Finding *finding : mended)
        --allowed[identity(*finding)];
    const std::set<std::pair<std::string, std::string>> later(before.laterFaults.begin(), before.laterFaults.end());
    const auto wasLater = [&](const std::string &section, const std::string &key) {
        if (later.count({section, key}))
            return true;
        // A missing section stands for its own faults and those of the
        // sections under it ("Canal2.PAD1" for "Canal2.PAD1.LAD3").
        for (size_t end = section.size(); end != std::string::npos; end = section.rfind('.', end - 1)) {
            if (later.count({section.substr(0, end), ""}))
                return true;
            if (end == 0)
                break;
        }
        return false;
    };
    // A fault the copy hides behind its first refusal is new all the same.
    for (const auto &[section, key] : after.laterFaults)
        if (!wasLater(section, key))
            return {};
    Trial trial;
    std::map<std::string, int> seen;
    for (const Finding &finding : after.findings) {
        const std::string id = identity(finding);
        if (++seen[id] <= allowed[id])
            continue;
        if (finding.severity == Severity::error && trial.next.empty() && wasLater(finding.section, finding.key)) {
            trial.next = (finding.line > 0 ? "line " + std::to_string(finding.line) + ": " : std::string()) +
                         finding.message;
            continue;
        }
        return {};
    }
    trial.holds = true;
    return trial;
}

std::vector<Edit> editsOf(const std::vector<std::pair<const Finding *, const Fix *>> &fixes)
{
    std::vector<Edit> edits;
    for (const auto &[finding, fix] : fixes)
        edits.insert(edits.end(), fix->edits.begin(), fix->edits.end());
    return edits;
}

// Whether the fixes hold together; `edited` gets the copy.
Trial tryTogether(const std::string &bytes, const Linted &linted, const Relint &relint,
                  const std::vector<std::pair<const Finding *, const Fix *>> &fixes, EditedBytes *edited = nullptr)
{
    std::optional<EditedBytes> copy = applyEdits(bytes, editsOf(fixes));
    if (!copy)
        return {};
    std::vector<const Finding *> mended;
    for (const auto &[finding, fix] : fixes)
        mended.push_back(finding);
    Trial trial = judge(linted, relint(copy->bytes), mended);
    if (trial.holds && edited)
        *edited = std::move(*copy);
    return trial;
}

// The fixes among `fixes` that hold together: all, or the halves that do.
std::vector<std::pair<const Finding *, const Fix *>>
holdingTogether(const std::string &bytes, const Linted &linted, const Relint &relint,
                std::vector<std::pair<const Finding *, const Fix *>> fixes, int &budget)
{
    if (fixes.empty() || budget <= 0)
        return {};
    --budget;
    if (tryTogether(bytes, linted, relint, fixes).holds)
        return fixes;
    if (fixes.size() == 1)
        return {};
    const auto middle = fixes.begin() + static_cast<long>(fixes.size() / 2);
    auto first = holdingTogether(bytes, linted, relint, {fixes.begin(), middle}, budget);
    auto second = holdingTogether(bytes, linted, relint, {middle, fixes.end()}, budget);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Whether two fixes touch a line in common: they cannot be applied together.
bool overlap(const Fix &a, const std::set<int> &lines)
{
    for (const Edit &edit : a.edits)
        if (lines.count(edit.line))
            return true;
    return false;
}

void keep(Finding &finding, const Fix &fix, std::string next)
{
    const Fix kept = fix;
    finding.fixes = {kept};
    finding.proved = true;
    finding.next = std::move(next);
    finding.message = withWhatToDo(finding.message, kept.words);
    if (!finding.next.empty())
        finding.message += "; the file then stops at " + finding.next;
}

} // namespace

void proveFixes(const std::string &bytes, Linted &linted, const Relint &relint)
{
    std::vector<Finding *> pending;
    for (Finding &finding : linted.findings)
        if (!finding.fixes.empty())
            pending.push_back(&finding);
    const Budget budgets = budgetFor(bytes.size());
    size_t alone = 0;
    std::vector<std::pair<const Finding *, const Fix *>> together;
    for (Finding *finding : pending) {
        if (alone >= budgets.alone) {
            together.emplace_back(finding, &finding->fixes.front());
            continue;
        }
        ++alone;
        const std::vector<Fix> fixes = std::move(finding->fixes);
        finding->fixes.clear();
        for (const Fix &fix : fixes) {
            const Trial trial = tryTogether(bytes, linted, relint, {{finding, &fix}});
            if (trial.holds) {
                keep(*finding, fix, trial.next);
                break;
            }
        }
    }
    if (together.empty())
        return;
    // Fixes that share a line are tried apart: the first of them together.
    std::set<int> lines;
    std::vector<std::pair<const Finding *, const Fix *>> apart;
    std::vector<std::pair<const Finding *, const Fix *>> joint;
    for (const auto &entry : together) {
        if (overlap(*entry.second, lines)) {
            apart.push_back(entry);
            continue;
        }
        for (const Edit &edit : entry.second->edits)
            lines.insert(edit.line);
        joint.push_back(entry);
    }
    int budget = budgets.together;
    std::set<const Finding *> held;
    for (const auto &entry : holdingTogether(bytes, linted, relint, joint, budget))
        held.insert(entry.first);
    for (Finding *finding : pending) {
        if (finding->proved || held.count(finding) == 0) {
            if (!finding->proved)
                finding->fixes.clear();
            continue;
        }
        const Fix fix = finding->fixes.front();
        keep(*finding, fix, "");
    }
}

std::optional<AppliedFixes> applyProvedFixes(const std::string &bytes, const Linted &linted, const Relint &relint)
{
    std::set<int> lines;
    std::vector<std::pair<const Finding *, const Fix *>> fixes;
    for (const Finding &finding : linted.findings) {
        if (!finding.proved || finding.fixes.empty() || overlap(finding.fixes.front(), lines))
            continue;
        for (const Edit &edit : finding.fixes.front().edits)
            lines.insert(edit.line);
        fixes.emplace_back(&finding, &finding.fixes.front());
    }
    if (fixes.empty())
        return std::nullopt;
    int budget = budgetFor(bytes.size()).together;
    fixes = holdingTogether(bytes, linted, relint, fixes, budget);
    AppliedFixes applied;
    if (fixes.empty() || !tryTogether(bytes, linted, relint, fixes, &applied.edited).holds)
        return std::nullopt;
    for (const auto &entry : fixes)
        applied.mended.push_back(entry.first);
    return applied;
}
