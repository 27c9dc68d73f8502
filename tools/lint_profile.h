// The lint of brelo.ini: the loader's reading replayed over the file through
// the profile rules the library reads it with, each finding with its line.
#pragma once

#include <string>

#include "tools/findings.h"

// Lints the bytes of a brelo.ini, reported under the name `shown`: keys and
// sections no module reads, counts that reach missing sections, repeats,
// lines without '=', keys before the first section, values holding comment
// text, integers that are not numbers, values cut by the loader's buffers,
// records dropped past the tables' caps, UTF-8 text without a byte-order
// mark, a name standing for two resources; and the refusal the loader would
// return, as an error naming its code, section, key, value and line.
Findings lintProfile(const std::string &bytes, const std::string &shown);
