// Child processes, appends and file locks between processes, the environment
// of this process, run-time libraries and version resources, on both builds
// (under Wine a Windows child of a Windows program).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/environment.h"
#include "platform/host/files.h"
#include "platform/host/libraries.h"
#include "platform/host/processes.h"
#include "platform/platform.h"
#include "tests/platform/test_files.h"

namespace {

// Keeps the path up to and including its last separator of either kind and puts the name after it.
// With no separator, find_last_of gives npos, adding 1 wraps to 0, and the bare name comes back.
std::string besideThisProgram(const char *name)
{
    std::string self = platform_executable_path();
    return self.substr(0, self.find_last_of("/\\") + 1) + name;
}

// Fills in the child's path itself, which is why callers leave the first field of the request
// empty. The check is an EXPECT because a gtest ASSERT can't be used in a function that returns a
// value; after a failed start the caller goes on with whatever the outcome then holds.
ProcessOutcome run(ProcessRequest request)
{
    request.program = besideThisProgram(TUXAN_CHILD_NAME);
    ProcessOutcome outcome;
    EXPECT_EQ(platform_run_process(request, outcome), 0) << request.program;
    return outcome;
}

TEST(Process, CapturesBothStreamsAndTheExitStatus)
{
    for (int status : {0, 3, 77}) {
        ProcessOutcome outcome = run({"", {"exit", std::to_string(status)}, {}, {}, ""});
        EXPECT_EQ(outcome.exitStatus, status);
        EXPECT_EQ(outcome.standardOutput, "out");
        EXPECT_EQ(outcome.standardError, "err");
    }
}

TEST(Process, ChildEnvironmentGetsAdditionsAndRemovals)
{
    // Both variables are set in this process first: one must reach the child untouched, and the
    // other must be missing there although the parent still has it.
    ASSERT_EQ(platform_set_variable("TUXAN_PT_INHERITED", "yes"), 0);
    ASSERT_EQ(platform_set_variable("TUXAN_PT_REMOVED", "there"), 0);
    ProcessOutcome outcome = run({"",
                                  {"env", "TUXAN_PT_INHERITED", "TUXAN_PT_REMOVED", "TUXAN_PT_ADDED"},
                                  {{"TUXAN_PT_ADDED", "a value with spaces"}},
                                  {"TUXAN_PT_REMOVED"},
                                  ""});
    EXPECT_EQ(outcome.exitStatus, 0);
    std::string text = outcome.standardOutput;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end()); // text-mode output on Windows
    EXPECT_EQ(text, "TUXAN_PT_INHERITED=yes\nTUXAN_PT_REMOVED unset\nTUXAN_PT_ADDED=a value with spaces\n");
    platform_set_variable("TUXAN_PT_INHERITED", nullptr);
    platform_set_variable("TUXAN_PT_REMOVED", nullptr);
}

// The user's language as the system names it: on Linux the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; on Windows the interface
// language's name.
TEST(Process, UserLanguage)
{
#ifdef _WIN32
    EXPECT_FALSE(platform_user_language().empty());
#else
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The three variables belong to the whole process, so their values are kept and put back for
    // the tests that follow. An unset variable and an empty one are both kept as "" and both end
    // up unset.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char *name : names) {
        const char *value = getenv(name);
        saved.emplace_back(name, value != nullptr ? value : "");
    }
    // Each row drops the strongest name still set in the row before, so the answer must move from
    // LC_ALL to LC_MESSAGES, then to LANG, then to nothing.
    const struct {
        const char *all, *messages, *lang, *expected;
    } cases[] = {
        {"fr_FR.UTF-8", "de_DE", "en_US", "fr_FR.UTF-8"},
        {"", "de_DE", "en_US", "de_DE"},
        {"", "", "en_US", "en_US"},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        const char *values[] = {c.all, c.messages, c.lang};
        // An empty entry in a row removes the variable rather than setting it to an empty string.
        for (size_t i = 0; i < 3; ++i)
            ASSERT_EQ(platform_set_variable(names[i], values[i][0] != '\0' ? values[i] : nullptr), 0);
        EXPECT_EQ(platform_user_language(), c.expected);
    }
    for (const auto &[name, value] : saved)
        platform_set_variable(name.c_str(), value.empty() ? nullptr : value.c_str());
#endif
}

TEST(Process, RunsInTheGivenDirectory)
{
    std::string directory = scratchPath("child_cwd");
    platform().CreateDirectoryA(directory.c_str(), nullptr);
    ProcessOutcome outcome = run({"", {"cwd"}, {}, {}, directory});
    std::string got = outcome.standardOutput;
    // This must stop the test when the output is shorter than the nine characters of "child_cwd",
    // because size() - 9 is unsigned and would wrap. Only the end of the path is compared, so the
    // child may spell the leading part differently.
    ASSERT_GE(got.size(), 9u);
    EXPECT_EQ(got.substr(got.size() - 9), "child_cwd");
}

