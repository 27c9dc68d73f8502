// The trace start-up and stop, the per-user data directory and the Windows
// version classifier.
#include <string>

#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "tests/common/logging_fixture.h"
#include "trace/startup.h"
#include "trace/trace.h"

namespace {

namespace fs = std::filesystem;
using tuxantest::kValidConfig;
using tuxantest::LoggingConfigTest;

// Runs the trace start-up against a fake Windows: its version answers, environment variables and
// debug switch are set by each test, and its directories lie under the test's own directory.
// StartupTest supplies the version, and TraceStartupTest adds the two profile locations and a
// log4crc.xml that a test writes when it wants the start to succeed. A test sets the version and
// files first, calls traceStartup, then checks the process-wide flags, the directories made and
// the text logged. The started flag outlives traceStop, so the fixture clears it around each test.
class StartupTest : public LoggingConfigTest {
protected:
    // Fills only the extended version record and removes the plain one, so the classifier's answer
    // can come from nothing but the four values given here.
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

TEST_F(StartupTest, VersionClassifier)
{
    struct Case {
        DWORD major, minor, platformId;
        BYTE productType;
        int code;
    };
    // The Windows headers number these platforms 2, 1 and 0, so the row with platform 3 below
    // stands for none of them and expects -1.
    constexpr DWORD nt = VER_PLATFORM_WIN32_NT, w9x = VER_PLATFORM_WIN32_WINDOWS, w32s = VER_PLATFORM_WIN32s;
    constexpr BYTE work = VER_NT_WORKSTATION, server = VER_NT_SERVER;
    // The rows cover exact matches and the ranges around them. On NT, 5.3, 6.3 and 10.0 all give
    // 16, while 3.10 and 4.1 give 13. The row with major 0xFFFFFFFF also expects 16, so the number
    // has to be compared as unsigned: read as signed it would be -1, below every real version.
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
        // Names the row in a failure message, which would otherwise show only the two codes. The
        // product type is a BYTE and would be streamed as a character without the conversion to
        // int.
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
    // The last row of the loop left its 7.0 record here, which gives -1. It has to go before the
    // plain 6.1 record can be seen to give 11.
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
        // Only the user's directory is made here. No configuration exists under ALLUSERSPROFILE
        // until a test calls putConfiguration, which is how the failed start below is brought
        // about.
        fs::create_directories(user);
        fake.environment["ALLUSERSPROFILE"] = pathOf(allUsers);
        fake.environment["USERPROFILE"] = pathOf(user);
        // A flag left at 1 by an earlier test could make traceStartup return without doing
        // anything.
        g_traceStarted = 0;
    }
    void TearDown() override
    {
        g_traceStarted = 0;
        StartupTest::TearDown();
    }
    // Writes log4crc.xml under the fake ALLUSERSPROFILE. Call it before traceStartup, because a
    // start-up that has already succeeded does not run again.
    void putConfiguration(const std::string &document)
    {
        tuxantest::writeFile(allUsers / "Application Data" / "lumentarvio" / "brelo" / "log4crc.xml", document);
    }

    fs::path allUsers, user;
};

TEST_F(TraceStartupTest, SuccessfulStartOnWindows7CreatesTheAppDataLocalDirectories)
{
    useVersion(6, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION);
    // The test makes AppData/Local itself, so what it checks afterwards is the two levels that the
    // start-up adds below it.
    fs::create_directories(user / "AppData" / "Local");
    putConfiguration(kValidConfig);
    traceStartup();
    EXPECT_EQ(g_traceStarted, 1);
    EXPECT_EQ(g_traceLockCreated, 1);
    EXPECT_EQ(log4c_is_initialized(), 1);
    EXPECT_STREQ(rootAppender(), "TUXAN");
    EXPECT_TRUE(fs::is_directory(user / "AppData" / "Local" / "lumentarvio" / "brelo"));
    // The version decides between the two layouts: 6.1 must leave the older one untouched, and the
    // XP test checks the reverse.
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
    // 5.1 on NT is code 6 in the classifier table and takes the older layout, Local
    // Settings/Application Data.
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
    // The lock is created even when the start fails, while the flag stays 0 and no user directory
    // appears.
    EXPECT_EQ(g_traceLockCreated, 1);
    EXPECT_FALSE(fs::exists(user / "AppData" / "Local" / "lumentarvio"));
    // Debug output is switched on before the stop, so that a log4c_fini line would have a chance
    // to show in the diagnostics.
    fake.debugOn = true;
    EXPECT_EQ(traceStop(), 0);
    EXPECT_EQ(diagnostics().find("log4c_fini["), std::string::npos); // no shutdown ran

    putConfiguration(kValidConfig);
    // The flag is still 0 after the failure, so this call makes a full new attempt and finds the
    // configuration just written.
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
    // Builds a configuration whose one appender is named after the log file, because a log4c
    // stream appender opens the file its name gives. The priority is the threshold of the category
    // TUXAN.
    auto configuration = [&](const char *priority, const fs::path &log) {
        const std::string name = pathOf(log);
        return "<log4c version='1.2.1'><category name='TUXAN' priority='" + std::string(priority) + "' appender='" +
               name + "'/><appender name='" + name + "' type='stream' layout='basic'/></log4c>";
    };
    const fs::path first = directory / "first.log", second = directory / "second.log";
    putConfiguration(configuration("error", first));
    traceStartup();
    ASSERT_EQ(g_traceStarted, 1);
    // Debug and info are less severe than the threshold, error. Both texts contain "hidden", so
    // one search covers the two calls.
    traceDebug("hidden %s", "debug");
    traceEntry(LOG4C_PRIORITY_INFO, "[hidden entry]");
    traceError("shown %s", "error");
    // The priority is changed in log4c itself, behind the facade's back. A threshold remembered by
    // the facade would still drop the next debug line.
    log4c_category_set_priority(log4c_category_get("TUXAN"), LOG4C_PRIORITY_DEBUG);
    traceDebug("shown %s", "debug");
    std::string text = tuxantest::readFile(first);
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("shown error"), std::string::npos) << text;
    EXPECT_NE(text.find("shown debug"), std::string::npos) << text;

    EXPECT_EQ(traceStop(), 0);
    putConfiguration(configuration("info", second));
    // The flag stays 1 across the stop, so the evidence of the restart is the line that arrives in
    // the second file and not in the first.
    traceStartup();
    ASSERT_EQ(g_traceStarted, 1);
    traceDebug("hidden again");
    traceInfo("after the restart");
    EXPECT_EQ(tuxantest::readFile(first).find("after the restart"), std::string::npos);
    text = tuxantest::readFile(second);
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("after the restart"), std::string::npos) << text;
}

} // namespace
