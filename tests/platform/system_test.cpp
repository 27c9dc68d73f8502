// The environment, the version, the clock, identifiers and the recursive
// lock, as Windows gives them, on both builds.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"
#ifndef _WIN32
#include "platform/linux/lock.h"
#endif
#include "platform/host/environment.h"
#include "platform/host/files.h"

namespace {

// Each test calls the platform() table directly and compares the answer with a fixed result or
// with a second call that must agree. Variables, ids and locks belong to the whole process, so the
// environment tests undefine what they set before they end. The tests that fork are built only off
// Windows, and their children leave through _exit so that they never run on into the test runner.
// The last tests turn to the tool's directory and text helpers, which are plain functions outside
// that table.
struct EnvironmentCase {
    const char *what;
    const char *value; // null: not defined
    DWORD expected;
    bool copied;
};

// The result counts the NUL only when the value does not fit. 259 characters need 260 bytes, so
// they fit and give 259; 260 characters need 261, so the call returns 261 and copies nothing.
TEST(Environment, AnswersAsObservedIntoA260ByteBuffer)
{
    std::string v259(259, 'v'), v260(260, 'v'), v300(300, 'v');
    EnvironmentCase cases[] = {
        {"missing", nullptr, 0, false},
        {"3 characters", "abc", 3, true},
        {"259 characters", v259.c_str(), 259, true},
        {"260 characters", v260.c_str(), 261, false},
        {"300 characters", v300.c_str(), 301, false},
    };
    for (const EnvironmentCase &c : cases) {
        // The null value of the first case undefines the name, so a value inherited from the
        // caller's environment cannot disturb it.
        ASSERT_EQ(platform_set_variable("TUXAN_PT_VALUE", c.value), 0);
        // 16 bytes more than the 260 the call is told of, so the cases that copy nothing also show
        // a write past the declared size.
        unsigned char buffer[276];
        memset(buffer, 0xEE, sizeof buffer);
        DWORD got = platform().GetEnvironmentVariableA("TUXAN_PT_VALUE", reinterpret_cast<char *>(buffer), 260);
        EXPECT_EQ(got, c.expected) << c.what;
        if (!c.value) {
            // Read straight after the look-up, before another platform call can replace the error.
            // It is what tells a missing name from an empty value, as both return 0.
            EXPECT_EQ(platform().GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND)) << c.what;
        }
        if (c.copied) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer)), c.value) << c.what;
        } else {
            for (unsigned char b : buffer)
                ASSERT_EQ(b, 0xEE) << c.what << ": buffer untouched";
        }
        if (c.value) {
            // A null buffer of size 0 asks for the room needed, NUL included: "abc" gives 4.
            EXPECT_EQ(platform().GetEnvironmentVariableA("TUXAN_PT_VALUE", nullptr, 0), strlen(c.value) + 1) << c.what;
        }
    }
    platform_set_variable("TUXAN_PT_VALUE", nullptr);
}

