#include "tests/common/test_directory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/host/files.h"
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
    // Private to this user and unpredictable, so that another account on the
    // machine can neither plant files in it nor guess it.
    std::string error;
    const std::string made = platform_private_directory(std::string(prefix) + "-" + testName() + "-", error);
    if (made.empty())
        throw std::runtime_error("cannot make a private test directory: " + error);
    root = std::filesystem::u8path(made);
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
