// Logging start-up and shutdown, the trace start-up and stop, the per-user
// data directory and the Windows version classifier.
#include <string>

#include "fixture.h"
#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "trace/startup.h"
#include "trace/trace.h"

namespace {

namespace fs = std::filesystem;
using tracetest::LoggingTest;

constexpr const char kValidConfig[] = "<log4c version='1.2.1'><config><bufsize>128</bufsize></config>"
                                      "<appender name='TUXAN' type='stream2'/></log4c>";

class StartupTest : public LoggingTest {
protected:
    std::string dir() const { return pathOf(directory); }

    const char *rootAppender() const
    {
        log4c_appender *appender = log4c_category_get("root")->appender;
        return appender ? appender->name : nullptr;
    }

    void useVersion(DWORD major, DWORD minor, DWORD platformId, BYTE productType)
    {
        OSVERSIONINFOEXA info{};
        info.dwMajorVersion = major;
        info.dwMinorVersion = minor;
        info.dwPlatformId = platformId;
        info.wProductType = productType;
        fake.useRealVersion = false;
        fake.extendedVersion = info;
        fake.plainVersion.reset();
    }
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

TEST_F(StartupTest, VersionClassifier)
{
    struct Case {
        DWORD major, minor, platformId;
        BYTE productType;
        int code;
    };
    constexpr DWORD nt = VER_PLATFORM_WIN32_NT, w9x = VER_PLATFORM_WIN32_WINDOWS, w32s = VER_PLATFORM_WIN32s;
    constexpr BYTE work = VER_NT_WORKSTATION, server = VER_NT_SERVER;
    const Case cases[] = {
        {3, 51, w32s, 0, 0},    {3, 51, nt, server, 0},      {4, 0, nt, work, 1},    {4, 0, w9x, 0, 2},
        {4, 10, w9x, 0, 3},     {4, 90, w9x, 0, 4},          {4, 3, w9x, 0, 12},     {6, 1, w9x, work, 12},
        {3, 10, nt, 0, 13},     {4, 1, nt, 0, 13},           {0, 0, nt, 0, 13},      {5, 0, nt, 0, 5},
        {5, 1, nt, work, 6},    {5, 2, nt, server, 7},       {6, 0, nt, work, 8},    {6, 1, nt, work, 9},
        {6, 2, nt, work, 14},   {6, 2, nt, server, 15},      {6, 1, nt, server, 11}, {6, 0, nt, server, 10},
        {6, 0, w32s, work, 10}, {6, 3, nt, work, 16},        {10, 0, nt, work, 16},  {5, 3, nt, 0, 16},
        {5, 1, w32s, 0, -1},    {0xFFFFFFFFu, 0, nt, 0, 16}, {7, 0, 3, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " platform " << c.platformId << " product "
                                        << int(c.productType));
        useVersion(c.major, c.minor, c.platformId, c.productType);
        EXPECT_EQ(windowsVersionCode(), c.code);
    }

    // The extended query fails: the plain record is used and the product type
    // counts as 0, so 6.1 NT reads as Server 2008 R2.
    OSVERSIONINFOA plain{};
    plain.dwMajorVersion = 6;
    plain.dwMinorVersion = 1;
    plain.dwPlatformId = nt;
    fake.useRealVersion = false;
    fake.extendedVersion.reset();
    fake.plainVersion = plain;
    EXPECT_EQ(windowsVersionCode(), 11);
    // Both fail.
    fake.plainVersion.reset();
    EXPECT_EQ(windowsVersionCode(), -1);
}

class TraceStartupTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        allUsers = directory / "all";
        user = directory / "user";
        fs::create_directories(user);
        fake.environment["ALLUSERSPROFILE"] = pathOf(allUsers);
        fake.environment["USERPROFILE"] = pathOf(user);
        g_traceStarted = 0;
    }
    void TearDown() override
    {
        g_traceStarted = 0;
        StartupTest::TearDown();
    }
    void putConfiguration(const std::string &document)
    {
        tracetest::writeFile(allUsers / "Application Data" / "lumentarvio" / "brelo" / "log4crc.xml", document);
    }

    fs::path allUsers, user;
};

