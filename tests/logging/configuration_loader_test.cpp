// The configuration loader: root checks, the depth table, each element
// handler, the options with their conversions and diagnostics, the size syntax
// and the indentation unit.
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/common/logging_fixture.h"
#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "logging/inc/layout.h"
#include "logging/inc/loader.h"
#include "logging/inc/rollingpolicy.h"

namespace {

using tuxantest::LoggingConfigTest;

// Each test writes a configuration document to a file, loads it through log4c_load_config, and
// then looks at what the load left behind: g_log4c_config, the depth table, the category,
// appender, layout and policy objects, and the diagnostics text. These are globals that outlive a
// single load, so tests that load twice rely on what the previous load left in them. The type
// registration in SetUp has to come before a load, since type names in a document are resolved
// against it.
class LogConfigLoaderTest : public LoggingConfigTest {
protected:
    // The types the start-up registers before it loads.
    void SetUp() override
    {
        LoggingConfigTest::SetUp();
        // Tests compare type pointers with these four objects, so names such as "dated" and
        // "stream2" resolve because of these calls. No rolling policy type is registered, which is
        // why SizeWindowPolicy expects a null type.
        log4c_layout_type_set(&log4c_layout_type_basic);
        log4c_layout_type_set(&log4c_layout_type_dated);
        log4c_appender_type_set(&log4c_appender_type_stream);
        log4c_appender_type_set(&log4c_appender_type_stream2);
    }

    // Loads a document given as text; the result of log4c_load_config.
    int load(const std::string &document)
    {
        // The counter is raised before use, so the loads of one test read log4crc1.xml,
        // log4crc2.xml and so on, and no document overwrites an earlier one.
        return log4c_load_config(pathOf(write("log4crc" + std::to_string(++loads) + ".xml", document)).c_str());
    }

    // Returns the names in table order with unused entries as "", so comparing the result with a
    // list checks the entry count as well as the names.
    std::vector<std::string> tableNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < indent_table_count; ++i)
            names.emplace_back(indent_table[i].name);
        return names;
    }

    // Documents written so far. Google Test builds a new fixture object for each test, so it
    // starts at 0 every time.
    int loads = 0;
};

// A missing version is accepted, but one that is present must equal "1.2.1" exactly; even a
// trailing space is a mismatch. The bufsize option is the probe: 64 means the document was
// applied, 0 that nothing of it was.
TEST_F(LogConfigLoaderTest, RootAndVersionDecideWhetherAnythingIsApplied)
{
    struct Case {
        const char *document;
        int result;
        const char *error; // expected in the diagnostics, or null
    };
    // The last two documents, one with an unclosed root and one empty, must fail with -1, but no
    // particular error text is required of them.
    const Case cases[] = {
        {"<log4c><config><bufsize>64</bufsize></config></log4c>", 0, nullptr},
        {"<log4c version=\"1.2.1\"><config><bufsize>64</bufsize></config></log4c>", 0, nullptr},
        {"<log4c version=\"1.2.1 \"><config><bufsize>64</bufsize></config></log4c>", -1,
         "[ERROR] version mismatch: 1.2.1 != 1.2.1 \n"},
        {"<log4c version=\"1.2\"><config><bufsize>64</bufsize></config></log4c>", -1,
         "[ERROR] version mismatch: 1.2.1 != 1.2\n"},
        {"<Log4c><config><bufsize>64</bufsize></config></Log4c>", -1, "[ERROR] invalid root name Log4c\n"},
        {"<log4c><config><bufsize>64</bufsize></config>", -1, nullptr},
        {"", -1, nullptr},
    };
    fake.errorOn = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        // Without this reset the 64 set by an accepted case would still be there for the next one,
        // and a refused document would look as if it had been applied.
        g_log4c_config.bufsize = 0;
        EXPECT_EQ(load(c.document), c.result);
        EXPECT_EQ(g_log4c_config.bufsize, c.result == 0 ? 64 : 0);
        std::string errors = diagnostics();
        if (c.error) {
            EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        }
    }
    EXPECT_EQ(log4c_load_config(pathOf(directory / "missing.xml").c_str()), -1);
}

