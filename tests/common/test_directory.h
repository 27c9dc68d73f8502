// A fresh directory under the system's temporary directory, named after the
// running test, the process (so that the builds' runs at the same time keep
// apart) and a serial number, and removed with everything in it at the end.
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
