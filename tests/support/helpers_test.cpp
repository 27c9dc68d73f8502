// Diagnostics, memory and text helpers, the clock and %NAME% expansion.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "support/diag.h"
#include "support/helpers.h"
#include "tests/common/fake_platform.h"

namespace {

using tuxantest::FakePlatform;

char *formatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = sd_format_alloc(format, args);
    va_end(args);
    return text;
}

TEST(Diagnostics, WriteOnlyWhileTheirVariableIsDefined)
{
    FakePlatform fake;
    EXPECT_EQ(sd_debug("x=%d", 5), 0);
    EXPECT_EQ(sd_error("x=%d", 5), 0);
    EXPECT_EQ(fake.standardErrorText(), "");

    fake.environment["SD_DEBUG"] = "0"; // any value turns it on
    EXPECT_EQ(sd_debug("x=%d", 5), 12);
    EXPECT_EQ(sd_error("x=%d", 5), 0); // SD_DEBUG has no say over errors
    EXPECT_EQ(fake.standardErrorText(), "[DEBUG] x=5\n");

    fake.clearStandardError();
    fake.environment.erase("SD_DEBUG");
    fake.environment["SD_ERROR"] = "";
    EXPECT_EQ(sd_debug("gone"), 0);
    EXPECT_EQ(sd_error("parse %s\n", "error"), 21);
    EXPECT_EQ(fake.standardErrorText(), "[ERROR] parse error\n\n");
}

TEST(Memory, AllocationsAndResize)
{
    FakePlatform fake;
    auto *zeroed = static_cast<unsigned char *>(sd_alloc_zeroed(3, 5));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(zeroed[i], 0);
    platform().free(zeroed);
    EXPECT_EQ(sd_alloc_zeroed(SIZE_MAX / 2, 4), nullptr); // product overflows

    void *fresh = sd_resize(nullptr, 16); // absent block: an allocation
    ASSERT_NE(fresh, nullptr);
    memcpy(fresh, "kept", 5);
    fake.allocationsUntilFailure = 0;
    EXPECT_EQ(sd_resize(fresh, 64), nullptr);
    EXPECT_STREQ(static_cast<char *>(fresh), "kept"); // old block still valid
    void *zero = sd_resize(fresh, 0);                 // never releases behind the caller's back
    ASSERT_NE(zero, nullptr);
    platform().free(zero);

    char *copy = sd_copy_string("abc");
    EXPECT_STREQ(copy, "abc");
    platform().free(copy);
    EXPECT_EQ(sd_copy_string(nullptr), nullptr);
    fake.allocationsUntilFailure = 0;
    EXPECT_EQ(sd_copy_string("abc"), nullptr);
}

// Both formatter answers: C99 (length needed) and old Windows (-1, and no
// terminator when the text fills the buffer exactly).
TEST(FormatAlloc, GrowsUntilTheMessageFits)
{
    struct Case {
        bool oldFormatter;
        size_t length;
        int attempts;
    };
    const Case cases[] = {
        {false, 10, 1},  {false, 1023, 1}, {false, 1024, 2}, {false, 5000, 2},
        {true, 10, 1},   {true, 1023, 1},  {true, 1024, 2},  {true, 5000, 4}, // 1024, 2048, 4096, 8192
        {true, 2048, 3}, {true, 40000, 7},
    };
    for (const Case &c : cases) {
        FakePlatform fake;
        fake.oldFormatter = c.oldFormatter;
        std::string message(c.length, 'm');
        message[c.length - 1] = 'z';
        char *text = formatted("%s", message.c_str());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), message) << "old " << c.oldFormatter << " length " << c.length;
        EXPECT_EQ(fake.formatCalls, c.attempts) << "old " << c.oldFormatter << " length " << c.length;
        platform().free(text);
    }
}

TEST(FormatAlloc, EveryAttemptStartsFromTheFirstArgument)
{
    FakePlatform fake;
    fake.oldFormatter = true;
    std::string big(3000, 'b');
    char *text = formatted("%d-%s-%d", 7, big.c_str(), 9);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "7-" + big + "-9");
    platform().free(text);
}