// An empty value returns 0 just as a missing one does, but it still writes its NUL. The 'x' left
// in the second byte shows that nothing more was written.
TEST(Environment, EmptyValueGivesZeroWithOneNul)
{
    ASSERT_EQ(platform_set_variable("TUXAN_PT_EMPTY", ""), 0);
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(platform().GetEnvironmentVariableA("TUXAN_PT_EMPTY", buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    platform_set_variable("TUXAN_PT_EMPTY", nullptr);
}

TEST(Environment, NamesMatchWithoutCase)
{
    ASSERT_EQ(platform_set_variable("TUXAN_PT_Mixed", "abc"), 0);
    char buffer[16] = "";
    EXPECT_EQ(platform().GetEnvironmentVariableA("tuxan_pt_mixed", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_STREQ(platform().getenv("TUXAN_PT_Mixed"), "abc");
    // Both look-ups alike: the location of brelo.ini uses getenv.
    ASSERT_NE(platform().getenv("tuxan_pt_mixed"), nullptr);
    EXPECT_STREQ(platform().getenv("tuxan_pt_mixed"), "abc");
    // Removed under the spelling it was set with; both look-ups must then miss it, whichever case
    // they ask in.
    platform_set_variable("TUXAN_PT_Mixed", nullptr);
    EXPECT_EQ(platform().getenv("tuxan_pt_mixed"), nullptr);
    EXPECT_EQ(platform().GetEnvironmentVariableA("TUXAN_PT_Mixed", buffer, sizeof buffer), 0u);
    EXPECT_EQ(platform().GetEnvironmentVariableA("", buffer, sizeof buffer), 0u);
}

TEST(Version, AcceptsOnlyThePlainAndTheExtendedRecord)
{
    // The plain record is 148 bytes and the extended one 156, so 147 and 157 each miss an accepted
    // size by one.
    for (DWORD size : {0u, 147u, 157u}) {
        OSVERSIONINFOEXA info;
        memset(&info, 0xEE, sizeof info);
        info.dwOSVersionInfoSize = size;
        EXPECT_FALSE(platform().GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info))) << size;
        EXPECT_EQ(platform().GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
    }
    OSVERSIONINFOEXA extended;
    memset(&extended, 0xEE, sizeof extended);
    extended.dwOSVersionInfoSize = sizeof extended;
    ASSERT_TRUE(platform().GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&extended)));
    EXPECT_EQ(extended.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(extended.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(extended.wSuiteMask, 0);
    EXPECT_EQ(extended.wReserved, 0xEE) << "never written";
    // Looks for the NUL within the field's own bytes, so an unterminated text fails here instead
    // of being read past its end.
    EXPECT_NE(memchr(extended.szCSDVersion, 0, sizeof extended.szCSDVersion), nullptr);

    // An extended record declared with the plain size: the fields past byte 148 are real storage,
    // where a write too far shows as a lost 0xEE.
    OSVERSIONINFOEXA plain;
    memset(&plain, 0xEE, sizeof plain);
    plain.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    ASSERT_TRUE(platform().GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&plain)));
    EXPECT_EQ(plain.dwMajorVersion, extended.dwMajorVersion);
    EXPECT_EQ(plain.dwBuildNumber, extended.dwBuildNumber);
    EXPECT_EQ(plain.wServicePackMajor, 0xEEEE) << "past the plain record: untouched";
    EXPECT_EQ(plain.wProductType, 0xEE);
}

// Splits a 64-bit tick count into FILETIME's two halves, the low one first.
FILETIME fileTime(uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

TEST(Clock, FileTimeToSystemTime)
{
    // The 100 ns ticks from 1601-01-01, where FILETIME starts, to 1970-01-01.
    constexpr uint64_t kUnixEpoch = 116444736000000000ULL;
    // SYSTEMTIME puts the day of the week before the day. Milliseconds are cut, not rounded:
    // 1234567 ticks are 123.4567 ms and give 123, and 7899999 give 789. One tick before 1970 must
    // borrow through every field, to 23:59:59.999 on 31 December 1969.
    struct Case {
        uint64_t ticks;
        SYSTEMTIME expected;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {kUnixEpoch + 1234567, {1970, 1, 4, 1, 0, 0, 0, 123}},
        {kUnixEpoch + 1709210096ULL * 10000000 + 7899999, {2024, 2, 4, 29, 12, 34, 56, 789}},
        {kUnixEpoch - 1, {1969, 12, 3, 31, 23, 59, 59, 999}},
        {0x7FFFFFFFFFFFFFFFULL, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const Case &c : cases) {
        FILETIME from = fileTime(c.ticks);
        SYSTEMTIME got;
        ASSERT_TRUE(platform().FileTimeToSystemTime(&from, &got)) << c.ticks;
        // Comparing bytes is sound because SYSTEMTIME is eight 16-bit fields without padding.
        EXPECT_EQ(memcmp(&got, &c.expected, sizeof got), 0)
            << c.ticks << ": " << got.wYear << "-" << got.wMonth << "-" << got.wDay << " (" << got.wDayOfWeek << ") "
            << got.wHour << ":" << got.wMinute << ":" << got.wSecond << "." << got.wMilliseconds;
    }
    // The top bit makes the count negative when read as signed, and the call must refuse it. The
    // last case above is the largest count accepted.
    FILETIME negative = fileTime(0x8000000000000000ULL);
    SYSTEMTIME ignored;
    EXPECT_FALSE(platform().FileTimeToSystemTime(&negative, &ignored));
}

TEST(Clock, SystemTimeFollowsTheCalendarClock)
{
    FILETIME now;
    platform().GetSystemTimeAsFileTime(&now);
    uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    int64_t seconds = static_cast<int64_t>((ticks - 116444736000000000ULL) / 10000000);
    int64_t reference = static_cast<int64_t>(platform().time(nullptr));
    // Two seconds of slack, since the clocks are read one after the other and a second may turn in
    // between.
    EXPECT_LE(seconds > reference ? seconds - reference : reference - seconds, 2);
    struct tm local;
    time_t when = static_cast<time_t>(reference);
    ASSERT_NE(platform().localtime(&when, &local), nullptr);
    // tm_year counts from 1900, so 120 means 2020 or later.
    EXPECT_GE(local.tm_year, 120);
}

TEST(Identifiers, ThreadIdsDifferAndTheProcessIdIsStable)
{
    DWORD process = platform().GetCurrentProcessId();
    DWORD mine = platform().GetCurrentThreadId();
    DWORD other = 0, otherProcess = 0;
    // The join comes before the checks, so the thread's writes to the two variables are complete
    // when they are read.
    std::thread([&] {
        other = platform().GetCurrentThreadId();
        otherProcess = platform().GetCurrentProcessId();
    }).join();
    EXPECT_NE(process, 0u);
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, 0u);
    // The calling thread is alive throughout, so the system cannot have given its id to the other
    // one.
    EXPECT_NE(mine, other);
    EXPECT_EQ(process, otherProcess);
}

#ifndef _WIN32
// The identifiers are kept between lines: a child after fork has its own.
TEST(Identifiers, AChildAfterForkHasItsOwn)
{
    const DWORD parent = platform().GetCurrentProcessId();
    // The result is dropped on purpose: asking before the fork gives the parent the chance to keep
    // its ids, which the child must not repeat.
    platform().GetCurrentThreadId();
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's one thread has the process's own id.
        const DWORD ids[2] = {platform().GetCurrentProcessId(), platform().GetCurrentThreadId()};
        // _exit skips the exit handlers and the stream buffers copied from the parent. The exit
        // status says whether both ids were written whole.
        _exit(write(channel[1], ids, sizeof ids) == static_cast<ssize_t>(sizeof ids) ? 0 : 1);
    }
    // With the parent's write end closed, the read below meets end of file if the child dies
    // before writing, instead of waiting forever.
    close(channel[1]);
    DWORD ids[2] = {};
    EXPECT_EQ(read(channel[0], ids, sizeof ids), static_cast<ssize_t>(sizeof ids));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ids[0], static_cast<DWORD>(child));
    EXPECT_EQ(ids[1], static_cast<DWORD>(child));
    EXPECT_NE(ids[0], parent);
    // The fork must not disturb what the parent is told about itself.
    EXPECT_EQ(platform().GetCurrentProcessId(), parent);
}
#endif

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    static CRITICAL_SECTION lock; // a lock is never deleted
    platform().InitializeCriticalSection(&lock);
    platform().EnterCriticalSection(&lock);
    // A lock that is not recursive would hang here. Each enter needs its own leave, so the other
    // thread gets in only after the second one.
    platform().EnterCriticalSection(&lock);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        platform().EnterCriticalSection(&lock);
        entered = true;
        platform().LeaveCriticalSection(&lock);
    });
    // Time for the other thread to reach the lock. If it starts late the check still passes, so a
    // slow machine cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    platform().LeaveCriticalSection(&lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered) << "still held once";
    // Must come before the join: the other thread cannot end until it has had the lock.
    platform().LeaveCriticalSection(&lock);
    other.join();
    EXPECT_TRUE(entered);
}

