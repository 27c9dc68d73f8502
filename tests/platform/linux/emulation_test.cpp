// What only the Linux layer defines: the version it reports, that a session
// answers from its snapshot, local time following TZ at every call, and
// calls that run out of memory while converting a path or reading a profile.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <string>

#include "platform/linux/error.h"
#include "platform/platform.h"
#include "platform/host/environment.h"
#include "platform/host/files.h"
#include "tests/platform/test_files.h"

// While set, every operator new of this thread fails, as the C++ heap does
// when memory runs out. All the forms are replaced, so that each block goes
// back to the heap it came from.
thread_local bool t_newFails = false;

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return t_newFails ? nullptr : malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return operator new(size, std::nothrow); }
void *operator new(size_t size)
{
    void *block = operator new(size, std::nothrow);
    if (!block)
        throw std::bad_alloc();
    return block;
}
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *block) noexcept { free(block); }
void operator delete(void *block, size_t) noexcept { free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block) noexcept { free(block); }
void operator delete[](void *block, size_t) noexcept { free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { free(block); }

namespace {

TEST(EmulatedVersion, ReportsWindows8Workstation)
{
    OSVERSIONINFOEXA info;
    memset(&info, 0xEE, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(platform().GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info)));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 2u);
    EXPECT_EQ(info.dwBuildNumber, 9200u);
    EXPECT_STREQ(info.szCSDVersion, "");
    EXPECT_EQ(info.wServicePackMajor, 0);
    EXPECT_EQ(info.wServicePackMinor, 0);
}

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
    platform_profile_session_begin(path.c_str());
    EXPECT_EQ(readValue(path), "AAAA");
    writeBytes(path, "[S]\r\nk=BBBB\r\n");
    EXPECT_EQ(readValue(path), "AAAA") << "one load sees one version of the file";
    platform_profile_session_end();
    EXPECT_EQ(readValue(path), "BBBB");
}

// A load reads thousands of keys in one session, mostly in the file's order
// and in another case than the file's; each gets its own value. (What such a
// load costs is measured in bench/.)
TEST(EmulatedProfile, ThousandsOfReadsInASessionAnswerEachKey)
{
    std::string text;
    for (int i = 1; i <= 3000; ++i)
        text += "[Canal" + std::to_string(i) + "]\r\nTcanal=" + std::to_string(i) + "\r\nIndex=01\r\n";
    std::string path = scratchPath("big.ini");
    writeBytes(path, text);
    platform_profile_session_begin(path.c_str());
    for (int i = 1; i <= 3000; ++i) {
        std::string section = "CANAL" + std::to_string(i);
        ASSERT_EQ(platform().GetPrivateProfileIntA(section.c_str(), "tcanal", 0, path.c_str()), static_cast<UINT>(i));
    }
    platform_profile_session_end();
}

// Each call that converts a path or reads a profile fails as Windows fails
// it when memory runs out, instead of letting the exception out into the
// library.
TEST(EmulatedMemory, PathCallsFailWithoutMemory)
{
    // Long enough that the converted copy needs the heap.
    const std::string path = scratchPath("a file whose name is long enough.txt");
    const std::string other = scratchPath("another file whose name is long.txt");
    const std::string directory = scratchPath("a directory with a long name");
    const std::string profile = scratchPath("a profile never read before.ini");
    writeBytes(path, "x");
    writeBytes(profile, "[S]\r\nk=value\r\n");
    char value[16] = "";
    struct NewFails {
        NewFails() { t_newFails = true; }
        ~NewFails() { t_newFails = false; }
    };
    {
        NewFails failing;
        errno = 0;
        EXPECT_EQ(platform().fopen(path.c_str(), "r"), nullptr);
        EXPECT_EQ(errno, ENOMEM);
        errno = 0;
        EXPECT_EQ(platform().access(path.c_str(), 0), -1);
        EXPECT_EQ(errno, ENOMEM);
        errno = 0;
        EXPECT_EQ(platform().rename(path.c_str(), other.c_str()), -1);
        EXPECT_EQ(errno, ENOMEM);
        errno = 0;
        EXPECT_EQ(platform().remove(path.c_str()), -1);
        EXPECT_EQ(errno, ENOMEM);
        linux_set_last_error(0);
        EXPECT_EQ(platform().CreateDirectoryA(directory.c_str(), nullptr), FALSE);
        EXPECT_EQ(platform().GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        // A profile read answers as for a missing file.
        linux_set_last_error(0);
        EXPECT_EQ(platform().GetPrivateProfileStringA("S", "k", "none", value, sizeof value, profile.c_str()), 4u);
        EXPECT_STREQ(value, "none");
        EXPECT_EQ(platform().GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    }
    EXPECT_EQ(platform().GetPrivateProfileStringA("S", "k", "none", value, sizeof value, profile.c_str()), 5u);
    EXPECT_EQ(platform().access(path.c_str(), 0), 0) << "nothing was renamed or removed";
    EXPECT_NE(platform().access(other.c_str(), 0), 0);
}

TEST(EmulatedClock, LocalTimeFollowsTzAtEveryCall)
{
    time_t when = 1709210096; // 2024-02-29 12:34:56 UTC
    struct tm local;
    ASSERT_EQ(platform_set_variable("TZ", "UTC0"), 0);
    ASSERT_NE(platform().localtime(&when, &local), nullptr);
    EXPECT_EQ(local.tm_hour, 12);
    ASSERT_EQ(platform_set_variable("TZ", "XYZ-3"), 0);
    ASSERT_NE(platform().localtime(&when, &local), nullptr);
    EXPECT_EQ(local.tm_hour, 15);
    platform_set_variable("TZ", nullptr);
}

} // namespace

// The tool's private directories are for their owner alone, as mkdtemp makes them.
TEST(ToolPaths, PrivateDirectoriesAreTheOwnersAlone)
{
    std::string error;
    const std::string made = platform_private_directory("tuxan-test", error);
    ASSERT_FALSE(made.empty()) << error;
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    rmdir(made.c_str());
}
