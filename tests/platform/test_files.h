// Scratch files for the platform tests: a fresh directory per test program,
// private to its owner, of a name no other program can guess, removed with
// what it holds when the program ends; paths joined with backslashes (the
// Linux layer takes them as separators).
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"

inline std::string scratchDirectory()
{
    static const std::string directory = [] {
        std::string base = ::testing::TempDir();
        while (!base.empty() && (base.back() == '/' || base.back() == '\\'))
            base.pop_back();
        std::random_device seed;
        std::string path;
        for (int attempt = 0; attempt < 16 && path.empty(); ++attempt) {
            const std::string candidate = base + "\\tuxan_platform_" + std::to_string(platform().GetCurrentProcessId()) +
                                          "_" + std::to_string(std::mt19937_64(seed())());
            if (platform().CreateDirectoryA(candidate.c_str(), nullptr))
                path = candidate;
        }
        return path;
    }();
    // Removed at exit, in the form the standard library takes on both systems.
    static const struct Removal {
        std::filesystem::path path;
        ~Removal()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    } removal{[] {
        std::string slashed = directory;
        for (char &c : slashed)
            if (c == '\\')
                c = '/';
        std::error_code ignored;
        std::filesystem::permissions(slashed, std::filesystem::perms::owner_all, ignored);
        return std::filesystem::path(slashed);
    }()};
    return directory;
}

inline std::string scratchPath(const std::string &name) { return scratchDirectory() + "\\" + name; }

// Raw bytes in and out, through the platform's binary streams.
inline void writeBytes(const std::string &path, const std::string &bytes)
{
    FILE *file = platform().fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    // "%.*s" stops at a NUL: each is written as a character of its own.
    for (size_t at = 0; at < bytes.size();) {
        const size_t run = strnlen(bytes.data() + at, bytes.size() - at);
        if (run > 0)
            platform_fprintf(file, "%.*s", static_cast<int>(run), bytes.data() + at);
        if (at + run < bytes.size())
            platform_fprintf(file, "%c", 0);
        at += run + 1;
    }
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