TEST(FormatAlloc, NullWhenMemoryRunsOut)
{
    {
        FakePlatform fake;
        fake.allocationsUntilFailure = 0; // the first buffer
        EXPECT_EQ(formatted("%s", "x"), nullptr);
    }
    {
        FakePlatform fake; // a resize refused: the first buffer is released (the sanitizer sees leaks)
        fake.largestAllocation = 2000;
        EXPECT_EQ(formatted("%s", std::string(5000, 'x').c_str()), nullptr);
    }
    {
        FakePlatform fake; // an old formatter that never fits stops when memory does
        fake.oldFormatter = true;
        fake.largestAllocation = 1 << 20;
        EXPECT_EQ(formatted("%s", std::string(3 << 20, 'x').c_str()), nullptr);
    }
}

TEST(Clock, CurrentTimeAndChangeTime)
{
    FakePlatform fake;
    EXPECT_EQ(sd_current_time(nullptr), 0);
    FILETIME now{0, 0};
    EXPECT_EQ(sd_current_time(&now), 0);
    uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    EXPECT_GT(ticks, 132539328000000000ULL); // after 2021-01-01

    time_t place = 1234;
    EXPECT_EQ(sd_stat_ctime("anything", &place), -1);
    EXPECT_EQ(place, 1234);
}

struct Expansion {
    const char *text;
    size_t capacity;
    const char *expected;
};

// A = C:\Data, ABC = y, EMPTY is empty, B is not defined.
const Expansion kExpansions[] = {
    {"%A%\\logs", 261, "C:\\Data\\logs"},
    {"x%B%y", 261, "x%B%y"},
    {"50% of %A%", 261, "50% of %A%"},
    {"100%%", 261, "100%%"},
    {"%%A%", 261, "%%A%"},
    {"path\\%A", 261, "path\\%A"},
    {"%EMPTY%", 261, "%EMPTY%"},
    {"%ABC%x", 261, "yx"},
    {"%A%%A%", 261, "C:\\DataC:\\Data"},
    {"%ABC%%A%%B%", 261, "yC:\\Data%B%"},
    {"", 261, ""},
    {"no reference", 261, "no reference"},
    // The value must leave the output shorter than the capacity.
    {"%A%", 7, "%A%"},      // 7 characters would reach it
    {"%A%", 8, "C:\\Data"}, // 7 characters and the terminator fill it
    {"%ABC%x%A%", 10, "yxC:\\Data"},
    {"x%A%", 8, "x%A%"},
    // The value fits, the text after it would not: left as written, not cut.
    {"%A%\\logs", 12, "%A%\\logs"},
    {"%A%\\logs", 13, "C:\\Data\\logs"},
    {"%ABC%12345", 11, "y12345"},
};

TEST(ExpandEnv, ReplacesDefinedReferences)
{
    for (const Expansion &e : kExpansions) {
        FakePlatform fake;
        fake.environment = {{"A", "C:\\Data"}, {"ABC", "y"}, {"EMPTY", ""}};
        // The exact capacity on the heap, so that the sanitizer sees any write past it.
        size_t inputSize = strlen(e.text) + 1;
        size_t size = inputSize > e.capacity ? inputSize : e.capacity;
        char *buffer = static_cast<char *>(malloc(size));
        memcpy(buffer, e.text, inputSize);
        size_t length = sd_expand_env(buffer, e.capacity);
        EXPECT_STREQ(buffer, e.expected) << e.text << " in " << e.capacity;
        EXPECT_EQ(length, strlen(buffer)) << e.text;
        free(buffer);
    }
}

