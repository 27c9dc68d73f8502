// A fresh private directory under the system's temporary directory, named
// after the running test and characters drawn at random, and removed with
// everything in it at the end.
#pragma once

#include <filesystem>
#include <string_view>

namespace tuxantest {

class TestDirectory {
public:
    explicit TestDirectory(std::string_view prefix = "tuxan");
    ~TestDirectory();
    TestDirectory(const TestDirectory &) = delete;
    TestDirectory &operator=(const TestDirectory &) = delete;

    // Writes `bytes` at `relative`, creating its directories.
    std::filesystem::path write(const std::filesystem::path &relative, std::string_view bytes) const;

    std::filesystem::path root;
};

} // namespace tuxantest
