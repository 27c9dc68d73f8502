// Priority names and numbers.
#include "logging/inc/priority.h"

#include <stddef.h>

#include "base/ascii.h"

namespace {

constexpr const char *kPriorityNames[] = {
    "FATAL", "ALERT", "CRIT", "ERROR", "WARN", "NOTICE", "INFO", "DEBUG", "TRACE", "NOTSET", "UNKNOWN",
};
constexpr unsigned kPriorityCount = sizeof kPriorityNames / sizeof kPriorityNames[0];
static_assert(kPriorityCount == 11, "FATAL to UNKNOWN");

// Whether `text` begins with `name`, letter case aside.
bool beginsWith(const char *text, const char *name)
{
    for (; *name; ++name, ++text)
        if (!*text || asciiLower(*text) != asciiLower(*name))
            return false;
    return true;
}

} // namespace

const char *log4c_priority_to_string(int priority)
{
    // Negative quotients wrap to large unsigned indexes and clamp to UNKNOWN.
    unsigned index = static_cast<unsigned>(priority / 100);
    if (index > kPriorityCount - 1)
        index = kPriorityCount - 1;
    return kPriorityNames[index];
}

int log4c_priority_from_string(const char *text)
{
    if (!text)
        return LOG4C_PRIORITY_INFO;
    for (unsigned index = 0; index < kPriorityCount; ++index)
        if (beginsWith(text, kPriorityNames[index]))
            return static_cast<int>(index) * 100;
    return LOG4C_PRIORITY_INFO;
}
