// The time bounds of `tuxan log --since/--until` against a model of their
// grammar built on std::chrono's calendar: every text, made from fuzzed parts
// in each form (trace dates, ISO 8601 dates, times of day with fractions and
// offsets, ages, words) or taken as raw bytes, is read by the tool exactly
// when the model reads it, and to the same millisecond. The local zone is UTC
// here, so that an instant with an offset is the model's own sum.
#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tools/log/filter.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

constexpr long long kDayMs = 86'400'000;

long long floorDay(long long ms)
{
    const long long rest = ms % kDayMs;
    return ms - (rest < 0 ? rest + kDayMs : rest);
}

// The grammar in regular expressions, the values by std::chrono.
std::optional<long long> model(const std::string &text, long long now, long long firstDay)
{
    using namespace std::chrono;
    static const std::regex age(R"re(([0-9]{1,9})([smhd]))re");
    static const std::regex dated(R"re((?:([0-9]{2})/([0-9]{2})/([0-9]{4})|([0-9]{4})-([0-9]{2})-([0-9]{2}))(?:([ T])(.*))?)re");
    static const std::regex clock(R"re(([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,9}))?)?(.*))re");
    static const std::regex offset(R"re([Zz]|([+-])([0-9]{2})(?::?([0-9]{2}))?)re");
    std::smatch m;
    if (std::regex_match(text, m, age)) {
        const long long unit = m[2] == "s" ? 1000 : m[2] == "m" ? 60'000 : m[2] == "h" ? 3'600'000 : kDayMs;
        return now - std::stoll(m[1]) * unit;
    }
    if (text == "now")
        return now;
    if (text == "today")
        return floorDay(now);
    if (text == "yesterday")
        return floorDay(now) - kDayMs;
    long long day = firstDay;
    std::string rest = text;
    bool hasDate = false;
    if (std::regex_match(text, m, dated)) {
        const bool iso = m[4].matched;
        const int y = std::stoi(iso ? m[4] : m[3]);
        const unsigned mo = static_cast<unsigned>(std::stoi(iso ? m[5] : m[2]));
        const unsigned d = static_cast<unsigned>(std::stoi(iso ? m[6] : m[1]));
        const year_month_day date{year{y}, month{mo}, std::chrono::day{d}};
        if (y < 1 || !date.ok())
            return std::nullopt;
        day = duration_cast<milliseconds>(sys_days(date).time_since_epoch()).count();
        if (!m[7].matched)
            return day;
        if (m[7] == "T" && !iso)
            return std::nullopt;
        rest = m[8];
        hasDate = true;
    }
    if (!std::regex_match(rest, m, clock))
        return std::nullopt;
    const int h = std::stoi(m[1]), mi = std::stoi(m[2]), s = m[3].matched ? std::stoi(m[3]) : 0;
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    long long ms = duration_cast<milliseconds>(hours{h} + minutes{mi} + seconds{s}).count();
    if (m[4].matched)
        ms += std::stoll((m[4].str() + "00").substr(0, 3));
    const std::string tail = m[5];
    if (tail.empty())
        return day + ms;
    std::smatch o;
    if (!hasDate || !std::regex_match(tail, o, offset))
        return std::nullopt;
    if (!o[1].matched)
        return day + ms;
    const int oh = std::stoi(o[2]), om = o[3].matched ? std::stoi(o[3]) : 0;
    if (oh > 23 || om > 59)
        return std::nullopt;
    const long long east = duration_cast<milliseconds>(hours{oh} + minutes{om}).count();
    const long long instant = day + ms - (o[1] == "-" ? -east : east);
    // The trace writes years 1 to 9999 only.
    const long long first = duration_cast<milliseconds>(sys_days(year{1} / 1 / 1).time_since_epoch()).count();
    const long long last = duration_cast<milliseconds>(sys_days(year{9999} / 12 / 31).time_since_epoch()).count();
    if (instant < first || instant >= last + kDayMs)
        return std::nullopt;
    return instant;
}

std::string digits(FuzzInput &input, int count, unsigned modulo)
{
    std::string text = std::to_string(input.integer(2) % modulo);
    while (static_cast<int>(text.size()) < count)
        text.insert(text.begin(), '0');
    return text;
}

// A text in one of the forms, from fuzzed parts, now and then a little off.
std::string made(FuzzInput &input)
{
    const uint64_t form = input.integer(1);
    std::string text;
    const auto date = [&](bool iso) {
        const std::string d = digits(input, 2, 34), m = digits(input, 2, 14);
        const std::string y = input.flag() ? digits(input, 4, 10'000) : std::to_string(1900 + input.integer(1));
        return iso ? y + "-" + m + "-" + d : d + "/" + m + "/" + y;
    };
    const auto time = [&] {
        std::string t = digits(input, 2, 26) + ":" + digits(input, 2, 62);
        if (input.flag()) {
            t += ":" + digits(input, 2, 62);
            if (input.flag()) {
                t += input.flag() ? "." : ",";
                const int fraction = static_cast<int>(input.integer(1) % 11);
                for (int i = 0; i < fraction; ++i)
                    t += static_cast<char>('0' + input.integer(1) % 10);
            }
        }
        return t;
    };
    switch (form % 6) {
    case 0:
    case 1: {
        const bool iso = form % 6 == 1;
        text = date(iso);
        const uint64_t separator = input.integer(1) % 5;
        if (separator == 0)
            break;
        text += separator == 1 ? " " : separator == 2 ? "T" : separator == 3 ? "X" : "";
        if (input.flag())
            text += time();
        switch (input.integer(1) % 6) {
        case 1: text += "Z"; break;
        case 2: text += (input.flag() ? "+" : "-") + digits(input, 2, 26); break;
        case 3: text += (input.flag() ? "+" : "-") + digits(input, 2, 26) + ":" + digits(input, 2, 62); break;
        case 4: text += (input.flag() ? "+" : "-") + digits(input, 2, 26) + digits(input, 2, 62); break;
        case 5: text += " Z"; break;
        default: break;
        }
        break;
    }
    case 2:
        text = time();
        break;
    case 3:
        text = std::to_string(input.integer(4) % 2'000'000'000) + "smhdx"[input.integer(1) % 5];
        break;
    case 4: {
        const char *words[] = {"now", "today", "yesterday", "tomorrow", "Today"};
        text = words[input.integer(1) % 5];
        break;
    }
    default:
        return input.text();
    }
    if (input.flag())
        text += input.text(); // something after it
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("TZ", "UTC0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    // Days on both sides of 1970, times within them.
    const long long firstDay = floorDay((static_cast<long long>(input.integer(4)) - 0x7FFFFFFFLL) * 60'000);
    const long long now = (static_cast<long long>(input.integer(5)) - 0x7FFFFFFFFFLL) * 10;
    const std::string text = made(input);
    const std::optional<long long> read = readTimeBound(text, now, firstDay);
    if (text.size() > 64)
        return 0; // no form is that long; the model's expressions would only recurse the deeper
    const std::optional<long long> expected = model(text, now, firstDay);
    check(read == expected);
    return 0;
}
