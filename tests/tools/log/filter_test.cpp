// Which calls are shown, and the time bounds of the command line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/log/recorded.h"
#include "tools/log/filter.h"

using tuxantest::Read;
using tuxantest::readTrace;

namespace {

std::string trace(const std::string &name) { return tuxantest::recordedTrace(name); }
using Lines = std::vector<std::string>;

// Each case changes one field of a fresh CallFilter and runs it over the same five calls, so a
// failure points at that field alone. The untouched fields must let calls through.
TEST(LogFilter, ChoosesCalls)
{
    // The false leaves out each call's tree of steps, as the filter cases look only at the calls
    // themselves.
    Read read = readTrace(trace("interleaved.log"), false);
    Read errors = readTrace(trace("error.log"), false);
    // The calls of error.log go after those of interleaved.log. Expected names follow this joined
    // order: LitConfigSection, DonneNombreRessources, LitTableProtocoles, LitTableResources,
    // Bri_LireVersion.
    read.calls.insert(read.calls.end(), errors.calls.begin(), errors.calls.end());
    const long long day = *readTraceTime("05/03/2024");
    struct Case {
        const char *what;
        std::function<void(CallFilter &)> set;
        Lines names;
    };
    // Some bounds are met exactly. LitConfigSection lasts 19 ms and passes slowMs = 19, while
    // LitTableResources starts at 14:07:09.120 and ends at .126, yet passes an until of .120, so
    // the start decides and equality counts.
    const Case cases[] = {
        {"pid", [](CallFilter &f) { f.processIds = {0x2B3D}; }, {"LitConfigSection", "LitTableProtocoles"}},
        {"tid",
         [](CallFilter &f) { f.threadIds = {0x3F0}; },
         {"DonneNombreRessources", "LitTableResources", "Bri_LireVersion"}},
        {"call",
         [](CallFilter &f) {
             f.names = {"LitTableResources", "Bri_LireVersion"};
         },
         {"LitTableResources", "Bri_LireVersion"}},
        {"errors",
         [](CallFilter &f) { f.errorsOnly = true; },
         {"LitTableProtocoles", "LitTableResources", "Bri_LireVersion"}},
        {"since",
         [&](CallFilter &f) { f.since = readTimeBound("14:07:09.300", 0, day); },
         {"LitTableProtocoles", "Bri_LireVersion"}},
        {"until",
         [](CallFilter &f) { f.until = readTimeBound("05/03/2024 14:07:09.120", 0, 0); },
         {"DonneNombreRessources", "LitTableResources"}},
        {"slow", [](CallFilter &f) { f.slowMs = 19; }, {"LitConfigSection", "DonneNombreRessources"}},
    };
    for (const Case &c : cases) {
        CallFilter filter;
        c.set(filter);
        Lines names;
        for (const Call &call : read.calls) {
            if (filter.matches(call))
                names.push_back(call.name);
        }
        // Vectors compare in order, so a call that is missing, extra or out of place fails the
        // case.
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(LogFilter, TimeBounds)
{
    const long long day = *readTraceTime("05/03/2024");
    // Noon of the same day, so that a bound counted back from now cannot be mistaken for one
    // counted from midnight.
    const long long now = day + 12 * 3'600'000;
    // 14:07:09.120 is 50'400'000 + 420'000 + 9'000 + 120 = 50'829'120 ms after midnight. A text
    // with its own date needs no first day, hence nullopt.
    EXPECT_EQ(readTimeBound("05/03/2024 14:07:09.120", now, std::nullopt), day + 50'829'120);
    EXPECT_EQ(readTimeBound("05/03/2024 14:07", now, std::nullopt), day + 50'820'000);
    EXPECT_EQ(readTimeBound("05/03/2024", now, std::nullopt), day);
    EXPECT_EQ(readTimeBound("14:07:09", now, day - 86'400'000), day - 86'400'000 + 50'829'000)
        << "on the trace's first day";
    // Ages count back from now; the first day passed beside it plays no part.
    EXPECT_EQ(readTimeBound("10m", now, day), now - 600'000);
    EXPECT_EQ(readTimeBound("2h", now, day), now - 7'200'000);
    EXPECT_EQ(readTimeBound("1d", now, day), now - 86'400'000);
    // The form --json prints, and the words for a day.
    EXPECT_EQ(readTimeBound("2024-03-05T14:07:09.120", now, std::nullopt), day + 50'829'120);
    EXPECT_EQ(readTimeBound("2024-03-05 14:07", now, std::nullopt), day + 50'820'000);
    EXPECT_EQ(readTimeBound("2024-03-05", now, std::nullopt), day);
    EXPECT_EQ(readTimeBound("today", now, day - 86'400'000), day) << "the day of now, not the trace's";
    EXPECT_EQ(readTimeBound("yesterday", now, day), day - 86'400'000);
    EXPECT_EQ(readTimeBound("now", now, day), now);
    // Fractions of a second, to the millisecond, in both forms.
    struct Case {
        // Digits after the separator are a decimal fraction, not a count of milliseconds: ".5" is
        // 500 ms and ",25" is 250 ms.
        const char *text;
        long long at;
    } fractions[] = {
        {"14:07:09.5", day + 50'829'500},          {"14:07:09,25", day + 50'829'250},
        {"14:07:09.123456789", day + 50'829'123}, {"05/03/2024 14:07:09.9", day + 50'829'900},
        {"2024-03-05T14:07:09.1", day + 50'829'100},
    };
    for (const Case &c : fractions)
        EXPECT_EQ(readTimeBound(c.text, now, day), c.at) << c.text;
    // An offset from UTC names an instant: the same one, whatever the offset.
    const std::optional<long long> utc = readTimeBound("2024-03-05T12:07:09.120Z", now, day);
    ASSERT_TRUE(utc);
    // Each text comes back to 12:07:09.120 UTC, for example 07:07 at -0500 or 13:07 at +01. They
    // are compared with one another, not with a fixed number.
    for (const char *same : {"2024-03-05T14:07:09.120+02:00", "2024-03-05T07:07:09.120-0500", "2024-03-05 13:07:09.120+01",
                             "05/03/2024 12:07:09.120+00:00"})
        EXPECT_EQ(readTimeBound(same, now, day), utc) << same;
    // Several are near misses of accepted forms: ten fraction digits where nine pass, a T after a
    // day-first date, an offset on a time without a date, a trailing space, a number without its
    // unit.
    for (const char *bad : {"14h07", "tomorrow", "32/01/2024", "05/03/2024 25:00", "10", "m", "-5m", "2024-02-30",
                            "2024-3-5", "2024-03-05x14:07", "2024-03-05T", "05/03/2024 ", "2024-03-05 ",
                            "05/03/2024T14:07", "14:07:09.", "14:07:09.1234567890", "14:07Z", "2024-03-05T14:07+2",
                            "2024-03-05T14:07+24:00", "2024-03-05T14:07+02:60", "2024-03-05T14:07 Z"})
        EXPECT_FALSE(readTimeBound(bad, now, day)) << bad;
}

// A trace dated before 1970: a bare time of day is on the trace's own first
// day, not the next one.
TEST(LogFilter, TimesBefore1970)
{
    const long long day = *readTraceTime("31/12/1969");
    EXPECT_LT(day, 0);
    EXPECT_EQ(readTimeBound("23:00", 0, day), day + 23 * 3'600'000);
    // Integer division in C++ rounds towards zero, so -1 / 86'400'000 is 0, the following day;
    // finding the day of a negative time takes rounding down.
    EXPECT_EQ(readTimeBound("today", -1, std::nullopt), day) << "a now before 1970 is on its own day";
}

TEST(LogFilter, ExportNamesIdsAndCounts)
{
    std::string problem;
    // Case is ignored in the lookup, and the result carries the export's own spelling.
    EXPECT_EQ(readExportName("litconfigsection", problem), "LitConfigSection");
    EXPECT_EQ(readExportName("BRI_LIREVERSION", problem), "Bri_LireVersion");
    EXPECT_FALSE(readExportName("LitConfigSectoin", problem));
    EXPECT_EQ(problem, "\"LitConfigSectoin\" is not an export of the library (did you mean LitConfigSection?)");
    EXPECT_FALSE(readExportName("usInitialiser", problem)) << "a step of the loader, not an export";
    // This reads the message left by the usInitialiser refusal just above, so the two checks must
    // stay in this order.
    EXPECT_NE(problem.find("(exports: LitNombreResources, LitTableResources,"), std::string::npos) << problem;

    struct Case {
        const char *text;
        // Hexadecimal comes first, then decimal if the digits allow it and the value differs:
        // "20032" gives both, "7" only one. "4294967295" is decimal only, since as hexadecimal it
        // needs more than 32 bits. Unreadable text gives an empty list.
        std::vector<unsigned long> ids;
    } cases[] = {
        {"1A2C", {0x1A2C}},      {"1a2c", {0x1A2C}},        {"0x20032", {0x20032}}, {"20032", {0x20032, 20032}},
        {"7", {7}},              {"FFFFFFFF", {0xFFFFFFFF}}, {"4294967295", {4294967295}}, {"zz", {}},
        {"", {}},                {"0x", {}},                 {"-1", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readIdChoices(c.text), c.ids) << c.text;

    EXPECT_EQ(readCount("50", 100), 50);
    EXPECT_EQ(readCount("0", 100), 0);
    // The whole text must be digits and within the limit; a number too long for the type is
    // refused, not wrapped.
    for (const char *bad : {"abc", "", "-5", "5ms", "101", "1e3", " 5", "99999999999999999999"})
        EXPECT_FALSE(readCount(bad, 100)) << bad;
}

} // namespace