#ifndef _WIN32
TEST(CriticalSection, ChildAfterForkFindsEveryLockFree)
{
    // Another thread keeps entering both locks while this one forks: each
    // child must enter them at once (a lock still held by the parent's
    // thread would hang it until the alarm ends it).
    static CRITICAL_SECTION section;
    static LinuxLock platformLock;
    platform().InitializeCriticalSection(&section);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop) {
            platform().EnterCriticalSection(&section);
            // Taken inside the critical section, the same order as in the child. The guard lives
            // to the end of the loop body, so this lock is let go after the section.
            std::lock_guard<LinuxLock> guard(platformLock);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            platform().LeaveCriticalSection(&section);
        }
    });
    // Repeated because a single fork might fall in a moment when neither lock is held.
    for (int i = 0; i < 20; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child, as a pending alarm does not pass through fork. A hung child is
            // ended by the signal, so WIFEXITED is false and the check below fails.
            alarm(5);
            platform().EnterCriticalSection(&section);
            platformLock.lock();
            platformLock.unlock();
            platform().LeaveCriticalSection(&section);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i << " status " << status;
    }
    stop = true;
    busy.join();
}

// A thread that waits for a file lock inside a critical section (a trace
// line waiting for a rotation) does not hold up a fork: the wait gives up
// when the fork begins, long before its end.
TEST(CriticalSection, ForkDoesNotWaitForAFileLockWaiter)
{
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char directory[] = "/tmp/tuxan-fork-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/trace.log";
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    PlatformFileLock *held = platform().fileLockAcquire(path.c_str(), 50);
    ASSERT_NE(held, nullptr);
    static CRITICAL_SECTION section;
    platform().InitializeCriticalSection(&section);
    std::atomic<bool> inside{false};
    PlatformFileLock *waited = nullptr;
    std::thread waiter([&] {
        platform().EnterCriticalSection(&section);
        inside = true;
        // Cannot succeed, since the test keeps the file lock until after the join; null is the
        // only right result. The critical section stays held during the whole wait.
        waited = platform().fileLockAcquire(path.c_str(), 60000);
        platform().LeaveCriticalSection(&section);
    });
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // `inside` is set before the file lock is asked for, so this pause lets the thread get into
    // its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    // Taken before waitpid, so it measures the fork alone and not the child's life.
    const auto forked = std::chrono::steady_clock::now() - start;
    int status = 0;
    waitpid(child, &status, 0);
    // `waited` is a plain pointer, and only the join makes it fit to read here.
    waiter.join();
    EXPECT_EQ(waited, nullptr);
    EXPECT_LT(forked, std::chrono::seconds(20)) << "the fork waited out the lock's wait";
    // Released only now, so that the waiter could not have got it. The file goes before its
    // directory, as rmdir takes only an empty one.
    platform().fileLockRelease(held);
    unlink(path.c_str());
    rmdir(directory);
}
#endif

} // namespace