// The table gets one entry for each category, filled with the distinct appender names in order of
// first use. Three categories naming A, B and A therefore give "A", "B" and one unused entry.
TEST_F(LogConfigLoaderTest, DepthTableListsEachAppenderOnceAndGrowsWithEveryLoad)
{
    ASSERT_EQ(load("<log4c>"
                   "<category name='a' appender='A'/>"
                   "<category name='b' appender='B'/>"
                   "<category name='c' appender='A'/>"
                   "<appender name='A'/>"
                   "</log4c>"),
              0);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"A", "B", ""}));
    // Non-zero depths are planted so that the zeros expected after the next load prove a reset and
    // not just an untouched table.
    indent_table[0].depth = 4;
    indent_table[1].depth = -2;

    // A second load adds its categories to the count, then clears and refills.
    ASSERT_EQ(load("<log4c><category name='x' appender='B'/><category name='y'/></log4c>"), 0);
    // The count goes from 3 to 3 + 2 = 5. The old names are gone, B moves to the first entry, and
    // the category without an appender takes none.
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"B", "", "", "", ""}));
    for (int i = 0; i < indent_table_count; ++i)
        EXPECT_EQ(indent_table[i].depth, 0);

    // A load without categories still clears the depths.
    indent_table[0].depth = 3;
    ASSERT_EQ(load("<log4c/>"), 0);
    // No categories means nothing is added to the count, yet the name B is cleared along with the
    // depth.
    EXPECT_EQ(indent_table_count, 5);
    EXPECT_EQ(indent_table[0].name[0], '\0');
    EXPECT_EQ(indent_table[0].depth, 0);
}

// An empty appender name is already in the table: every unused entry holds it.
TEST_F(LogConfigLoaderTest, EmptyAppenderNameTakesNoEntryOfItsOwn)
{
    // Three categories make three entries, but the two empty names use none of them, so B lands in
    // the first one.
    ASSERT_EQ(load("<log4c>"
                   "<category name='a' appender=''/>"
                   "<category name='b' appender='B'/>"
                   "<category name='c' appender=''/>"
                   "</log4c>"),
              0);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"B", "", ""}));
}

// The appender number is i % 20000, so the second half of the categories repeats the names of the
// first half. Every one of those repeats has to be found in the table, which makes a slow lookup
// show up as a long running time.
TEST_F(LogConfigLoaderTest, FortyThousandCategoriesEachWithItsAppender)
{
    // Once quadratic in the number of categories (seconds at attach).
    std::string document = "<log4c>";
    for (int i = 0; i < 40000; ++i)
        document += "<category name='c" + std::to_string(i) + ".x' appender='A" + std::to_string(i % 20000) + "'/>";
    ASSERT_EQ(load(document + "</log4c>"), 0);
    ASSERT_EQ(indent_table_count, 40000);
    EXPECT_STREQ(indent_table[0].name, "A0");
    EXPECT_STREQ(indent_table[19999].name, "A19999");
    // Of the 40000 entries only 20000 hold a name, so this is the first unused one.
    EXPECT_EQ(indent_table[20000].name[0], '\0');
    // Each name such as "c7.x" also creates its parent "c7": 2 * 40000 categories, plus the root.
    EXPECT_EQ(log4c_category_factory->instances->count, 80001u);
}

// The limit lies between 259 and 260 characters. A name beyond it costs the category its place in
// the depth table, but neither the load nor the appender itself fails.
TEST_F(LogConfigLoaderTest, AppenderNameTooLongForTheDepthTableIsLeftOut)
{
    // The short name is the long one without its last character, so a shortened copy of the long
    // name would collide with it.
    std::string cut(259, 'n');
    std::string tooLong = cut + "x";
    fake.errorOn = true;
    ASSERT_EQ(load("<log4c><category name='a' appender='" + tooLong +
                   "'/>"
                   "<category name='b' appender='" +
                   cut + "'/></log4c>"),
              0);
    // The 259-character name is kept whole; the longer one is not cut into it.
    EXPECT_EQ(tableNames(), (std::vector<std::string>{cut, ""}));
    // A shortened long name would give the same table, so this message is what tells leaving out
    // from cutting.
    EXPECT_NE(diagnostics().find("too long"), std::string::npos);
    // The category still has its appender, under its full name.
    log4c_category *a = log4c_category_get("a");
    ASSERT_NE(a->appender, nullptr);
    EXPECT_EQ(std::string(a->appender->name), tooLong);
}

