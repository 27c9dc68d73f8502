// The Linux profile reader as a host sees it: when a kept copy may answer,
// what it keeps between calls and what a read of the file costs at its peak,
// what is no file, a call on a thread with a small stack, and its lock in a
// child after fork.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/profile.h"
#include "platform/linux/snapshot.h"
#include "platform/platform.h"
#include "platform/profile/text.h"
#include "tests/common/counting_heap.h"
#include "tests/common/profile_shapes.h"
#include "tests/platform/test_files.h"

namespace {

// `count` sections of one key each, "[S<i>]" / "k=<i>".
std::string manySections(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
    return text;
}

// A parse made within a timestamp tick of the file's change is not kept.
void waitOutTheTick() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

std::string readKey(const std::string &path, const char *section)
{
    char value[32];
    platform().GetPrivateProfileStringA(section, "k", "none", value, sizeof value, path.c_str());
    return value;
}

TEST(ProfileSnapshotRule, ReusesOnlyAnUnchangedFileReadWellAfterItsLastChange)
{
    constexpr FileTime kRead{1000, 500000000};
    constexpr FileStamp kOld{1, 2, 30, {900, 123}, {900, 123}};
    struct Case {
        const char *what;
        FileStamp read;
        FileStamp now;
        bool reusable;
    } cases[] = {
        {"unchanged, changed long before the read", kOld, kOld, true},
        {"other size", kOld, {1, 2, 31, {900, 123}, {900, 123}}, false},
        {"other inode (replaced)", kOld, {1, 3, 30, {900, 123}, {900, 123}}, false},
        {"other device", kOld, {2, 2, 30, {900, 123}, {900, 123}}, false},
        {"modified a nanosecond later", kOld, {1, 2, 30, {900, 124}, {900, 123}}, false},
        {"status changed later", kOld, {1, 2, 30, {900, 123}, {901, 123}}, false},
        {"racily clean: changed within the tick of the read",
         {1, 2, 30, {1000, 450000000}, {1000, 450000000}},
         {1, 2, 30, {1000, 450000000}, {1000, 450000000}},
         false},
        {"racily clean: status change in the tick",
         {1, 2, 30, {900, 1}, {1000, 420000000}},
         {1, 2, 30, {900, 1}, {1000, 420000000}},
         false},
        {"fine stamps a little older than the margin",
         {1, 2, 30, {1000, 300000000}, {1000, 300000000}},
         {1, 2, 30, {1000, 300000000}, {1000, 300000000}},
         true},
        {"coarse stamps: two-second granularity",
         {1, 2, 30, {999, 0}, {999, 0}},
         {1, 2, 30, {999, 0}, {999, 0}},
         false},
        {"coarse stamps older than two seconds", {1, 2, 30, {997, 0}, {997, 0}}, {1, 2, 30, {997, 0}, {997, 0}}, true},
        {"stamps in the future", {1, 2, 30, {2000, 5}, {2000, 5}}, {1, 2, 30, {2000, 5}, {2000, 5}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(profile_snapshot_reusable(c.read, kRead, c.now), c.reusable) << c.what;
}

TEST(LinuxProfileMemory, KeepsACompactParseOfAFileOfAnySize)
{
    linux_profile_release();
    const std::string small = scratchPath("kept.ini"), huge = scratchPath("huge.ini");
    const std::string smallText = manySections(20000), hugeText = manySections(400000);
    writeBytes(small, smallText);
    writeBytes(huge, hugeText);
    waitOutTheTick();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readKey(small, "S19999"), "19999");
    const size_t kept = linux_profile_kept_bytes();
    EXPECT_GT(kept, smallText.size());
    EXPECT_LE(kept, 2 * smallText.size()) << "file " << smallText.size() << " bytes";

    // A large file is kept too, so that its next load does not parse it
    // again; only the file read last is kept when both would pass the budget
    // (the large one's parse is above it on its own).
    linux_profile_session_begin(huge.c_str());
    EXPECT_EQ(readKey(huge, "s399999"), "399999");
    linux_profile_session_end();
    EXPECT_EQ(readKey(huge, "S5"), "5");
    const size_t keptHuge = linux_profile_kept_bytes();
    EXPECT_GT(keptHuge, hugeText.size());
    EXPECT_LE(keptHuge, 2 * hugeText.size()) << "file " << hugeText.size() << " bytes";
    EXPECT_EQ(readKey(small, "S3"), "3");
    EXPECT_EQ(linux_profile_kept_bytes(), kept);
    linux_profile_release();
    EXPECT_EQ(linux_profile_kept_bytes(), 0u);
}

// Reads on a thread of `kStack` bytes whose stack sits right above a guard
// page, itself above a pattern: a frame larger than the stack would jump the
// guard and write into the pattern, or fault on the guard.
// The whole read of a file, from its open to the copy kept, costs at its
// peak what the parse of its bytes costs and little more: the file is read
// once into a block of its size (and the byte that shows its end), which
// becomes the copy's text.
TEST(LinuxProfileMemory, ReadingAFileAddsNoCopyToItsParse)
{
    const std::string path = scratchPath("shape.ini");
    for (profileshapes::ProfileShape &c : profileshapes::costliestShapes()) {
        linux_profile_release();
        writeBytes(path, c.bytes);
        char value[16];
        platform().GetPrivateProfileStringA("", "", "", value, sizeof value, scratchPath("missing.ini").c_str());

        std::string bytes = c.bytes;
        bytes.shrink_to_fit();
        size_t before = countingheap::live() - bytes.capacity();
        countingheap::resetPeak();
        std::unique_ptr<ProfileText> parsed = ProfileText::parse(std::move(bytes));
        const size_t parsePeak = countingheap::peak() - before;
        parsed.reset();

        before = countingheap::live();
        countingheap::resetPeak();
        platform().GetPrivateProfileStringA(c.section, c.key, "dflt", value, 10, path.c_str());
        const size_t peak = countingheap::peak() - before;
        EXPECT_GE(peak, parsePeak) << c.shape << ": the file was read and parsed";
        // The snapshot's record and its paths besides.
        EXPECT_LE(peak, parsePeak + 1024) << c.shape << ": file " << c.bytes.size() << " bytes";
    }
    linux_profile_release();
}

// A FIFO (even one no process writes to) and a device answer as a missing
// file, at once.
TEST(LinuxProfileFiles, WhatIsNoRegularFileIsNoFile)
{
    std::string fifo = scratchDirectory() + "/fifo.ini";
    std::replace(fifo.begin(), fifo.end(), '\\', '/'); // a path of the system's own
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        char value[16];
        EXPECT_EQ(platform().GetPrivateProfileStringA("S", "k", "dflt", value, sizeof value, path.c_str()), 4u) << path;
        EXPECT_STREQ(value, "dflt") << path;
        EXPECT_EQ(platform().GetPrivateProfileIntA("S", "k", 7, path.c_str()), 7u) << path;
    }
    unlink(fifo.c_str());
}

TEST(LinuxProfileStack, ReadsOnA64KBStack)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer's own thread start needs a larger stack";
#endif
    constexpr size_t kPage = 4096, kPattern = 128 * 1024, kStack = 64 * 1024;
    const std::string path = scratchPath("stack.ini");
    writeBytes(path, manySections(50) + "[Big]\r\nk=" + std::string(100000, 'x') + "\r\n");

    void *mapped = mmap(nullptr, kPattern + kPage + kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *base = static_cast<unsigned char *>(mapped);
    memset(base, 0x5C, kPattern);
    ASSERT_EQ(mprotect(base + kPattern, kPage, PROT_NONE), 0);

    struct Work {
        std::string path;
        std::string answers;
    } work{path, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstack(&attributes, base + kPattern + kPage, kStack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void *argument) -> void * {
                      Work &w = *static_cast<Work *>(argument);
                      char value[16];
                      const char *file = w.path.c_str();
                      platform().GetPrivateProfileStringA("S7", "k", "", value, sizeof value, file);
                      w.answers += value;
                      w.answers += std::to_string(platform().GetPrivateProfileIntA("S49", "k", 0, file));
                      platform_profile_session_begin(file);
                      platform().GetPrivateProfileStringA("Big", "k", "", value, sizeof value, file);
                      w.answers += value;
                      platform().GetPrivateProfileStringA(nullptr, nullptr, "", value, sizeof value, file);
                      w.answers += value;
                      platform_profile_session_end();
                      return nullptr;
                  },
                  &work),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    EXPECT_EQ(work.answers, "749" + std::string(15, 'x') + "S0");
    size_t changed = 0;
    for (size_t i = 0; i < kPattern; ++i)
        changed += base[i] != 0x5C;
    EXPECT_EQ(changed, 0u) << "bytes below the stack's guard page were written";
    munmap(mapped, kPattern + kPage + kStack);
}

// A fork while another thread reads leaves the child a usable reader.
TEST(LinuxProfileFork, ChildReadsAfterForkDuringReads)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator takes no lock around fork: a child forked
    // while the reader thread allocates can wait for ever on the allocator's
    // own lock, whatever our reader does. The other builds run the test.
    GTEST_SKIP() << "the sanitizer's allocator is not fork-safe";
#endif
    const std::string path = scratchPath("fork.ini");
    writeBytes(path, manySections(2000));
    std::atomic<bool> stop{false};
    // The file changes all the time, so that every read re-reads it under the lock.
    std::thread reader([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 16 == 0)
                writeBytes(path, manySections(2000 + i % 7));
            readKey(path, "S1999");
        }
    });
    int stuck = 0;
    for (int round = 0; round < 100 && stuck == 0; ++round) {
        pid_t child = fork();
        if (child == 0) {
            alarm(5);
            readKey(path, "S1"); // the file may be half written: any answer will do
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            stuck = status;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(stuck, 0) << "a child did not read (killed by the alarm when its reader lock was held)";
}

} // namespace