TEST(ExpandEnv, LongNamesAndValuesStayAsWritten)
{
    FakePlatform fake;
    std::string name259(259, 'N'), name260(260, 'M');
    fake.environment = {
        {name259, "v"}, {name260, "w"}, {"ABC", "y"}, {"V259", std::string(259, 'v')}, {"V260", std::string(260, 'v')}};

    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"%" + name259 + "%", "v"},
        {"%" + name260 + "%", "%" + name260 + "%"},
        {"%V259%", std::string(259, 'v')},
        {"%V260%", "%V260%"},
        {"%V260%%ABC%", "%V260%y"}, // a value too long does not stop later references
        {"%V259%%ABC%", std::string(259, 'v') + "y"},
        {"a%V259%", "a" + std::string(259, 'v')}, // 260 characters and the terminator: 261 bytes
        {"ab%V259%", "ab%V259%"},                 // 261 characters would reach the capacity
        {"ab%V259%%ABC%", "ab%V259%y"},           // refused, and a later one that fits is replaced
        {"%V259%x%ABC%", "%V259%x%ABC%"},         // fits, but the text after it would not
    };
    for (const Case &c : cases) {
        // Texts longer than the names need more than the usual 261 bytes.
        size_t capacity = c.text.size() < 261 ? 261 : 1024;
        std::vector<char> buffer(capacity);
        memcpy(buffer.data(), c.text.c_str(), c.text.size() + 1);
        size_t length = sd_expand_env(buffer.data(), capacity);
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.text.substr(0, 12);
        EXPECT_EQ(length, c.expected.size());
    }
}

TEST(ExpandEnv, EdgesOfTheBuffer)
{
    FakePlatform fake;
    fake.environment = {{"A", "C:\\Data"}};

    char untouched[4] = "%A%";
    EXPECT_EQ(sd_expand_env(untouched, 0), 3u); // capacity 0: nothing done
    EXPECT_STREQ(untouched, "%A%");

    char unterminated[4] = {'a', 'b', 'c', 'd'}; // not terminated within its capacity
    EXPECT_EQ(sd_expand_env(unterminated, sizeof unterminated), 3u);
    EXPECT_STREQ(unterminated, "abc");

    fake.allocationsUntilFailure = 0; // no work area: the text stays
    char text[32] = "%A%";
    EXPECT_EQ(sd_expand_env(text, sizeof text), 3u);
    EXPECT_STREQ(text, "%A%");

    EXPECT_EQ(sd_expand_env(nullptr, 10), 0u);
}

TEST(ExpandEnv, PathWithAnUnexpandedReferenceIsUsableOnlyWhenAbsolute)
{
    FakePlatform fake;
    fake.environment = {{"A", "C:\\Data"}, {"EMPTY", ""}, {"LONG", std::string(300, 'x')}};
    struct Case {
        const char *text;
        size_t capacity;
        int result;
        const char *expected;
    };
    const Case cases[] = {
        {"%A%\\log", 261, 0, "C:\\Data\\log"},
        {"relative\\log", 261, 0, "relative\\log"}, // no reference: as before
        {"C:\\50%\\x%y.log", 261, 0, "C:\\50%\\x%y.log"},
        {"/tmp/%B%/log", 261, 0, "/tmp/%B%/log"},
        {"\\\\server\\%B%", 261, 0, "\\\\server\\%B%"},
        {"%B%\\Application Data", 261, -1, "%B%\\Application Data"}, // undefined
        {"%EMPTY%\\log", 261, -1, "%EMPTY%\\log"},
        {"%LONG%\\log", 261, -1, "%LONG%\\log"},
        {"%A%\\logs", 12, -1, "%A%\\logs"}, // does not fit
        {"x%A%", 261, 0, "xC:\\Data"},
        {"", 261, 0, ""},
    };
    for (const Case &c : cases) {
        std::vector<char> buffer(c.capacity > strlen(c.text) ? c.capacity : strlen(c.text) + 1);
        memcpy(buffer.data(), c.text, strlen(c.text) + 1);
        EXPECT_EQ(sd_expand_path(buffer.data(), c.capacity), c.result) << c.text;
        EXPECT_STREQ(buffer.data(), c.expected);
    }
    EXPECT_EQ(sd_expand_path(nullptr, 10), -1);
    char text[32] = "%A%\\x";
    fake.allocationsUntilFailure = 0; // no work area: nothing expanded
    EXPECT_EQ(sd_expand_path(text, sizeof text), -1);
}

} // namespace
