// Logging start-up and shutdown: the configuration file found, loaded and
// refused, the appenders installed on the root category, and what the
// shutdown releases.
#include <string>

#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "tests/common/logging_fixture.h"

namespace {

namespace fs = std::filesystem;
using tuxantest::kValidConfig;
using tuxantest::LoggingConfigTest;

class StartupTest : public LoggingConfigTest {
protected:
    std::string dir() const { return pathOf(directory); }
};

TEST_F(StartupTest, StartsFromAValidFileAndInstallsTheSecondAppenderOnRoot)
{
    write("log4crc.xml", kValidConfig);
    fake.debugOn = true;
    EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), 0);
    EXPECT_EQ(log4c_is_initialized(), 1);
    EXPECT_STREQ(rootAppender(), "TUXAN");
    EXPECT_EQ(g_log4c_config.bufsize, 128);
    // Both names exist; the file's definition of TUXAN was kept.
    EXPECT_EQ(log4c_appender_get("TUXAN")->type, &log4c_appender_type_stream2);
    EXPECT_EQ(log4c_appender_get("ERROR")->type, &log4c_appender_type_stream);
    std::string debug = diagnostics();
    EXPECT_EQ(debug.find("[DEBUG] log4c_init[\n"), 0u) << debug;
    EXPECT_NE(debug.find("[DEBUG] checking for conf file at '" + dir() + "\\log4crc'\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("[DEBUG] loading " + dir() + "\\log4crc.xml succeeded\n"), std::string::npos) << debug;

    // Already started: nothing happens, whatever the arguments.
    EXPECT_EQ(log4c_init("nowhere", "other", nullptr), 0);
    EXPECT_STREQ(rootAppender(), "TUXAN");
    EXPECT_NE(diagnostics().find("[DEBUG] log4c already initialized ]\n"), std::string::npos);

    EXPECT_EQ(log4c_fini(), 0);
    EXPECT_EQ(log4c_is_initialized(), 0);
    // Restart after a clean shutdown: the factories are made anew.
    EXPECT_EQ(log4c_init(dir().c_str(), nullptr, "TUXAN"), 0);
    EXPECT_EQ(log4c_is_initialized(), 1);
    EXPECT_EQ(log4c_appender_get("TUXAN")->type, &log4c_appender_type_stream2);
}

TEST_F(StartupTest, MissingFileFailsButInstallsTheAppenders)
{
    fake.errorOn = true;
    EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), -1);
    EXPECT_EQ(log4c_is_initialized(), 0);
    EXPECT_STREQ(rootAppender(), "TUXAN");
    std::string errors = diagnostics();
    EXPECT_NE(errors.find("[ERROR] sd_stat_ctime " + dir() + "\\log4crc failed\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("[ERROR] loading " + dir() + "\\log4crc.xml failed\n"), std::string::npos) << errors;

    // The next start-up tries again from the beginning.
    write("log4crc.xml", kValidConfig);
    EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), 0);
    EXPECT_EQ(log4c_is_initialized(), 1);
}

// Without a diagnostic to show, a retry of a missing file does less work;
// its outcome stays the same, and each diagnostic appears when switched on.
TEST_F(StartupTest, MissingFileFailsAlikeWhateverTheDiagnostics)
{
    struct Case {
        bool debugOn, errorOn;
    };
    for (const Case &c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string("SD_DEBUG ") + (c.debugOn ? "on" : "off") + ", SD_ERROR " +
                     (c.errorOn ? "on" : "off"));
        log4c_category_set_appender(log4c_category_get("root"), nullptr);
        fake.debugOn = c.debugOn;
        fake.errorOn = c.errorOn;
        diagnostics();
        EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), -1);
        EXPECT_EQ(log4c_is_initialized(), 0);
        EXPECT_STREQ(rootAppender(), "TUXAN");
        std::string shown = diagnostics();
        EXPECT_EQ(shown.find("[DEBUG] parsing file '" + dir() + "\\log4crc.xml'") != std::string::npos, c.debugOn)
            << shown;
        EXPECT_EQ(shown.find("[ERROR] sd_stat_ctime " + dir() + "\\log4crc failed\n") != std::string::npos, c.errorOn)
            << shown;
        EXPECT_EQ(shown.find("[ERROR] loading " + dir() + "\\log4crc.xml failed\n") != std::string::npos, c.errorOn)
            << shown;
    }
    fake.debugOn = fake.errorOn = false;
    write("log4crc.xml", kValidConfig);
    EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), 0);
    EXPECT_EQ(log4c_is_initialized(), 1);
}

TEST_F(StartupTest, EmptyFileFailsAndInstallsNothing)
{
    write("log4crc.xml", "");
    fake.errorOn = true;
    EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), -1);
    EXPECT_EQ(log4c_is_initialized(), 0);
    EXPECT_EQ(rootAppender(), nullptr);
    EXPECT_NE(diagnostics().find("[ERROR] file " + dir() + "\\log4crc.xml empty\n"), std::string::npos);
}

