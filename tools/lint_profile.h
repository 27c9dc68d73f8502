// The lint of brelo.ini: the loader's reading replayed over the file through
// the profile rules the library reads it with, each finding with its line.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "config/tuxanw64.h"
#include "tools/findings.h"

// A record the modules receive, and where the loader's walk made it: the
// ordinals of its channel, PAD and LAD sections, and of its alias key (0 for
// the resource's own record).
struct RecordOrigin {
    int32_t channel;
    int32_t pad;
    int32_t lad;
    int32_t alias;
    ResourceRecord record;
};

struct ProfileReading {
    Findings findings;
    // The counted records in the library's order; empty when the file is refused.
    std::vector<RecordOrigin> records;
    // The faults past the one the loader stops at, as (section, key).
    std::vector<std::pair<std::string, std::string>> laterFaults;
};

// Whether each finding's fixes are proved (applied to a copy, which the walk
// reads again) and the one that holds written into its message, or left
// unproved in `fixes` with the message saying only what is wrong.
enum class FixProofs { made, left };

// Lints the bytes of a brelo.ini, reported under the name `shown`: keys and
// sections no module reads, counts that reach missing sections, repeats,
// lines without '=', keys before the first section, values holding comment
// text, integers that are not numbers, values cut by the loader's buffers,
// records dropped past the tables' caps, UTF-8 text without a byte-order
// mark, a name standing for two resources; and the refusal the loader would
// return, as an error naming its code, section, key, value and line (the
// line of its near miss when a section or key nothing reads is close to the
// one missing). After a refusal the lint reads on, as the loader would with
// the refusal mended, so that every other finding is reported too. A
// message ends with what to do only where an edit is proved to mend it.
Findings lintProfile(const std::string &bytes, const std::string &shown, FixProofs proofs = FixProofs::made);
// The same, with the records the walk made.
ProfileReading readProfile(const std::string &bytes, const std::string &shown, FixProofs proofs = FixProofs::made);