// A size is a decimal number with an optional KB, MB or GB in capitals, each a power of 1024.
// Leading blanks are skipped, other suffixes leave the plain number, and negative or non-numeric
// text gives 0.
TEST_F(LogConfigLoaderTest, SizeSyntax)
{
    struct Case {
        const char *text;
        int value;
        bool suffixDiagnostic;
    };
    // " 7KB" is 7 * 1024 = 7168, while "10K" and "10kb" stay 10 without complaint. A lone B after
    // digits is the case that reports a wrong suffix; "B" without digits is simply 0. 2GB is
    // 2147483648, one above INT32_MAX, and 4095MB is 4293918720, which would still fit an unsigned
    // 32-bit value but not a signed one.
    const Case cases[] = {
        {"1KB", 1024, false},
        {"20MB", 20 << 20, false},
        {"1GB", 1 << 30, false},
        {" 7KB", 7168, false},
        {"10K", 10, false},
        {"10kb", 10, false},
        {"10", 10, false},
        {"10B", 10, true},
        {"B", 0, false},
        {"0", 0, false},
        {"0KB", 0, false},
        {"-5KB", 0, false},
        {"abc", 0, false},
        // 2 GB and more stop at the largest 32-bit size.
        {"2GB", INT32_MAX, false},
        {"4095MB", INT32_MAX, false},
        {"99999999999", INT32_MAX, false},
        {"99999999999KB", INT32_MAX, false},
    };
    fake.debugOn = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(log4c_parse_size(c.text), c.value);
        std::string debug = diagnostics();
        EXPECT_EQ(debug.find("Wrong suffix parsing size in bytes for string") != std::string::npos, c.suffixDiagnostic);
        // The "Parsed size" line is expected for positive results; a result of 0 must not print
        // it.
        if (c.value > 0) {
            EXPECT_NE(debug.find("[DEBUG] Parsed size parameter " + std::string(c.text) + " to value " +
                                 std::to_string(c.value) + "\n"),
                      std::string::npos)
                << debug;
        } else {
            EXPECT_EQ(debug.find("Parsed size parameter"), std::string::npos);
        }
    }
    // A null text counts as size 0, like an empty or unreadable one.
    EXPECT_EQ(log4c_parse_size(nullptr), 0);
}

