// Every kind of finding the lints report, with what it means: the rules of
// the tool as code-scanning services list them.
#pragma once

#include <span>
#include <string_view>

struct FindingKind {
    const char *kind;    // the finding's `kind`, as --json gives it
    const char *title;   // a short description, one line (in English: tr() gives it translated)
    const char *help;    // what it means and what to do, a few sentences (the same)
    bool error;          // reported as an error (else a warning)
};

// The kinds, brelo.ini's first, then log4crc.xml's, then those of any file.
std::span<const FindingKind> findingKinds();
// The entry of `kind`, or null for a kind the table does not know.
const FindingKind *findingKind(std::string_view kind);
