// Test fixtures of the trace start-up and the logging configuration: a fresh
// temporary directory per test, files written into it, and the platform table
// swapped so that the environment, the diagnostics stream and the version
// query answer what a test says.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "logging/inc/config.h"
#include "logging/inc/indent.h"
#include "logging/inc/init.h"
#include "platform/platform.h"

namespace tracetest {

namespace fs = std::filesystem;

// Environment variables, diagnostics switches and the version record seen by
// the code under test. Variables not listed fall through to the real ones.
struct FakeSystem {
    std::map<std::string, std::string> environment;
    bool debugOn = false;
    bool errorOn = false;
    FILE *errorSink = nullptr;
    // Version answers: none means the query with that record size fails.
    std::optional<OSVERSIONINFOEXA> extendedVersion;
    std::optional<OSVERSIONINFOA> plainVersion;
    bool useRealVersion = true;
};

inline FakeSystem *g_fake = nullptr;

inline char *fakeGetenv(const char *name)
{
    if (name && strcmp(name, "SD_DEBUG") == 0)
        return g_fake->debugOn ? const_cast<char *>("1") : nullptr;
    if (name && strcmp(name, "SD_ERROR") == 0)
        return g_fake->errorOn ? const_cast<char *>("1") : nullptr;
    if (name) {
        auto it = g_fake->environment.find(name);
        if (it != g_fake->environment.end())
            return it->second.data();
    }
    return platform_system().getenv(name);
}

inline DWORD fakeEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size)
{
    if (name) {
        auto it = g_fake->environment.find(name);
        if (it != g_fake->environment.end()) {
            const std::string &value = it->second;
            if (value.empty())
                return 0;
            if (value.size() >= size)
                return static_cast<DWORD>(value.size() + 1);
            memcpy(buffer, value.c_str(), value.size() + 1);
            return static_cast<DWORD>(value.size());
        }
    }
    return platform_system().GetEnvironmentVariableA(name, buffer, size);
}

inline FILE *fakeStandardError() { return g_fake->errorSink ? g_fake->errorSink : platform_system().standardError(); }

inline BOOL fakeVersion(OSVERSIONINFOA *info)
{
    if (g_fake->useRealVersion)
        return platform_system().GetVersionExA(info);
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA) && g_fake->extendedVersion) {
        OSVERSIONINFOEXA answer = *g_fake->extendedVersion;
        answer.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
        memcpy(info, &answer, sizeof answer);
        return TRUE;
    }
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOA) && g_fake->plainVersion) {
        OSVERSIONINFOA answer = *g_fake->plainVersion;
        answer.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        memcpy(info, &answer, sizeof answer);
        return TRUE;
    }
    return FALSE;
}

inline std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Each test gets its own directory, the swapped platform table, and a clean
// logging library (every object, option and depth entry of earlier tests gone).
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : name) {
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        directory = fs::temp_directory_path() / ("tuxan_h5_" + std::to_string(platform().GetCurrentProcessId())) / name;
        fs::remove_all(directory);
        fs::create_directories(directory);

        sinkPath = directory / "diagnostics.txt";
        fake.errorSink = fopen(sinkPath.string().c_str(), "w+b");
        ASSERT_NE(fake.errorSink, nullptr);
        g_fake = &fake;
        calls = platform_system();
        calls.getenv = fakeGetenv;
        calls.GetEnvironmentVariableA = fakeEnvironmentVariable;
        calls.standardError = fakeStandardError;
        calls.GetVersionExA = fakeVersion;
        previous = platform_install(&calls);
        resetLogging();
    }

    void TearDown() override
    {
        fake.debugOn = fake.errorOn = false;
        resetLogging();
        platform_install(previous);
        g_fake = nullptr;
        fclose(fake.errorSink);
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    // Shuts the library down whatever state a test left, and zeroes the
    // process-wide values that shutdown keeps.
    static void resetLogging()
    {
        g_log4c_config = {};
        log4c_init_count = 1;
        log4c_fini();
        log4c_init_count = 0;
        nbmaxfile = 0;
        filesize = 0;
        indent_mark = 0;
        indent_depth = 0;
    }

    // The diagnostics written since the last call.
    std::string diagnostics()
    {
        fflush(fake.errorSink);
        std::string all = readAll(sinkPath);
        std::string fresh = all.substr(consumed);
        consumed = all.size();
        return fresh;
    }

    // A file path for the code under test, in the platform's own form.
    std::string pathOf(const fs::path &path) const { return path.string(); }

    fs::path write(const std::string &name, const std::string &bytes)
    {
        fs::path path = directory / name;
        writeFile(path, bytes);
        return path;
    }

    FakeSystem fake;
    PlatformCalls calls{};
    const PlatformCalls *previous = nullptr;
    fs::path directory;
    fs::path sinkPath;
    size_t consumed = 0;
};

} // namespace tracetest