// Shows which option uses which conversion: bufsize takes the size syntax, debug reads its "level"
// attribute, and nbmaxfile and filesize take a plain decimal. An unknown option does not make the
// load fail.
TEST_F(LogConfigLoaderTest, OptionsConvertAndReport)
{
    fake.debugOn = true;
    ASSERT_EQ(load("<log4c><config>"
                   "<nocleanup>1</nocleanup>"
                   "<bufsize>2KB</bufsize>"
                   "<debug level='3'/>"
                   "<reread>0</reread>"
                   "<nbmaxfile> 3x</nbmaxfile>"
                   "<filesize>1MB</filesize>"
                   "<unknown>5</unknown>"
                   "</config></log4c>"),
              0);
    EXPECT_EQ(g_log4c_config.nocleanup, 1);
    EXPECT_EQ(g_log4c_config.bufsize, 2048);
    EXPECT_EQ(g_log4c_config.debug, 3);
    EXPECT_EQ(g_log4c_config.reread, 0);
    // Reading " 3x" skips the leading blank and stops at the first character that is no digit.
    EXPECT_EQ(nbmaxfile, 3);
    EXPECT_EQ(filesize, 1); // a plain decimal, not the size syntax
    std::string debug = diagnostics();
    // Setting reread to 0 prints two lines, the value itself and then the deactivation.
    for (const char *line : {"[DEBUG] deactivating log4c cleanup\n", "[DEBUG] using fixed buffer size of 2048 bytes\n",
                             "[DEBUG] activating log4c debugging. level = 3\n", "[DEBUG] log4crc reread is 0\n",
                             "[DEBUG] deactivating log4crc reread\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << debug;
    EXPECT_EQ(debug.find("deactivating log4c nbmaxfile"), std::string::npos);

    // A second load changes only what it names; empty values read as 0.
    g_log4c_config.nocleanup = 0;
    // A self-closed element and an empty pair of tags are both read as 0, and both count as
    // setting the option.
    ASSERT_EQ(load("<log4c><config><bufsize>0</bufsize><nbmaxfile/><filesize></filesize><debug/>"
                   "</config></log4c>"),
              0);
    EXPECT_EQ(g_log4c_config.bufsize, 0);
    EXPECT_EQ(nbmaxfile, 0);
    EXPECT_EQ(filesize, 0);
    EXPECT_EQ(g_log4c_config.debug, 3); // "debug" without "level" does nothing
    // This holds only the text since the previous diagnostics() call. The first load did print
    // "activating log4c debugging", so the last check of this test depends on that.
    debug = diagnostics();
    for (const char *line : {"[DEBUG] using dynamic allocated buffer\n", "[DEBUG] deactivating log4c nbmaxfile\n",
                             "[DEBUG] deactivating log4c filesize\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << debug;
    EXPECT_EQ(debug.find("activating log4c debugging"), std::string::npos);
}

// The order matters: cleanup='0' first raises nocleanup to 1, so the 0 after cleanup='1' proves
// that the attribute was written and not left at its start value.
TEST_F(LogConfigLoaderTest, RootCleanupAttributeIsTheInverseOfNocleanup)
{
    fake.debugOn = true;
    ASSERT_EQ(load("<log4c cleanup='0'/>"), 0);
    EXPECT_EQ(g_log4c_config.nocleanup, 1);
    EXPECT_NE(diagnostics().find("[DEBUG] attribute \"cleanup\" is deprecated\n"), std::string::npos);
    ASSERT_EQ(load("<log4c cleanup='1'/>"), 0);
    EXPECT_EQ(g_log4c_config.nocleanup, 0);
}

// The two characters backslash and t become one tab, and everything else is kept as written,
// including a capital T and a backslash at the end.
TEST_F(LogConfigLoaderTest, IndentationUnit)
{
    struct Case {
        const char *written;
        const char *unit;
    };
    // In the fourth case the file holds a, two backslashes, t, b and a backslash. The first
    // backslash does not escape the second: it stays, and the second joins the t to form the tab.
    const Case cases[] = {
        {"\\t", "\t"}, {"\\t\\t", "\t\t"}, {"\\T", "\\T"}, {"a\\\\tb\\", "a\\\tb\\"}, {"  ", "  "}, {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        // Each load replaces the unit of the previous one.
        ASSERT_EQ(load(std::string("<log4c><config><indentation type='") + c.written + "'/></config></log4c>"), 0);
        // An empty type sets an empty unit, not a null one.
        ASSERT_NE(indent_unit, nullptr);
        EXPECT_EQ(std::string(indent_unit), c.unit);
    }
    // Two options in one file: the last one wins.
    ASSERT_EQ(load("<log4c><config><indentation type='\\t\\t\\t'/><indentation type='--'/></config></log4c>"), 0);
    EXPECT_EQ(std::string(indent_unit), "--");
    // Without "type" the unit stays.
    ASSERT_EQ(load("<log4c><config><indentation/></config></log4c>"), 0);
    EXPECT_EQ(std::string(indent_unit), "--");
}

// Elements with the same name work on the same category: the three for "d" build up one object. A
// missing name or a bad additivity is reported, but the load goes on and still returns 0.
TEST_F(LogConfigLoaderTest, CategoryElement)
{
    fake.errorOn = true;
    ASSERT_EQ(load("<log4c>"
                   "<category priority='debug' appender='A'/>"
                   "<category name='a.b' priority='debug' additivity='FALSE' appender='A'/>"
                   "<category name='c' priority='verbose' additivity='True'/>"
                   "<category name='d' additivity='maybe'/>"
                   "<category name='d' appender='B'/>"
                   "<category name='d' appender='C'/>"
                   "</log4c>"),
              0);
    std::string errors = diagnostics();
    EXPECT_NE(errors.find("[ERROR] attribute \"name\" is missing\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("[ERROR] additivity value is invalid : maybe\n"), std::string::npos) << errors;

    log4c_category *ab = log4c_category_get("a.b");
    EXPECT_EQ(ab->priority, 700);
    // Additivity is read without regard to case: FALSE gives 0 here and True gives 1 for "c".
    EXPECT_EQ(ab->additive, 0);
    ASSERT_NE(ab->appender, nullptr);
    EXPECT_STREQ(ab->appender->name, "A");
    // No element names "a"; the dotted name "a.b" makes it the parent.
    EXPECT_EQ(ab->parent, log4c_category_get("a"));
    EXPECT_EQ(log4c_category_get("c")->priority, 600);
    EXPECT_EQ(log4c_category_get("c")->additive, 1);
    log4c_category *d = log4c_category_get("d");
    // The invalid word "maybe" leaves the additivity at 1, and a category without a priority
    // attribute holds 900.
    EXPECT_EQ(d->additive, 1);
    EXPECT_EQ(d->priority, 900);
    EXPECT_STREQ(d->appender->name, "C"); // a later element replaces the appender
}

// An appender may name a layout whose element comes later, because both refer to the same layout
// object by name and the later element gives it its type.
TEST_F(LogConfigLoaderTest, AppenderAndLayoutElements)
{
    fake.errorOn = true;
    ASSERT_EQ(load("<log4c>"
                   "<appender name='two' type='stream2' layout='later'/>"
                   "<appender name='wrong' type='dated'/>"
                   "<appender name='plain'/>"
                   "<appender type='stream'/>"
                   "<layout name='later' type='dated'/>"
                   "<layout name='odd' type='bogus'/>"
                   "<layout type='basic'/>"
                   "</log4c>"),
              0);
    EXPECT_NE(diagnostics().find("[ERROR] attribute \"name\" is missing\n"), std::string::npos);

    log4c_appender *two = log4c_appender_get("two");
    EXPECT_EQ(two->type, &log4c_appender_type_stream2);
    ASSERT_NE(two->layout, nullptr);
    EXPECT_STREQ(two->layout->name, "later");
    // The layout named before its element exists has the type its element gives.
    EXPECT_EQ(two->layout->type, &log4c_layout_type_dated);
    // "dated" is registered as a layout type only, so as an appender type it is unknown and leaves
    // null. An absent type differs from an unknown one: the appender "plain" falls back to the
    // stream type.
    EXPECT_EQ(log4c_appender_get("wrong")->type, nullptr);
    EXPECT_EQ(log4c_appender_get("plain")->type, &log4c_appender_type_stream);
    EXPECT_EQ(log4c_layout_get("odd")->type, nullptr);
}

// The type name is recognised in either case, and its extra attributes go into a record in the
// appender's udata. Attributes that are absent appear as "(not set)" in the diagnostics and as
// null in the record.
TEST_F(LogConfigLoaderTest, RollingFileAppenderKeepsItsRecordAndInitialisesThePolicy)
{
    fake.debugOn = true;
    ASSERT_EQ(load("<log4c>"
                   "<appender name='roll' type='RollingFile' logdir='logs' rollingpolicy='pol' layout='dated'/>"
                   "<appender name='bare' type='rollingfile' prefix='p'/>"
                   "</log4c>"),
              0);
    std::string debug = diagnostics();
    EXPECT_NE(debug.find("[DEBUG] appender_load[name='roll'\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("[DEBUG] appender type is 'RollingFile'\n"), std::string::npos);
    EXPECT_NE(debug.find("[DEBUG] logdir='logs', prefix='(not set)', rollingpolicy='pol'\n"), std::string::npos);
    EXPECT_NE(debug.find("[DEBUG] logdir='(not set)', prefix='p', rollingpolicy='(not set)'\n"), std::string::npos);
    EXPECT_NE(debug.find("[DEBUG] no rollingpolicy name specified--will default\n"), std::string::npos);

    log4c_appender *roll = log4c_appender_get("roll");
    EXPECT_EQ(roll->type, nullptr); // no appender type has that name
    ASSERT_NE(roll->udata, nullptr);
    auto *record = static_cast<log4c_rollingfile_udata *>(roll->udata);
    EXPECT_STREQ(record->logdir, "logs");
    EXPECT_EQ(record->prefix, nullptr);
    log4c_rollingpolicy *policy = log4c_rollingpolicy_get("pol");
    // The link runs both ways: the record points to its policy, and the policy hands back the same
    // record.
    EXPECT_EQ(record->policy, policy);
    EXPECT_EQ(log4c_rollingpolicy_get_file_udata(policy), record);
    // With no rollingpolicy named, the appender ends up without a record, even though its prefix
    // was read and reported.
    EXPECT_EQ(log4c_appender_get("bare")->udata, nullptr);
}

// The first sizewin element for a policy creates its udata, and a later one for the same name
// updates it. The default size of 20480 replaces a 0 only on creation.
TEST_F(LogConfigLoaderTest, SizeWindowPolicy)
{
    fake.debugOn = true;
    ASSERT_EQ(load("<log4c>"
                   "<rollingpolicy name='fresh' type='sizewin' maxnum='4'/>"
                   "<rollingpolicy name='sized' type='SizeWin' maxsize='3KB'/>"
                   "<rollingpolicy name='sized' type='sizewin' maxsize='0' maxnum='2'/>"
                   "<rollingpolicy type='sizewin'/>"
                   "<rollingpolicy name='other' type='none'/>"
                   "<rollingpolicy name='blank' type='sizewin' maxsize=''/>"
                   "</log4c>"),
              0);
    std::string debug = diagnostics();
    EXPECT_NE(debug.find("[DEBUG] type='sizewin', maxsize='(not set)', maxnum='4', rpolicyname='fresh'\n"),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("[DEBUG] creating new sizewin udata for this policy\n"), std::string::npos);
    // An absent maxsize and an empty one both parse to 0 and so get the default; they differ only
    // in how the message shows them.
    EXPECT_NE(debug.find("[DEBUG] When parsing (not set) a size of 0 was returned. Default size 20480 will be used\n"),
              std::string::npos);
    // An empty text is shown as it stands.
    EXPECT_NE(debug.find("[DEBUG] When parsing  a size of 0 was returned. Default size 20480 will be used\n"),
              std::string::npos);
    EXPECT_NE(debug.find("[DEBUG] policy already has a sizewin udata--just updating params\n"), std::string::npos);

    auto *fresh = static_cast<log4c_sizewin_udata *>(log4c_rollingpolicy_get_udata(log4c_rollingpolicy_get("fresh")));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->maxsize, 20480);
    EXPECT_EQ(fresh->maxnum, 4);
    auto *sized = static_cast<log4c_sizewin_udata *>(log4c_rollingpolicy_get_udata(log4c_rollingpolicy_get("sized")));
    ASSERT_NE(sized, nullptr);
    // The first element set 3 * 1024 = 3072, then maxsize='0' overwrote it. Putting the default in
    // here would change what an explicit 0 means in an update.
    EXPECT_EQ(sized->maxsize, 0); // an update keeps a 0 size
    EXPECT_EQ(sized->maxnum, 2);
    log4c_rollingpolicy *other = log4c_rollingpolicy_get("other");
    EXPECT_EQ(other->type, nullptr); // no policy type is registered
    EXPECT_EQ(log4c_rollingpolicy_get_udata(other), nullptr);
}

// The start-up's diagnostics, whole and in order, on its two failures.
TEST_F(LogConfigLoaderTest, StartUpDiagnosticsInOrder)
{
    const std::string dir = pathOf(directory);
    // Both attempts must start with these lines, so a failed start-up does not keep the next call
    // from running in full.
    const std::string head = "[DEBUG] log4c_init[\n"
                             "[DEBUG] intializing default types: appenders, layouts, rollingpolicies\n";
    fake.debugOn = fake.errorOn = true;

    // An empty file: refused before anything else, without a closing frame.
    write("log4crc.xml", "");
    EXPECT_EQ(log4c_init(dir.c_str(), "ERROR", "TUXAN"), -1);
    EXPECT_EQ(diagnostics(), head + "[ERROR] file " + dir + "\\log4crc.xml empty\n");
    // The refusal comes before the appenders are set up, so the root category has none.
    EXPECT_EQ(log4c_category_get("root")->appender, nullptr);

    // A missing file: the base path's check, the failed load, then the appenders.
    std::filesystem::remove(directory / "log4crc.xml");
    EXPECT_EQ(log4c_init(dir.c_str(), "ERROR", "TUXAN"), -1);
    std::string debug = diagnostics();
    // The path without its extension is checked first and does not exist; the .xml file is then
    // tried even so.
    const std::string expected = head + "[DEBUG] checking for conf file at '" + dir + "\\log4crc'\n" +
                                 "[ERROR] sd_stat_ctime " + dir + "\\log4crc failed\n" + "[DEBUG] parsing file '" +
                                 dir + "\\log4crc.xml'\n\n";
    EXPECT_EQ(debug.substr(0, expected.size()), expected) << debug;
    const std::string tail = "[ERROR] loading " + dir + "\\log4crc.xml failed\n[DEBUG] ]\n";
    // The subtraction below is unsigned: with a shorter text it would wrap round and make substr
    // throw. What the failed load prints between the two compared ends is left open.
    ASSERT_GE(debug.size(), tail.size());
    EXPECT_EQ(debug.substr(debug.size() - tail.size()), tail) << debug;
    // Unlike the empty file, a missing one still leaves the root category with its appender,
    // although the result is -1 as well.
    EXPECT_STREQ(log4c_category_get("root")->appender->name, "TUXAN");
}

} // namespace
