// What only the Linux layer defines: the version it reports, that a session
// answers from its snapshot, and local time following TZ at every call.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "platform/process.h"
#include "test_files.h"

namespace {

// The structure is filled with 0xEE before the call, so the zero service pack numbers and the
// empty szCSDVersion can only pass if GetVersionExA wrote them itself.
TEST(EmulatedVersion, ReportsWindows8Workstation)
{
    OSVERSIONINFOEXA info;
    memset(&info, 0xEE, sizeof info);
    // The size must be set before the call, since it tells GetVersionExA that the longer EXA
    // structure was passed; the service pack numbers exist only in that form.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(platform().GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info)));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 2u);
    EXPECT_EQ(info.dwBuildNumber, 9200u);
    EXPECT_STREQ(info.szCSDVersion, "");
    EXPECT_EQ(info.wServicePackMajor, 0);
    EXPECT_EQ(info.wServicePackMinor, 0);
}

// Gives the value of k in section S, or "none" when the file or the key is not found.
std::string readValue(const std::string &path)
{
    char value[64];
    platform().GetPrivateProfileStringA("S", "k", "none", value, sizeof value, path.c_str());
    return value;
}

TEST(EmulatedProfile, SessionAnswersFromItsSnapshot)
{
    std::string path = scratchPath("snapshot.ini");
    writeBytes(path, "[S]\r\nk=AAAA\r\n");
    platform().profileSessionBegin(path.c_str());
    EXPECT_EQ(readValue(path), "AAAA");
    // The file changes on disk while the session is open. The next read must still give AAAA, and
    // only the read after profileSessionEnd may give BBBB.
    writeBytes(path, "[S]\r\nk=BBBB\r\n");
    EXPECT_EQ(readValue(path), "AAAA") << "one load sees one version of the file";
    platform().profileSessionEnd();
    EXPECT_EQ(readValue(path), "BBBB");
}

// A load of thousands of keys costs about one read of the file.
TEST(EmulatedProfile, ThousandsOfReadsInASessionStayFast)
{
    std::string text;
    for (int i = 1; i <= 3000; ++i)
        text += "[Canal" + std::to_string(i) + "]\r\nTcanal=" + std::to_string(i) + "\r\nIndex=01\r\n";
    std::string path = scratchPath("big.ini");
    writeBytes(path, text);
    auto started = std::chrono::steady_clock::now();
    platform().profileSessionBegin(path.c_str());
    for (int i = 1; i <= 3000; ++i) {
        // Section and key are asked for in another case than the file has them (CANAL7 for Canal7,
        // tcanal for Tcanal), so the lookup must also ignore case. The default of 0 can't pass for
        // an answer, because the numbers start at 1.
        std::string section = "CANAL" + std::to_string(i);
        ASSERT_EQ(platform().GetPrivateProfileIntA(section.c_str(), "tcanal", 0, path.c_str()), static_cast<UINT>(i));
    }
    platform().profileSessionEnd();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(EmulatedClock, LocalTimeFollowsTzAtEveryCall)
{
    time_t when = 1709210096; // 2024-02-29 12:34:56 UTC
    struct tm local;
    ASSERT_EQ(platform_set_variable("TZ", "UTC0"), 0);
    ASSERT_NE(platform().localtime(&when, &local), nullptr);
    EXPECT_EQ(local.tm_hour, 12);
    // In a POSIX TZ string the offset is what must be added to local time to reach UTC, so XYZ-3
    // lies three hours east of it and 12:34:56 UTC becomes 15:34:56.
    ASSERT_EQ(platform_set_variable("TZ", "XYZ-3"), 0);
    ASSERT_NE(platform().localtime(&when, &local), nullptr);
    EXPECT_EQ(local.tm_hour, 15);
    platform_set_variable("TZ", nullptr);
}

} // namespace