// Calls platform_run_process directly, since run() would put in the path of the real child and
// expect a start that succeeds.
TEST(Process, MissingProgramCannotStart)
{
    ProcessRequest request;
    request.program = scratchPath("no_such_program");
    ProcessOutcome outcome;
    EXPECT_EQ(platform_run_process(request, outcome), -1);
}

TEST(Process, ExecutablePathNamesThisProgram)
{
    std::string self = platform_executable_path();
    EXPECT_NE(self.find("platform_host_processes_test"), std::string::npos) << self;
    EXPECT_FALSE(platform_current_directory().empty());
}

// Long lines from several processes through append streams at once: every
// line whole, none lost.
TEST(Process, AppendsFromSeveralProcessesNeverTear)
{
    std::string path = scratchPath("shared.log");
    // The children only append, so lines left from an earlier run would add to the count.
    platform().remove(path.c_str());
    constexpr int kChildren = 4, kLines = 300;
    std::vector<std::thread> children;
    // Each thread writes only its own element and the vector is never resized, so no lock is
    // needed; the statuses are read after every thread has been joined.
    std::vector<int> statuses(kChildren, -1);
    for (int i = 0; i < kChildren; ++i)
        children.emplace_back([&, i] {
            // Each child gets its own letter, a to d, which it writes as the tag and repeats 5000
            // times as the body, so a piece of another child's line stands out.
            ProcessRequest request{
                "", {"append", path, std::to_string(kLines), std::string(1, static_cast<char>('a' + i))}, {}, {}, ""};
            statuses[i] = run(request).exitStatus;
        });
    for (std::thread &child : children)
        child.join();
    for (int status : statuses)
        ASSERT_EQ(status, 0);
    std::string text = readBytes(path);
    size_t lines = 0, torn = 0;
    for (size_t start = 0; start < text.size();) {
        // The child prints "\n", but the append stream is expected to store "\r\n". A last piece
        // without that ending still counts as a line, and start then passes the end of the text,
        // which ends the loop.
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        char tag = line.size() > 2 ? line[1] : '?';
        // A whole line ends in 5000 tag letters and a ">". For "<a 7 " plus the body and ">", the
        // size is 5006: the search starts at index 5 and the first character that isn't "a" must
        // be the last one, at 5005. The size test comes first so that size() - 5001 can't wrap.
        bool whole = line.size() > 5000 && line.front() == '<' && line.back() == '>' &&
                     line.find_first_not_of(tag, line.size() - 5001) == line.size() - 1;
        torn += !whole;
        ++lines;
        start = end + 2;
    }
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(lines, static_cast<size_t>(kChildren * kLines));
}

