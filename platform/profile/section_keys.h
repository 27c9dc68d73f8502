// The walk of one section's key lines, for the units of the profile rules
// only: the kept copy's look-ups and the tool's whole parse read a section so.
#pragma once

#include <stdint.h>

#include "platform/profile/text.h"

// Calls `visit(key, line, lineStart)` for each key line of the section whose keys begin
// at `keysBegin` in `file`, in file order, until it returns false, and
// `visitIgnored(line)` for each line ignored there; `line` is the number of
// the line at `keysBegin` and becomes that of the line returned: where the
// next section's line starts (the text's size after the last).
template <typename VisitKey, typename VisitIgnored>
uint32_t profile_for_each_key(const ProfileText &file, uint32_t keysBegin, uint32_t &line, VisitKey &&visit,
                              VisitIgnored &&visitIgnored)
{
    const size_t size = file.text().size();
    bool any = false, previousEmpty = false;
    for (uint32_t offset = keysBegin; offset < size; ++line) {
        ProfileKeyLine key;
        uint32_t next;
        switch (file.lineAt(offset, key, next)) {
        case ProfileLineKind::section:
            return offset;
        case ProfileLineKind::ignored:
            visitIgnored(line);
            break;
        case ProfileLineKind::key:
            // An empty name right after another is forgotten.
            key.dropped = key.nameLength == 0 && any && previousEmpty;
            key.mayAnswer = key.mayAnswer && !key.dropped;
            any = true;
            previousEmpty = key.nameLength == 0;
            if (!visit(key, line, offset))
                return offset;
            break;
        case ProfileLineKind::blank:
            break;
        }
        offset = next;
    }
    return static_cast<uint32_t>(size);
}
