// The lint's report passes over what the walk noted (tools/lint_profile_reader.h):
// the refusal, what nothing reads, the resources the modules receive, and the
// file's lines as the rules read them. Each finding carries the fixes that
// would mend it, proved afterwards (tools/advice.h).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lint_profile_reader.h"

// A line that would be the header of the section `name` but for a slip of
// its own (a bracket missing, a comment holding ']' after it, a NUL byte),
// and the edit that makes it one.
struct BrokenHeader {
    int line;
    std::string name;
    Fix fix;
    std::string what; // what is wrong with the line
};

struct ProfileReport {
    const ProfileFile &file;
    const WalkNotes &notes;
    FindingSink &sink;
    // Sections and keys that a refusal names as its near miss, and lines that
    // another finding explains: said nothing else of.
    std::set<const void *> nearMisses;
    std::set<int> explainedLines;
    std::set<int> headerLines; // of the broken headers
    std::vector<BrokenHeader> brokenHeaders;
    std::vector<uint32_t> lineStarts; // where each line of the text starts (index 0: line 1)

    ProfileReport(const ProfileFile &inFile, const WalkNotes &inNotes, FindingSink &inSink);
    // The text of line `line` (1-based), without its line end.
    std::string_view lineText(int line) const;
    // The edits that remove a section: its line and every key line in it.
    Fix removal(const ProfileSection &section, std::string words) const;
    // The edit that sets the value of `key` to `value`.
    Edit setting(const ProfileKey &key, const std::string &value) const { return valueEdit(file, key, value); }
};

void reportMisreadings(ProfileReport &report); // first: it finds the broken headers, said by reportLayout
void reportRefusal(ProfileReport &report);
void reportUnread(ProfileReport &report);
void reportResources(ProfileReport &report);
void reportLayout(ProfileReport &report);

// Whether `name` is one the walk forms ("Canal3.PAD2.LAD1") under a section
// the file lacks: it is read once that one is there.
bool waitsForItsParent(const ProfileFile &file, std::string_view name);
// How many sections `prefix`1, `prefix`2... the file has in a row, at most `highest`.
int32_t sectionsInARow(const ProfileFile &file, const std::string &prefix, int32_t highest);

// The shape of a section name for near misses: its numbers ("1.1.2" of
// "Canal1.PAD1.LD2"); a slip of the letters keeps them.
std::string sectionShape(std::string_view name);
