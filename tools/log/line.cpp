// Reading trace lines: "[PID:TID] dd/mm/yyyy hh:mm:ss.mmm PRIORITY CATEGORY  message mark"
// (dated) and "PRIORITY CATEGORY - message" (basic).
#include "tools/log/line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "config/tuxanw64.h"
#include "logging/inc/indent.h"
#include "base/ascii.h"
#include "support/text_writer.h"
#include "tools/codes.h"

namespace {

// readDated finds these marks at the end of a message, sets the line's kind from them and cuts
// them off `message`, while `body` keeps them.
constexpr std::string_view kEntryMark = log4c_entry_mark;
constexpr std::string_view kExitMark = log4c_exit_mark;
// The blanks at both ends belong to the separator, so the name before it and the code after it
// come out without blanks.
constexpr std::string_view kCodeText = " code retour : ";
constexpr long long kDayMs = 86'400'000;

// The refusals write the code's name in place of its number.
constexpr std::array<uint16_t, 2> kNamedCodes{ERR_BAD_SIZE, G_ERRPARAM};

// Upper-case hexadecimal of at most 8 digits, as "%X" writes a 32-bit id.
std::optional<unsigned long> readHexId(std::string_view text)
{
    // The limit of 8 digits also keeps the sum below within 32 bits, so it cannot overflow.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        const int digit = asciiHexValue(c);
        // Lower-case a to f are refused here because ids are written in upper case; any other
        // character with no hexadecimal value is refused by the sign.
        if (digit < 0 || (c >= 'a' && c <= 'f'))
            return std::nullopt;
        // For "1A2C" the value goes 1, 26, 418, 6700.
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return value;
}

// `count` decimal digits at `at`; -1 when one is missing.
int digits(std::string_view text, size_t at, size_t count)
{
    // The bound is checked here, so callers may ask for a place past the end of a short text and
    // simply get -1.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Days since 01/01/1970 of a date of the proleptic Gregorian calendar.
long long daysFromCivil(int year, int month, int day)
{
    // The year is counted from March, which puts the leap day at its very end: January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division in C++ rounds toward zero; taking 399 off a negative year makes it round down, so
    // that yearOfEra stays within 0 to 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May. So 05/03 is day 4 of its year.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 01/03/0000 and 01/01/1970.
    // For 01/01/1970 the era is 4 and dayOfEra 135080: 584388 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

// A time split into its calendar fields, month and day counted from 1, ready to be written out.
struct Civil {
    int year, month, day, hour, minute, second, millisecond;
};

// The inverse of daysFromCivil, with the clock added: it splits off the days, moves their origin
// to 01/03/0000 and undoes the count by eras of 400 years.
Civil civilFromTime(long long time)
{
    long long days = time / kDayMs;
    long long rest = time % kDayMs;
    // Before 1970 the remainder is negative, so one day is borrowed: -1 becomes day -1 with
    // 86399999 ms, which is 31/12/1969 23:59:59.999.
    if (rest < 0) {
        rest += kDayMs;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // The leap days are taken out before dividing by 365. Without that the last day of an era,
    // 146096, would fall in year 400; here 146096 - 100 + 4 - 1 = 145999 gives 399.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp is the month counted from March, 0 to 11. Day 306 gives mp 10, hence January, and 306 -
    // 306 + 1 makes it the 1st.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they were moved out of in daysFromCivil.
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year,
            month,
            day,
            static_cast<int>(rest / 3'600'000),
            static_cast<int>(rest / 60'000 % 60),
            static_cast<int>(rest / 1000 % 60),
            static_cast<int>(rest % 1000)};
}

// "hh:mm[:ss[.mmm]]" at the start of `text`; the length read, 0 when none.
size_t readClock(std::string_view text, long long &ms)
{
    const int hour = digits(text, 0, 2);
    // The size is tested before text[2] is read; a missing colon and missing digits both end as -1
    // and are refused together below.
    const int minute = text.size() > 2 && text[2] == ':' ? digits(text, 3, 2) : -1;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return 0;
    // The length grows only with the parts read, 5, 8 or 12, so a caller can compare it with the
    // size of its text and notice characters left over.
    size_t length = 5;
    int second = 0;
    int millisecond = 0;
    if (text.size() > 5 && text[5] == ':') {
        second = digits(text, 6, 2);
        if (second < 0 || second > 59) // the library writes no leap second
            return 0;
        length = 8;
        if (text.size() > 8 && text[8] == '.') {
            millisecond = digits(text, 9, 3);
            // A point without three digits after it refuses the whole clock rather than ending the
            // reading at the seconds.
            if (millisecond < 0)
                return 0;
            length = 12;
        }
    }
    // "14:07:09.120" gives 847 minutes, 50829 seconds and 50829120 ms. `ms` is written only here,
    // so a refused clock leaves the caller's value as it was.
    ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return length;
}

// The month must be 1 to 12, as it indexes the table; readDate checks this before the call. 2000
// is a leap year by the rule of 400, while 1900 is not.
int daysInMonth(int year, int month)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "dd/mm/yyyy" at the start of `text`, as ms since 01/01/1970; none for a
// date no calendar has (31/02, 29/02 of a common year, month 13, year 0000).
std::optional<long long> readDate(std::string_view text)
{
    const int day = digits(text, 0, 2);
    const int month = digits(text, 3, 2);
    const int year = digits(text, 6, 4);
    // The order of the tests matters: a year that was read proves that the text has at least 10
    // characters, and only then are text[2] and text[5] looked at. A -1 from digits fails the
    // range tests.
    if (month < 1 || month > 12 || year < 1 || day < 1 || text[2] != '/' || text[5] != '/')
        return std::nullopt;
    if (day > daysInMonth(year, month))
        return std::nullopt;
    return daysFromCivil(year, month, day) * kDayMs;
}

// Only the form is checked, upper-case letters A to Z, so a word that is no known priority passes
// too.
bool isPriorityName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// text[at, at + length), both within the text: the checked substr costs a
// call on every line.
std::string_view slice(std::string_view text, size_t at, size_t length) { return {text.data() + at, length}; }

// "hh:mm:ss.mmm" at the start of `text` (12 characters there): the clock of a
// stamp, in ms; -1 when it is not one.
long long stampClock(const char *text)
{
    // As an unsigned number, a character below '0' wraps to a very large value, so the single test
    // against 9 refuses characters on both sides of the digits.
    const auto digit = [&](int at) { return static_cast<unsigned>(text[at] - '0'); };
    for (int at : {0, 1, 3, 4, 6, 7, 9, 10, 11})
        if (digit(at) > 9)
            return -1;
    if (text[2] != ':' || text[5] != ':' || text[8] != '.')
        return -1;
    const unsigned hour = digit(0) * 10 + digit(1), minute = digit(3) * 10 + digit(4), second = digit(6) * 10 + digit(7);
    if (hour > 23 || minute > 59 || second > 59) // the library writes no leap second
        return -1;
    return ((hour * 60LL + minute) * 60 + second) * 1000 + digit(9) * 100 + digit(10) * 10 + digit(11);
}

// `tail` must not be empty, since its last character is read. Comparing the last characters first
// settles most lines without comparing the whole tail.
bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.back() == tail.back() &&
           text.substr(text.size() - tail.size()) == tail;
}

// Skips blanks and tabs; a text made only of them gives an empty view.
std::string_view withoutIndentation(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return slice(text, start, text.size() - start);
}

// The date of a stamp, read once for all the lines of a day: the trace's
// lines mostly share it.
bool readStampTime(std::string_view stamp, long long &time)
{
    // The ten characters of the last date accepted, and the midnight they stand for.
    struct Day {
        char text[10];
        long long midnight;
        bool known = false;
    };
    // Each thread keeps its own last date, so no lock is needed.
    thread_local Day last;
    // The size is checked first because stampClock reads 12 characters from place 11 without any
    // bound of its own.
    const long long clock = stamp.size() == 23 && stamp[10] == ' ' ? stampClock(stamp.data() + 11) : -1;
    if (clock < 0)
        return false;
    uint64_t head = 0, known = 0;
    uint16_t tail = 0, knownTail = 0;
    // The ten characters are compared as one number of 8 bytes and one of 2; memcpy does this
    // whatever the alignment of the line in memory.
    std::memcpy(&head, stamp.data(), 8);
    std::memcpy(&tail, stamp.data() + 8, 2);
    std::memcpy(&known, last.text, 8);
    std::memcpy(&knownTail, last.text + 8, 2);
    // A refused date returns before the copy, so the last good date stays valid for the lines that
    // follow.
    if (!last.known || head != known || tail != knownTail) {
        const std::optional<long long> date = readDate(stamp);
        if (!date)
            return false;
        std::memcpy(last.text, stamp.data(), sizeof last.text);
        last.midnight = *date;
        last.known = true;
    }
    time = last.midnight + clock;
    return true;
}

bool readDated(std::string_view line, TraceLineView &out)
{
    // "[PID:TID] ", each id of at most 8 digits: looked for by hand, as
    // searching the library's calls for so few characters costs more.
    size_t colon = 1;
    // With the bracket at 0 and up to 8 digits, the colon is at place 9 at the latest. The loop
    // may stop at place 10; a colon there would mean 9 digits, which readHexId refuses.
    while (colon < line.size() && colon <= 9 && line[colon] != ':')
        ++colon;
    if (colon >= line.size() || line[colon] != ':')
        return false;
    size_t close = colon + 1;
    while (close < line.size() && close <= colon + 9 && line[close] != ']')
        ++close;
    // The closing bracket must have a character after it, which is why close + 1 is compared with
    // the size before it is read.
    if (close + 1 >= line.size() || line[close] != ']' || line[close + 1] != ' ')
        return false;
    // An empty id, as in "[:1A2C]", gets this far and is refused by readHexId.
    out.processId = readHexId(slice(line, 1, colon - 1));
    out.threadId = readHexId(slice(line, colon + 1, close - colon - 1));
    if (!out.processId || !out.threadId)
        return false;
    // dd/mm/yyyy hh:mm:ss.mmm and a blank: 24 characters.
    const std::string_view stamp = slice(line, close + 2, line.size() - close - 2);
    // From here on the stamp is known to have 24 characters, so its fixed places can be read and
    // the rest sliced without further checks.
    if (stamp.size() < 24 || stamp[10] != ' ' || stamp[23] != ' ')
        return false;
    // All zeros: the library could not convert its clock and wrote the line
    // without a time.
    constexpr std::string_view kNoTime = "00/00/0000 00:00:00.";
    long long time = 0;
    // A stamp of all zeros fails here too, as day 0 is no date. It is then accepted by the branch
    // below with out.time left empty, while any other unreadable stamp refuses the line.
    if (readStampTime(slice(stamp, 0, 23), time))
        out.time = time;
    else if (stamp.substr(0, kNoTime.size()) != kNoTime || digits(stamp, kNoTime.size(), 3) < 0)
        return false;
    const std::string_view rest = slice(stamp, 24, stamp.size() - 24);
    size_t priorityEnd = 0;
    while (priorityEnd < rest.size() && rest[priorityEnd] != ' ')
        ++priorityEnd;
    out.priority = slice(rest, 0, priorityEnd);
    if (!isPriorityName(out.priority))
        return false;
    size_t categoryStart = priorityEnd;
    while (categoryStart < rest.size() && rest[categoryStart] == ' ')
        ++categoryStart;
    // A priority with nothing but blanks after it is no trace line.
    if (categoryStart == rest.size())
        return false;
    size_t categoryEnd = categoryStart;
    while (categoryEnd < rest.size() && rest[categoryEnd] != ' ')
        ++categoryEnd;
    out.category = slice(rest, categoryStart, categoryEnd - categoryStart);
    // The category is padded to 10 columns, then one blank.
    const size_t messageStart = categoryStart + std::max<size_t>(10, out.category.size()) + 1;
    // With priority "INFO" and category "abc" the message starts at 5 + 10 + 1 = 16; a category of
    // 12 characters pushes it to 18. When the line ends before that place, the message is empty
    // instead of a slice past the end.
    std::string_view message =
        messageStart <= rest.size() ? slice(rest, messageStart, rest.size() - messageStart) : std::string_view();
    message = withoutIndentation(message);
    // Taken before the mark is cut off, as `body` has to keep it.
    out.body = message;
    if (endsWith(message, kEntryMark)) {
        out.kind = LineKind::entry;
        message.remove_suffix(kEntryMark.size());
    } else if (endsWith(message, kExitMark)) {
        out.kind = LineKind::exit;
        message.remove_suffix(kExitMark.size());
    }
    out.message = message;
    return true;
}

bool readBasic(std::string_view line, TraceLineView &out)
{
    // The layout has no fixed columns: the priority ends at the first blank and the category at
    // the first " - " after it.
    const size_t priorityEnd = line.find(' ');
    if (priorityEnd == std::string_view::npos)
        return false;
    out.priority = line.substr(0, priorityEnd);
    const size_t categoryStart = line.find_first_not_of(' ', priorityEnd);
    if (!isPriorityName(out.priority) || categoryStart == std::string_view::npos)
        return false;
    // The first separator is taken, so a message that contains " - " itself stays whole.
    const size_t dash = line.find(" - ", categoryStart);
    if (dash == std::string_view::npos || dash == categoryStart)
        return false;
    out.category = line.substr(categoryStart, dash - categoryStart);
    out.message = line.substr(dash + 3);
    out.body = out.message;
    // Basic lines carry no marks: the message tells entries and exits.
    if (const std::optional<CallMark> mark = readCallMark(out.message))
        out.kind = mark->exit ? LineKind::exit : LineKind::entry;
    return true;
}

} // namespace

// `out` may be used again from line to line. After false it can hold fields read before the
// refusal, so it is meaningful only when the result is true.
bool readTraceLine(std::string_view line, TraceLineView &out)
{
    // Field by field: clearing the whole view at once costs more than the
    // reading of a line.
    out.processId.reset();
    out.threadId.reset();
    out.time.reset();
    out.priority = {};
    out.category = {};
    out.message = {};
    out.body = {};
    out.kind = LineKind::plain;
    // A file with CRLF line ends, split at the line feed, leaves this character; it goes before
    // the length test so that it does not count.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() > kLongestTraceLine)
        return false;
    // The opening bracket alone chooses the layout: a line that starts with it and fails as dated
    // is not tried as basic.
    if (!line.empty() && line.front() == '[')
        return readDated(line, out);
    return readBasic(line, out);
}

std::optional<CallMark> readCallMark(std::string_view message)
{
    // Three characters are the least that leave a name between the brackets.
    if (message.size() < 3 || message.front() != '[' || message.back() != ']')
        return std::nullopt;
    const std::string_view inside = message.substr(1, message.size() - 2);
    CallMark mark;
    const size_t codeAt = inside.find(kCodeText);
    // When there is no code text, codeAt is npos and substr takes all that is inside the brackets.
    mark.name = inside.substr(0, codeAt);
    // Letters, digits and underscores only, so that a bracketed message such as "[two words]" is
    // not taken for a call.
    const bool plainName = !mark.name.empty() && std::all_of(mark.name.begin(), mark.name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plainName)
        return std::nullopt;
    if (codeAt == std::string_view::npos)
        return mark;
    // Set before the code is read: a message with an unreadable code is still an exit, with `code`
    // left empty.
    mark.exit = true;
    const std::string_view code = inside.substr(codeAt + kCodeText.size());
    for (const uint16_t named : kNamedCodes) {
        if (code == describeCode(named).name)
            mark.code = named;
    }
    // One to four digits after "0x", so the value fits in 16 bits: "0x1F" gives 31.
    if (code.size() > 2 && code.size() <= 6 && code.substr(0, 2) == "0x") {
        unsigned value = 0;
        bool valid = true;
        for (char c : code.substr(2)) {
            const int digit = asciiHexValue(c);
            // The loop runs on after a bad digit; `valid` remembers it, and max keeps the -1 out
            // of the sum.
            valid = valid && digit >= 0;
            value = value * 16 + static_cast<unsigned>(std::max(digit, 0));
        }
        if (valid)
            mark.code = static_cast<uint16_t>(value);
    }
    return mark;
}

// Copies what it keeps into strings, because the fields of the view point into `line` and would
// not outlive it.
std::optional<TraceLine> parseTraceLine(const std::string &line)
{
    TraceLineView view;
    if (!readTraceLine(line, view))
        return std::nullopt;
    TraceLine parsed;
    parsed.text = line;
    parsed.processId = view.processId;
    parsed.priority = std::string(view.priority);
    parsed.message = std::string(view.message);
    return parsed;
}

std::optional<long long> readTraceTime(std::string_view text, std::optional<long long> day)
{
    long long clock = 0;
    // A slash in third place tells a date from a clock; with a date in the text, `day` is not
    // used.
    if (text.size() >= 10 && text[2] == '/') {
        const std::optional<long long> date = readDate(text);
        if (!date)
            return std::nullopt;
        // A date alone stands for its midnight.
        if (text.size() == 10)
            return date;
        if (text[10] != ' ' || readClock(text.substr(11), clock) != text.size() - 11)
            return std::nullopt;
        return *date + clock;
    }
    if (!day || readClock(text, clock) != text.size())
        return std::nullopt;
    return *day + clock;
}

namespace {

// "HH:MM:SS.mmm", as both forms of a time write it.
void writeClock(TextWriter &out, const Civil &c)
{
    out.decimal(c.hour, 2);
    out.character(':');
    out.decimal(c.minute, 2);
    out.character(':');
    out.decimal(c.second, 2);
    out.character('.');
    out.decimal(c.millisecond, 3);
}

// The date and clock of `c`: "DD/MM/YYYY HH:MM:SS.mmm" as the trace writes
// it, or "YYYY-MM-DDTHH:MM:SS.mmm" (ISO 8601).
std::string writtenTime(const Civil &c, bool iso)
{
    // Either form takes 23 characters with a year of four digits.
    char text[48];
    TextWriter out(text, sizeof text);
    if (iso) {
        out.decimal(c.year, 4);
        out.character('-');
        out.decimal(c.month, 2);
        out.character('-');
        out.decimal(c.day, 2);
        out.character('T');
    } else {
        out.decimal(c.day, 2);
        out.character('/');
        out.decimal(c.month, 2);
        out.character('/');
        out.decimal(c.year, 4);
        out.character(' ');
    }
    writeClock(out, c);
    return std::string(text, out.used());
}

} // namespace

// readTraceTime reads this text back to the same number for the years 1 to 9999.
std::string formatTraceTime(long long time) { return writtenTime(civilFromTime(time), false); }

std::string isoTraceTime(long long time) { return writtenTime(civilFromTime(time), true); }