TEST_F(StartupTest, WrongRootOrVersionFailsWithTheLoadingDiagnostic)
{
    for (const char *document : {"<Log4c/>", "<log4c version='1.0'/>", "<log4c>"}) {
        SCOPED_TRACE(document);
        write("log4crc.xml", document);
        fake.errorOn = true;
        EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), -1);
        EXPECT_EQ(log4c_is_initialized(), 0);
        EXPECT_NE(diagnostics().find("[ERROR] loading " + dir() + "\\log4crc.xml failed\n"), std::string::npos);
    }
}

TEST_F(StartupTest, NoNamesInstallNothing)
{
    write("log4crc.xml", "<log4c/>");
    EXPECT_EQ(log4c_init(dir().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(rootAppender(), nullptr);
}

TEST_F(StartupTest, DirectoryIsExpandedBeforeThePathsAreFormed)
{
    write("log4crc.xml", kValidConfig);
    fake.environment["TUXAN_H5_DIR"] = dir();
    EXPECT_EQ(log4c_init("%TUXAN_H5_DIR%", "ERROR", "TUXAN"), 0);
    EXPECT_EQ(g_log4c_config.bufsize, 128);
}

TEST_F(StartupTest, OverlongDirectoryOrPathFailsWithoutCutting)
{
    fake.errorOn = true;
    // 261 characters: more than the directory buffer holds.
    EXPECT_EQ(log4c_init(std::string(261, 'd').c_str(), "ERROR", "TUXAN"), -1);
    EXPECT_EQ(log4c_is_initialized(), 0);
    EXPECT_EQ(rootAppender(), nullptr);
    EXPECT_NE(diagnostics().find("too long"), std::string::npos);

    // 243 characters: the directory fits, but the path with "\log4crc.xml"
    // would have 255. A file at the cut path must not be read instead.
    std::string directoryText(243, 'e');
    EXPECT_EQ(log4c_init(directoryText.c_str(), "ERROR", "TUXAN"), -1);
    EXPECT_EQ(rootAppender(), nullptr);
    EXPECT_NE(diagnostics().find("too long"), std::string::npos);

    // An expansion that grows the text past the limit is refused the same way.
    fake.environment["TUXAN_H5_LONG"] = std::string(250, 'f');
    EXPECT_EQ(log4c_init("%TUXAN_H5_LONG%", "ERROR", "TUXAN"), -1);
    EXPECT_NE(diagnostics().find("too long"), std::string::npos);
}

TEST_F(StartupTest, FiniStates)
{
    // Before any start: only the indentation state goes.
    write("log4crc.xml", "<log4c><category name='c' appender='A'/><config><indentation type='\\t'/></config></log4c>");
    ASSERT_EQ(log4c_load_config(pathOf(directory / "log4crc.xml").c_str()), 0);
    log4c_category *kept = log4c_category_get("c");
    fake.debugOn = true;
    EXPECT_EQ(log4c_fini(), 0);
    EXPECT_EQ(indent_unit, nullptr);
    EXPECT_EQ(indent_table, nullptr);
    EXPECT_EQ(indent_table_count, 0);
    EXPECT_EQ(log4c_category_get("c"), kept); // nothing deleted
    std::string debug = diagnostics();
    EXPECT_NE(debug.find("[DEBUG] log4c_fini[\n[DEBUG] not cleaning up--log4c not initialized\n[DEBUG] ]\n"),
              std::string::npos)
        << debug;

    // nocleanup: the objects stay and the library stays started.
    write("log4crc.xml", "<log4c><config><nocleanup>1</nocleanup></config></log4c>");
    ASSERT_EQ(log4c_init(dir().c_str(), "ERROR", "TUXAN"), 0);
    log4c_appender *tuxan = log4c_appender_get("TUXAN");
    diagnostics();
    EXPECT_EQ(log4c_fini(), 0);
    EXPECT_NE(diagnostics().find("[DEBUG] not cleaning up--nocleanup specified in conf\n"), std::string::npos);
    EXPECT_EQ(log4c_is_initialized(), 1);
    EXPECT_EQ(log4c_appender_get("TUXAN"), tuxan);
    EXPECT_EQ(log4c_init(dir().c_str(), "ERROR", "X"), 0);
    EXPECT_STREQ(rootAppender(), "TUXAN");

    g_log4c_config.nocleanup = 0;
    EXPECT_EQ(log4c_fini(), 0);
    EXPECT_NE(diagnostics().find("[DEBUG] cleaning up category, appender, layout androllingpolicy instances\n"),
              std::string::npos);
    EXPECT_EQ(log4c_is_initialized(), 0);
}

} // namespace
