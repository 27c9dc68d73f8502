// Scratch files for the platform tests: a fresh directory per test program,
// paths joined with backslashes (the Linux layer takes them as separators).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

inline std::string scratchDirectory()
{
    static const std::string directory = [] {
        std::string base = ::testing::TempDir();
        while (!base.empty() && (base.back() == '/' || base.back() == '\\'))
            base.pop_back();
        std::string path = base + "\\tuxan_platform_" + std::to_string(platform().GetCurrentProcessId());
        platform().CreateDirectoryA(path.c_str(), nullptr);
        return path;
    }();
    return directory;
}

inline std::string scratchPath(const std::string &name) { return scratchDirectory() + "\\" + name; }

// Raw bytes in and out, through the platform's binary streams.
inline void writeBytes(const std::string &path, const std::string &bytes)
{
    FILE *file = platform().fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty())
        platform_fprintf(file, "%.*s", static_cast<int>(bytes.size()), bytes.data());
    platform().fclose(file);
}

// What `file` gives from where it stands to its end, `chunkSize` bytes asked at a time.
inline std::string readRest(FILE *file, size_t chunkSize = 4096)
{
    std::string bytes;
    std::vector<char> chunk(chunkSize);
    size_t got;
    while ((got = platform().fread(chunk.data(), 1, chunk.size(), file)) > 0)
        bytes.append(chunk.data(), got);
    return bytes;
}

inline std::string readBytes(const std::string &path)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (!file)
        return "<missing>";
    std::string bytes = readRest(file);
    platform().fclose(file);
    return bytes;
}
