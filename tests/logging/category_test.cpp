// Priorities, the category tree, thresholds and dispatch.
#include "fixture.h"

namespace {

using CategoryTest = LoggingTest;

// The expected names fit a lookup by priority / 100 with division that rounds toward zero: 650
// gives 6, the INFO slot, and -99 still gives 0, FATAL, while -100 gives -1 and has no name.
// Numbers from 1000 up and both 32-bit extremes must come back as UNKNOWN.
TEST(PriorityNames, ToString)
{
    struct Case {
        int priority;
        const char *name;
    };
    const Case cases[] = {
        {0, "FATAL"},    {99, "FATAL"},     {100, "ALERT"},         {650, "INFO"},          {700, "DEBUG"},
        {950, "NOTSET"}, {1000, "UNKNOWN"}, {1200, "UNKNOWN"},      {-1, "FATAL"},          {-50, "FATAL"},
        {-99, "FATAL"},  {-100, "UNKNOWN"}, {INT32_MIN, "UNKNOWN"}, {INT32_MAX, "UNKNOWN"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(log4c_priority_to_string(c.priority), c.name) << c.priority;
}

// Matching ignores case and asks whether the text begins with a priority name, so "DEBUGGING" and
// "Debug2" give 700 while "WAR" is too short to match. Null, empty and unmatched text falls back
// to 600. A leading blank is not skipped, so " ERROR" gives 600 and not 300.
TEST(PriorityNames, FromString)
{
    struct Case {
        const char *text;
        int priority;
    };
    const Case cases[] = {
        {nullptr, 600},     {"", 600},         {"bogus", 600},       {"WAR", 600},     {"debug", 700},
        {"DEBUGGING", 700}, {"Debug2", 700},   {"information", 600}, {"Warning", 400}, {"fatal", 0},
        {"notset", 900},    {"Unknown", 1000}, {"crit", 200},        {" ERROR", 600},
    };
    for (const Case &c : cases)
        EXPECT_EQ(log4c_priority_from_string(c.text), c.priority) << (c.text ? c.text : "(null)");
}

TEST_F(CategoryTest, GetCreatesTheAncestors)
{
    log4c_category *abc = log4c_category_get("a.b.c");
    ASSERT_NE(abc, nullptr);
    // Three dotted levels plus root.
    EXPECT_EQ(log4c_category_factory->instances->count, 4u);
    const char *chain[] = {"a.b.c", "a.b", "a", "root"};
    const log4c_category *category = abc;
    for (const char *name : chain) {
        ASSERT_NE(category, nullptr);
        EXPECT_STREQ(category->name, name);
        EXPECT_EQ(category->priority, LOG4C_PRIORITY_NOTSET);
        EXPECT_EQ(category->additive, 1);
        EXPECT_EQ(category->appender, nullptr);
        // Looking a name up again must return the same object, which is why other tests can
        // compare category pointers.
        EXPECT_EQ(log4c_category_get(name), category);
        category = category->parent;
    }
    // Code that walks the parents stops on this null, found above root.
    EXPECT_EQ(category, nullptr);

    EXPECT_EQ(log4c_category_get(nullptr), nullptr);
    EXPECT_EQ(log4c_category_new(nullptr), nullptr);
    // The parent's name is the text before the last dot, even when that text is empty: ".x" hangs
    // below a category named "", which itself hangs below root. Names are case-sensitive, so
    // "Root" is an ordinary child of "root".
    EXPECT_STREQ(log4c_category_get(".x")->parent->name, "");
    EXPECT_EQ(log4c_category_get("")->parent, log4c_category_get("root"));
    EXPECT_STREQ(log4c_category_get("a.")->parent->name, "a");
    EXPECT_STREQ(log4c_category_get("Root")->parent->name, "root");
}

TEST_F(CategoryTest, DottedNamesUpToTheBoundMakeEveryAncestorOnce)
{
    // 129 dots in 259 characters: every prefix before a dot is an ancestor.
    std::string longest = "a";
    // The name starts at 1 character and gains 2 per step, so 129 steps give 1 + 2 * 129 = 259.
    while (longest.size() + 2 <= 259)
        longest += ".b";
    ASSERT_EQ(longest.size(), 259u);
    log4c_category *category = log4c_category_get(longest.c_str());
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(log4c_category_factory->instances->count, 131u); // 130 names and root
    std::string expected = longest;
    // Cutting the expected name at its last dot mirrors the step to the parent; the loop ends on
    // the first level, which has no dot.
    for (; expected.find('.') != std::string::npos; category = category->parent) {
        ASSERT_STREQ(category->name, expected.c_str());
        expected.erase(expected.rfind('.'));
    }
    EXPECT_STREQ(category->name, "a");
    EXPECT_STREQ(category->parent->name, "root");
    // A name below existing ancestors makes only what is missing.
    ASSERT_NE(log4c_category_get("a..x.y"), nullptr);
    // "a..x.y" needs "a..x" and "a." besides itself, while "a" already exists: 131 + 3 = 134.
    EXPECT_EQ(log4c_category_factory->instances->count, 134u);
    EXPECT_STREQ(log4c_category_get("a..x")->parent->name, "a.");

    // One character more, or 20 000 dots, is refused whole with a diagnostic
    // and makes nothing.
    fake.errorOn = true;
    // An unchanged allocation count shows that the length is checked before the first ancestor is
    // built.
    const int before = fake.allocations;
    EXPECT_EQ(log4c_category_get((longest + "c").c_str()), nullptr);
    EXPECT_EQ(log4c_category_get(std::string(20000, '.').c_str()), nullptr);
    EXPECT_EQ(fake.allocations, before);
    EXPECT_EQ(log4c_category_factory->instances->count, 134u);
    EXPECT_NE(standardError().find("category name of more than 259 characters is refused"), std::string::npos);
}

TEST_F(CategoryTest, AncestorsStayWholeWhenMemoryRunsOut)
{
    // Each allocation in turn fails: the category is absent or whole, and
    // the ancestors made before the failure serve the next attempt.
    for (long failAt = 0; failAt < 12; ++failAt) {
        // Each round needs an empty tree, or the categories of the previous round would satisfy
        // the lookup without allocating.
        resetLogging();
        fake.allocationsUntilFailure = failAt;
        log4c_category *failed = log4c_category_get("p.q.r.s");
        fake.allocationsUntilFailure = -1;
        // After a failed attempt the retry runs without an injected failure and continues from
        // whatever ancestors were left.
        log4c_category *category = failed ? failed : log4c_category_get("p.q.r.s");
        for (const char *name : {"p.q.r.s", "p.q.r", "p.q", "p", "root"}) {
            ASSERT_NE(category, nullptr) << failAt;
            EXPECT_STREQ(category->name, name) << failAt;
            EXPECT_EQ(log4c_category_get(name), category) << failAt;
            category = category->parent;
        }
        EXPECT_EQ(log4c_category_factory->instances->count, 5u) << failAt;
    }
}

TEST_F(CategoryTest, SettersReturnThePreviousValue)
{
    // A null category is answered with fixed values: 600 for a priority, -1 for the additivity and
    // null for the appender.
    EXPECT_EQ(log4c_category_set_priority(nullptr, 100), 600);
    EXPECT_EQ(log4c_category_set_additivity(nullptr, 0), -1);
    EXPECT_EQ(log4c_category_set_appender(nullptr, nullptr), nullptr);
    EXPECT_EQ(log4c_category_chained_priority(nullptr), 600);

    log4c_category *category = log4c_category_get("x");
    // 900 is NOTSET, the priority a new category starts with.
    EXPECT_EQ(log4c_category_set_priority(category, 400), 900);
    EXPECT_EQ(log4c_category_set_priority(category, 300), 400);
    EXPECT_EQ(log4c_category_set_additivity(category, 0), 1);
    log4c_appender *appender = log4c_appender_get("app");
    EXPECT_EQ(log4c_category_set_appender(category, appender), nullptr);
    EXPECT_EQ(log4c_category_set_appender(category, nullptr), appender);
}

TEST_F(CategoryTest, ThresholdsAreInheritedThroughNotset)
{
    log4c_category_set_appender(log4c_category_get("root"), recordingAppender("rec"));
    log4c_category *parent = log4c_category_get("p");
    log4c_category *child = log4c_category_get("p.c");
    // Nothing on the path up to root has a priority of its own, so the result is NOTSET itself. It
    // then acts as an ordinary threshold: 900 passes and 950 does not.
    EXPECT_EQ(log4c_category_chained_priority(child), 900);

    struct Case {
        const log4c_category *category;
        int priority;
        bool passes;
    };
    const Case open[] = {{child, 800, true}, {child, 900, true}, {child, 950, false}};
    for (const Case &c : open) {
        // The recorder counts through the whole test, so each case compares the difference.
        int before = g_recorder.appends;
        log4c_category_log(c.category, c.priority, "m");
        EXPECT_EQ(g_recorder.appends - before, c.passes ? 1 : 0) << c.priority;
    }

    // An event passes when its number is at most the threshold. The child is still NOTSET and
    // takes 400 from "p", so 400 passes, 500 is dropped and the negative -5 passes as well.
    log4c_category_set_priority(parent, 400);
    EXPECT_EQ(log4c_category_chained_priority(child), 400);
    const Case limited[] = {{parent, 0, true},  {parent, 400, true}, {parent, 401, false}, {parent, 500, false},
                            {child, 400, true}, {child, 500, false}, {child, -5, true}};
    for (const Case &c : limited) {
        int before = g_recorder.appends;
        log4c_category_log(c.category, c.priority, "m");
        EXPECT_EQ(g_recorder.appends - before, c.passes ? 1 : 0) << c.category->name << " " << c.priority;
    }
}

TEST_F(CategoryTest, LogOperationsSetTheMarkOnlyWhenThePriorityPasses)
{
    log4c_category_set_appender(log4c_category_get("root"), recordingAppender("rec"));
    log4c_category *category = log4c_category_get("c");
    log4c_category_set_priority(category, 600);
    log4c_category_log_entry(category, 600, "in");
    EXPECT_EQ(indent_mark, LOG4C_MARK_ENTRY);
    // 700 is above the threshold of 600, so the call leaves before it touches the mark.
    log4c_category_log_exit(category, 700, "dropped");
    EXPECT_EQ(indent_mark, LOG4C_MARK_ENTRY);
    log4c_category_log_exit(category, 300, "out");
    EXPECT_EQ(indent_mark, LOG4C_MARK_EXIT);
    log4c_category_log(category, 600, "plain");
    EXPECT_EQ(indent_mark, LOG4C_MARK_PLAIN);
    EXPECT_EQ(g_recorder.messages, (std::vector<std::string>{"in", "out", "plain"}));
    EXPECT_EQ(g_recorder.priorities, (std::vector<int>{600, 300, 600}));
}

TEST_F(CategoryTest, NothingIsFormattedWithoutAnAppender)
{
    log4c_category *category = log4c_category_get("lonely.child");
    // Counted after the lookup, because making the categories allocates.
    int allocations = fake.allocations;
    log4c_category_log_exit(category, 300, "nowhere");
    EXPECT_EQ(fake.allocations, allocations);
    EXPECT_EQ(fake.clockReads, 0);
    EXPECT_EQ(indent_mark, LOG4C_MARK_EXIT); // set before the dispatch looks for appenders
    // There is no expectation here: the call only has to return when given a null category.
    log4c_category_dispatch(nullptr, nullptr, 300, "x");
}

TEST_F(CategoryTest, EachEventReachesTheNearestAppenderOnly)
{
    // Both appenders record into g_recorder, so its count covers deliveries to either of them.
    log4c_appender *rootAppender = recordingAppender("root-app");
    log4c_appender *ownAppender = recordingAppender("own-app");
    log4c_category_set_appender(log4c_category_get("root"), rootAppender);

    log4c_category *inherits = log4c_category_get("a.b");
    log4c_category_log(inherits, 300, "to root");
    EXPECT_EQ(g_recorder.appends, 1);

    // A non-additive category without appender: formatted, written nowhere.
    log4c_category *stops = log4c_category_get("a.stop");
    log4c_category_set_additivity(stops, 0);
    // A clock reading serves as the trace that the event was prepared, even though no appender
    // receives it.
    int clockReads = fake.clockReads;
    log4c_category_log(stops, 300, "nowhere");
    EXPECT_EQ(fake.clockReads, clockReads + 1);
    EXPECT_EQ(g_recorder.appends, 1);
    // Whatever the additivity of the ancestors, an own appender writes.
    log4c_category_set_appender(log4c_category_get("a.stop.own"), ownAppender);
    log4c_category_log(log4c_category_get("a.stop.own"), 300, "own");
    log4c_category_log(log4c_category_get("a.stop.own.deeper"), 300, "deeper");
    // The one earlier event plus these two, each written once. "deeper" has no appender and uses
    // the one of "a.stop.own".
    EXPECT_EQ(g_recorder.appends, 3);
    EXPECT_EQ(g_recorder.messages.back(), "deeper");
}

TEST_F(CategoryTest, MessageIsTakenLiterally)
{
    log4c_category_set_appender(log4c_category_get("root"), recordingAppender("rec", log4c_layout_get("basic")));
    for (int bufsize : {0, 64}) {
        g_log4c_config.bufsize = bufsize;
        // Used as a format string, this text would fetch arguments that were not passed. Both
        // buffer modes have to copy it unchanged.
        log4c_category_log(log4c_category_get("pct"), 300, "100% %d %s %n");
        EXPECT_EQ(g_recorder.rendered.back(), "ERROR    pct - 100% %d %s %n\n");
    }
    // With a bufsize of 0 the recorder sees a size of 512; a fixed size of 64 is passed on as set.
    EXPECT_EQ(g_recorder.bufferSizes, (std::vector<uint64_t>{512, 64}));
}

TEST_F(CategoryTest, FixedBufferCutsLongMessages)
{
    log4c_category_set_appender(log4c_category_get("root"), recordingAppender("rec"));
    fake.environment["SD_ERROR"] = "";
    const std::string twenty = "abcdefghijklmnopqrst";
    g_log4c_config.bufsize = 16;
    log4c_category *category = log4c_category_get("c");
    int allocations = fake.allocations;
    log4c_category_log(category, 300, twenty.c_str());
    EXPECT_EQ(fake.allocations, allocations); // no heap use in the fixed mode
    // One of the 16 bytes holds the terminating null, which leaves 15 characters.
    EXPECT_EQ(g_recorder.messages.back(), twenty.substr(0, 15));
    EXPECT_EQ(standardError(), "[ERROR] truncating message of 20 bytes (bufsize = 16)\n");

    // A message that fits, exactly or with room, is not reported.
    for (const std::string &fits : {twenty.substr(0, 15), std::string("short")}) {
        log4c_category_log(log4c_category_get("c"), 300, fits.c_str());
        EXPECT_EQ(g_recorder.messages.back(), fits);
    }
    // Reading does not clear the captured text, so an unchanged value proves that neither fitting
    // message added a report.
    EXPECT_EQ(standardError(), "[ERROR] truncating message of 20 bytes (bufsize = 16)\n");

    // A size too large for the call's stack gives the same output from the heap.
    const int large = 1 << 20;
    // 1 << 20 is 1048576, so the message below has 1048586 characters and is cut to 1048575.
    g_log4c_config.bufsize = large;
    const std::string huge(large + 10, 'x');
    log4c_category_log(log4c_category_get("c"), 300, huge.c_str());
    EXPECT_EQ(g_recorder.messages.back(), huge.substr(0, large - 1));
    EXPECT_EQ(g_recorder.bufferSizes.back(), static_cast<uint64_t>(large));
    EXPECT_NE(standardError().find("truncating message of 1048586 bytes (bufsize = 1048576)"), std::string::npos);
}

TEST_F(CategoryTest, DynamicModeKeepsTheWholeText)
{
    log4c_category_set_appender(log4c_category_get("root"), recordingAppender("rec"));
    // Far longer than the 512 bytes the recorder sees in dynamic mode, so the text has to survive
    // without a cut or a diagnostic.
    const std::string long_text(5000, 'y');
    log4c_category_log(log4c_category_get("c"), 300, long_text.c_str());
    EXPECT_EQ(g_recorder.messages.back(), long_text);
    EXPECT_EQ(standardError(), "");
}

TEST_F(CategoryTest, ExhaustedMemoryGivesNoCategory)
{
    // Each allocation in turn fails; the tree never holds a half-made category.
    for (int fail = 0; fail < 12; ++fail) {
        resetLogging();
        PlatformCalls failing = fake.calls();
        // Lambdas without captures convert to plain function pointers, so the countdown they share
        // must be static. It is assigned separately because a static initialiser would run in the
        // first round only.
        static int remaining;
        remaining = fail;
        failing.calloc = [](size_t count, size_t size) -> void * {
            // With fail = 2 the first two calls see 2 and 1 and succeed, the third sees 0 and
            // fails, and later ones see negative numbers and succeed. Exactly one allocation
            // fails, counted over calloc and malloc together.
            return remaining-- == 0 ? nullptr : platform_system().calloc(count, size);
        };
        failing.malloc = [](size_t size) -> void * {
            return remaining-- == 0 ? nullptr : platform_system().malloc(size);
        };
        platform_install(&failing);
        log4c_category *category = log4c_category_get("a.b");
        // The fixture's calls return before the checks, so the countdown ends with the lookup it
        // was meant for.
        platform_install(&fake.calls());
        if (category) {
            EXPECT_STREQ(category->parent->name, "a");
            EXPECT_STREQ(category->parent->parent->name, "root");
        } else if (log4c_category_factory) {
            for (sd_hash_entry *entry = sd_hash_first(log4c_category_factory->instances); entry;
                 entry = sd_hash_next(entry)) {
                auto *held = static_cast<log4c_category *>(entry->data);
                // Root is the one category allowed to have no parent; another without one would
                // cut its inheritance short.
                EXPECT_TRUE(strcmp(held->name, "root") == 0 || held->parent) << held->name;
            }
        }
    }
}

} // namespace
