#include "tests/common/test_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/platform.h"
#include "tests/common/files.h"

namespace tuxantest {

namespace {

// "<suite>_<test>" of the running test (the suite alone in a suite's set-up),
// letters and digits only, short enough to leave room for the paths below it.
std::string testName()
{
    const ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    std::string name;
    if (const ::testing::TestInfo *test = unit->current_test_info())
        name = std::string(test->test_suite_name()) + "_" + test->name();
    else if (const ::testing::TestSuite *suite = unit->current_test_suite())
        name = suite->name();
    else
        name = "none";
    // No dot either: the backup names of the rotation depend on the last dot of a path.
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    constexpr size_t kLongest = 64;
    if (name.size() > kLongest)
        name.resize(kLongest);
    return name;
}

} // namespace

TestDirectory::TestDirectory(std::string_view prefix)
{
    static std::atomic<int> serial{0};
    // The system's id: a test may have swapped the table for one with fixed ids.
    root = std::filesystem::temp_directory_path() /
           (std::string(prefix) + "-" + testName() + "-" + std::to_string(platform_system().GetCurrentProcessId()) +
            "-" + std::to_string(serial++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
}

TestDirectory::~TestDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::filesystem::path TestDirectory::write(const std::filesystem::path &relative, std::string_view bytes) const
{
    std::filesystem::path path = root / relative;
    writeFile(path, bytes);
    return path;
}

} // namespace tuxantest
