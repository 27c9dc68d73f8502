// Child processes, the environment of this process, run-time libraries and
// version resources, on both builds (under Wine a Windows child of a Windows
// program).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/dynlib.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "test_files.h"

namespace {

// The cut keeps the last separator of either kind, so "/b/t/prog" gives "/b/t/" plus the name.
// With no separator, npos + 1 wraps to 0 and the name is returned alone.
std::string besideThisProgram(const char *name)
{
    std::string self = platform_executable_path();
    return self.substr(0, self.find_last_of("/\\") + 1) + name;
}

// The request is taken by value because its program is overwritten here, which is why callers pass
// "" first. A failed start is recorded but does not stop the calling test, which then checks the
// outcome as it was left.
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
    // Both are set in this process first: a removal proves something only if the child would
    // otherwise have inherited the variable.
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
    // Variables belong to the whole process, so children of later tests would inherit these if
    // they stayed.
    platform_set_variable("TUXAN_PT_INHERITED", nullptr);
    platform_set_variable("TUXAN_PT_REMOVED", nullptr);
}

TEST(Process, RunsInTheGivenDirectory)
{
    std::string directory = scratchPath("child_cwd");
    // The result is not checked, since the call also fails when an earlier run left the directory
    // there.
    platform().CreateDirectoryA(directory.c_str(), nullptr);
    ProcessOutcome outcome = run({"", {"cwd"}, {}, {}, directory});
    std::string got = outcome.standardOutput;
    // Nine is the length of "child_cwd"; with a shorter output the subtraction below would wrap
    // and substr would throw.
    ASSERT_GE(got.size(), 9u);
    EXPECT_EQ(got.substr(got.size() - 9), "child_cwd");
}

TEST(Process, MissingProgramCannotStart)
{
    ProcessRequest request;
    request.program = scratchPath("no_such_program");
    ProcessOutcome outcome;
    // A failed start shows in the return value, apart from the exit status a child reports through
    // the outcome.
    EXPECT_EQ(platform_run_process(request, outcome), -1);
}

TEST(Process, ExecutablePathNamesThisProgram)
{
    std::string self = platform_executable_path();
    EXPECT_NE(self.find("platform_process_test"), std::string::npos) << self;
    EXPECT_FALSE(platform_current_directory().empty());
}

TEST(RuntimeLibrary, OpensFindsAndCloses)
{
    void *library = platform_library_open(besideThisProgram(TUXAN_MODULE_NAME).c_str());
    ASSERT_NE(library, nullptr) << platform_library_error();
    // The pointer is good only while the library stays loaded, so it is called before the close.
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
    // The log is compared whole, so lines from an earlier run must go first.
    platform().remove(log.c_str());
    ASSERT_EQ(platform_set_variable("TUXAN_ENTRY_LOG", log.c_str()), 0);
    void *library = platform_library_open(besideThisProgram(TUXAN_ENTRY_MODULE_NAME).c_str());
    ASSERT_NE(library, nullptr) << platform_library_error();
    EXPECT_EQ(readBytes(log), "1\n");
    EXPECT_EQ(platform_library_close(library), 0);
    // DllMain gets reason 1 on process attach and 0 on detach; the second line must follow the
    // first, not replace it.
    EXPECT_EQ(readBytes(log), "1\n0\n");
    platform_set_variable("TUXAN_ENTRY_LOG", nullptr);
}

TEST(VersionResource, FileWithoutOneGivesNothing)
{
    // An existing library without the resource and a missing file give the same empty string.
    EXPECT_EQ(platform_file_version_string(besideThisProgram(TUXAN_MODULE_NAME).c_str(), "FileVersion"), "");
    EXPECT_EQ(platform_file_version_string(scratchPath("missing.dll").c_str(), "FileVersion"), "");
}

} // namespace
