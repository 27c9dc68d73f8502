// The priority and size conversions on arbitrary numbers and texts, checked
// against their rules: a priority name is the table entry of the number's
// hundreds (clamped to UNKNOWN), a name gives a multiple of 100 from 0 to
// 1000, and a size is the decimal number times its suffix, 0 for none and at
// most the largest 32-bit value.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "logging/inc/loader.h"
#include "logging/inc/priority.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

const char *const kNames[] = {"FATAL", "ALERT", "CRIT",  "ERROR",  "WARN",   "NOTICE",
                              "INFO",  "DEBUG", "TRACE", "NOTSET", "UNKNOWN"};

int64_t expectedSize(const std::string &text)
{
    long long number = strtoll(text.c_str(), nullptr, 10);
    if (number > INT32_MAX)
        number = INT32_MAX;
    if (number <= 0)
        return 0;
    size_t n = text.size();
    if (n > 0 && text[n - 1] == 'B') {
        char unit = n > 1 ? text[n - 2] : '\0';
        int shift = unit == 'G' ? 30 : unit == 'K' ? 10 : unit == 'M' ? 20 : 0;
        number <<= shift;
    }
    return number > INT32_MAX ? INT32_MAX : number;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    int priority = static_cast<int>(static_cast<uint32_t>(input.integer(4)));
    std::string text = input.text();

    const char *name = log4c_priority_to_string(priority);
    unsigned index = static_cast<unsigned>(priority / 100);
    check(name && strcmp(name, kNames[index > 10 ? 10 : index]) == 0);
    check(log4c_priority_from_string(name) == static_cast<int>(index > 10 ? 10 : index) * 100);

    int parsed = log4c_priority_from_string(text.c_str());
    check(parsed >= 0 && parsed <= 1000 && parsed % 100 == 0);
    int expectedPriority = 600;
    for (int i = 0; i < 11; ++i)
        if (strncasecmp(text.c_str(), kNames[i], strlen(kNames[i])) == 0) {
            expectedPriority = i * 100;
            break;
        }
    check(parsed == expectedPriority);

    check(log4c_parse_size(text.c_str()) == expectedSize(text));
    check(log4c_priority_from_string(nullptr) == 600 && log4c_parse_size(nullptr) == 0);
    return 0;
}
