// How log4crc.xml's numbers and its indentation unit are read.
#include "support/log4crc_values.h"

#include <stddef.h>

int32_t configDecimal(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= INT32_MAX)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void indentationUnit(const char *written, char *unit)
{
    size_t out = 0;
    for (size_t in = 0; written[in]; ++in) {
        if (written[in] == '\\' && written[in + 1] == 't') {
            unit[out++] = '\t';
            ++in;
        } else {
            unit[out++] = written[in];
        }
    }
    unit[out] = '\0';
}