namespace {

// Going through char8_t makes the path read the bytes as UTF-8 on both systems; from a plain
// std::string, Windows would take them as ANSI text.
std::filesystem::path utf8Path(const std::string &text)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(text.data()), text.size()));
}

// The tool's private directories: new each time (a name already taken is
// never used), empty, and named as asked.
TEST(ToolPaths, PrivateDirectoriesAreNewEachTime)
{
    std::string error;
    const std::string first = platform_private_directory("tuxan-test", error);
    // The first directory still exists at this point, so the same name cannot rightly be given
    // again.
    const std::string second = platform_private_directory("tuxan-test", error);
    ASSERT_FALSE(first.empty()) << error;
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_NE(first, second);
    for (const std::string &made : {first, second}) {
        EXPECT_TRUE(std::filesystem::is_directory(utf8Path(made))) << made;
        EXPECT_TRUE(std::filesystem::is_empty(utf8Path(made))) << made;
        EXPECT_NE(made.find("tuxan-test-"), std::string::npos) << made;
        // remove takes away a directory only when it is empty, as was just checked.
        std::filesystem::remove(utf8Path(made));
    }
}

// UTF-8 text and the form the library's calls take: exact for what the ANSI
// code page holds (every byte on Linux), refused for what it lacks there, and
// back again.
TEST(ToolPaths, AnsiFormsOfUtf8Text)
{
    // The first text holds an accented letter and the euro sign, two and three bytes in UTF-8. In
    // code page 1252 each is one byte, so there the conversion has to change the bytes and the way
    // back has to restore them. The empty text must succeed too.
    for (const char *text : {"C:\\Br\xC3\xA9lo\\bin \xE2\x82\xAC", "plain", ""}) {
        std::string ansi;
        EXPECT_TRUE(platform_ansi_from_utf8(text, ansi)) << text;
        EXPECT_EQ(platform_utf8_from_ansi(ansi), text);
    }
    std::string greek;
    // The answer depends on the system, so the check only asks that result and bytes agree: true
    // with CE A3 unchanged, or false with something else in the output.
    const bool held = platform_ansi_from_utf8("\xCE\xA3", greek);
    EXPECT_EQ(held, greek == "\xCE\xA3") << "exact only where the bytes are kept";
}

} // namespace