// The lock is the file's own; the holder is another process, which ends
// without releasing it. A file renamed away (rotated) takes its lock with it:
// the file then under the name is free.
TEST(Process, FileLockKeepsOtherProcessesOutUntilItsHolderEnds)
{
    std::string directory = scratchPath("locked");
    platform().CreateDirectoryA(directory.c_str(), nullptr);
    std::string path = directory + "\\trace.log", moved = directory + "\\trace1.bak";
    platform().remove(moved.c_str());
    EXPECT_EQ(platform().fileLockAcquire(path.c_str(), 50), nullptr) << "no file, no lock";
    writeBytes(path, "held");
    std::string ready = scratchPath("lock_ready"), go = scratchPath("lock_go");
    // Both signal files must be gone before the child starts: an old READY would end the wait
    // below before the lock is taken, and an old GO would let the child end at once.
    platform().remove(ready.c_str());
    platform().remove(go.c_str());
    ProcessOutcome outcome;
    // run() returns only when the child has ended, so it needs a thread of its own while this one
    // tests the held lock. The outcome may be read only after the join.
    std::thread holder([&] { outcome = run({"", {"lock", path, ready, go}, {}, {}, ""}); });
    // Waits up to about 30 seconds, longer than the 10 seconds the child allows itself to take the
    // lock.
    for (int wait = 0; wait < 3000 && platform().access(ready.c_str(), 0) != 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(platform().access(ready.c_str(), 0), 0) << "the holder never took the lock";

    std::string otherCase = directory + "\\TRACE.LOG", slashes = path;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    // Other spellings of the same path must meet the same lock. A refusal is expected here, so a
    // wait of 50 ms is enough.
    for (const std::string &spelling : {path, otherCase, slashes}) {
        if (spelling == otherCase && platform().access(otherCase.c_str(), 0) != 0)
            continue; // a file system that tells case apart: another name
        EXPECT_EQ(platform().fileLockAcquire(spelling.c_str(), 50), nullptr) << spelling;
    }
    std::string elsewhere = scratchPath("elsewhere");
    platform().CreateDirectoryA(elsewhere.c_str(), nullptr);
    // The same file name in another directory shows that the lock doesn't go by the last part of
    // the path alone.
    writeBytes(elsewhere + "\\trace.log", "");
    PlatformFileLock *own = platform().fileLockAcquire((elsewhere + "\\trace.log").c_str(), 50);
    EXPECT_NE(own, nullptr) << "another file's lock is free";
    platform().fileLockRelease(own);

    ASSERT_EQ(platform().rename(path.c_str(), moved.c_str()), 0);
    EXPECT_EQ(platform().fileLockAcquire(moved.c_str(), 50), nullptr) << "the lock went with the file";
    writeBytes(path, "new");
    own = platform().fileLockAcquire(path.c_str(), 50);
    EXPECT_NE(own, nullptr) << "the file now under the name is free";
    platform().fileLockRelease(own);

    // Creating GO lets the child end, which it does without a release. The child looks for GO
    // every 10 ms, so the next call gets a long timeout and may have to wait until the process is
    // gone.
    writeBytes(go, "");
    PlatformFileLock *lock = platform().fileLockAcquire(moved.c_str(), 20000);
    EXPECT_NE(lock, nullptr) << "the lock of a process that ended is free";
    platform().fileLockRelease(lock);
    holder.join();
    EXPECT_EQ(outcome.exitStatus, 0);
    // Releasing a null lock must be accepted.
    platform().fileLockRelease(nullptr);
    platform().remove(moved.c_str());
    platform().remove(path.c_str());
}

// A rotation as another process makes it: the holder renames the file away,
// makes a new one and lets go; the waiter then holds the new file's lock, and
// the old file's is free.
TEST(Process, FileLockWaiterFollowsTheNameToTheFileNowThere)
{
    std::string path = scratchPath("followed.log"), moved = scratchPath("followed1.bak");
    platform().remove(moved.c_str());
    writeBytes(path, "old");
    PlatformFileLock *held = platform().fileLockAcquire(path.c_str(), 50);
    ASSERT_NE(held, nullptr);
    std::thread rotator([&] {
        // The pause gives the main thread time to start waiting on the old file before the name
        // changes hands.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform().rename(path.c_str(), moved.c_str());
        // The new file must be in place before the release, so that the woken waiter finds it
        // under the name. The lock is released here by another thread than the one that took it.
        writeBytes(path, "new");
        platform().fileLockRelease(held);
    });
    PlatformFileLock *waiter = platform().fileLockAcquire(path.c_str(), 20000);
    rotator.join();
    EXPECT_NE(waiter, nullptr);
    // A second request from this same process is refused too, which shows that the waiter's lock
    // is on the new file and not on the renamed one.
    EXPECT_EQ(platform().fileLockAcquire(path.c_str(), 50), nullptr) << "the waiter holds the new file";
    PlatformFileLock *old = platform().fileLockAcquire(moved.c_str(), 50);
    EXPECT_NE(old, nullptr) << "the old file is free";
    platform().fileLockRelease(old);
    platform().fileLockRelease(waiter);
    platform().remove(moved.c_str());
    platform().remove(path.c_str());
}

TEST(RuntimeLibrary, OpensFindsAndCloses)
{
    void *library = platform_library_open(besideThisProgram(TUXAN_MODULE_NAME).c_str());
    ASSERT_NE(library, nullptr) << platform_library_error();
    // The module exports the function with C linkage, so it is found by its plain name. The
    // pointer may be called only while the library is open.
    auto answer = reinterpret_cast<int (*)(void)>(platform_library_symbol(library, "tuxan_test_answer"));
    ASSERT_NE(answer, nullptr) << platform_library_error();
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(platform_library_symbol(library, "no_such_symbol"), nullptr);
    EXPECT_FALSE(platform_library_error().empty());
    EXPECT_EQ(platform_library_close(library), 0);

    EXPECT_EQ(platform_library_open(scratchPath("no_such_library").c_str()), nullptr);
    EXPECT_FALSE(platform_library_error().empty());
    EXPECT_EQ(platform_library_close(nullptr), -1);
}

TEST(RuntimeLibrary, LoadAndUnloadReachDllMain)
{
    std::string log = scratchPath("entry.log");
    platform().remove(log.c_str());
    // DllMain reads the variable while the library is being loaded and again while it is unloaded,
    // so it must be set before the open and cleared only after the close.
    ASSERT_EQ(platform_set_variable("TUXAN_ENTRY_LOG", log.c_str()), 0);
    void *library = platform_library_open(besideThisProgram(TUXAN_ENTRY_MODULE_NAME).c_str());
    ASSERT_NE(library, nullptr) << platform_library_error();
    EXPECT_EQ(readBytes(log), "1\n");
    EXPECT_EQ(platform_library_close(library), 0);
    EXPECT_EQ(readBytes(log), "1\n0\n");
    platform_set_variable("TUXAN_ENTRY_LOG", nullptr);
}

// An existing library without a version resource and a file that doesn't exist give the same empty
// string, so a caller can't tell the two apart by the result.
TEST(VersionResource, FileWithoutOneGivesNothing)
{
    EXPECT_EQ(platform_file_version_string(besideThisProgram(TUXAN_MODULE_NAME).c_str(), "FileVersion"), "");
    EXPECT_EQ(platform_file_version_string(scratchPath("missing.dll").c_str(), "FileVersion"), "");
}

} // namespace
