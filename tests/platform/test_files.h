// Scratch files for the platform tests: a fresh directory per test program,
// paths joined with backslashes (the Linux layer takes them as separators).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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

inline std::string readBytes(const std::string &path)
{
    FILE *file = platform().fopen(path.c_str(), "rb");
    if (!file)
        return "<missing>";
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = platform().fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    platform().fclose(file);
    return bytes;
}