TEST_F(TraceStartupTest, SuccessfulStartOnWindows7CreatesTheAppDataLocalDirectories)
{
    useVersion(6, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION);
    fs::create_directories(user / "AppData" / "Local");
    putConfiguration(kValidConfig);
    traceStartup();
    EXPECT_EQ(g_traceStarted, 1);
    EXPECT_EQ(g_traceLockCreated, 1);
    EXPECT_EQ(log4c_is_initialized(), 1);
    EXPECT_STREQ(rootAppender(), "TUXAN");
    EXPECT_TRUE(fs::is_directory(user / "AppData" / "Local" / "lumentarvio" / "brelo"));
    EXPECT_FALSE(fs::exists(user / "Local Settings"));

    // Started: a later start-up does nothing; the existing directories are no error.
    traceStartup();
    EXPECT_EQ(g_traceStarted, 1);
    EXPECT_EQ(traceStop(), 0);
    EXPECT_EQ(log4c_is_initialized(), 0);
    EXPECT_EQ(g_traceStarted, 1); // the stop leaves the flag as it is
}

TEST_F(TraceStartupTest, XpUsesLocalSettings)
{
    useVersion(5, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION);
    fs::create_directories(user / "Local Settings" / "Application Data");
    putConfiguration(kValidConfig);
    traceStartup();
    EXPECT_EQ(g_traceStarted, 1);
    EXPECT_TRUE(fs::is_directory(user / "Local Settings" / "Application Data" / "lumentarvio" / "brelo"));
    EXPECT_FALSE(fs::exists(user / "AppData"));
}

TEST_F(TraceStartupTest, FailedStartLeavesTracingOffAndIsRetried)
{
    useVersion(6, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION);
    fs::create_directories(user / "AppData" / "Local");
    traceStartup();
    EXPECT_EQ(g_traceStarted, 0);
    EXPECT_EQ(g_traceLockCreated, 1);
    EXPECT_FALSE(fs::exists(user / "AppData" / "Local" / "lumentarvio"));
    fake.debugOn = true;
    EXPECT_EQ(traceStop(), 0);
    EXPECT_EQ(diagnostics().find("log4c_fini["), std::string::npos); // no shutdown ran

    putConfiguration(kValidConfig);
    traceStartup();
    EXPECT_EQ(g_traceStarted, 1);
    EXPECT_TRUE(fs::is_directory(user / "AppData" / "Local" / "lumentarvio" / "brelo"));
}

// The facade keeps the category between lines and drops filtered lines before
// formatting them: a change of priority, or a restart on another
// configuration (whose categories are new objects), is seen from the next line.
TEST_F(TraceStartupTest, FilteredLinesFollowPriorityChangesAndRestarts)
{
    useVersion(6, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION);
    auto configuration = [&](const char *priority, const fs::path &log) {
        const std::string name = pathOf(log);
        return "<log4c version='1.2.1'><category name='TUXAN' priority='" + std::string(priority) + "' appender='" +
               name + "'/><appender name='" + name + "' type='stream' layout='basic'/></log4c>";
    };
    const fs::path first = directory / "first.log", second = directory / "second.log";
    putConfiguration(configuration("error", first));
    traceStartup();
    ASSERT_EQ(g_traceStarted, 1);
    traceDebug("hidden %s", "debug");
    traceEntry(LOG4C_PRIORITY_INFO, "[hidden entry]");
    traceError("shown %s", "error");
    log4c_category_set_priority(log4c_category_get("TUXAN"), LOG4C_PRIORITY_DEBUG);
    traceDebug("shown %s", "debug");
    std::string text = tracetest::readFile(first);
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("shown error"), std::string::npos) << text;
    EXPECT_NE(text.find("shown debug"), std::string::npos) << text;

    EXPECT_EQ(traceStop(), 0);
    putConfiguration(configuration("info", second));
    traceStartup();
    ASSERT_EQ(g_traceStarted, 1);
    traceDebug("hidden again");
    traceInfo("after the restart");
    EXPECT_EQ(tracetest::readFile(first).find("after the restart"), std::string::npos);
    text = tracetest::readFile(second);
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("after the restart"), std::string::npos) << text;
}

} // namespace
