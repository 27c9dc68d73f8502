// Test fixture of the logging configuration, the logging start-up and the
// trace start-up: a fresh temporary directory per test, files written into
// it, the fake platform table, so that the environment (the process's own
// where a test sets nothing), the diagnostics switches, the diagnostics stream
// and the version query answer what a test says, and a clean logging library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "logging/inc/config.h"
#include "logging/inc/indent.h"
#include "logging/inc/init.h"
#include "platform/platform.h"
#include "tests/common/fake_platform.h"
#include "tests/common/files.h"
#include "tests/common/logging_reset.h"
#include "tests/common/test_directory.h"

namespace tuxantest {

namespace fs = std::filesystem;

// A configuration the logging start-up accepts, with the appender "TUXAN".
inline constexpr char kValidConfig[] = "<log4c version='1.2.1'><config><bufsize>128</bufsize></config>"
                                       "<appender name='TUXAN' type='stream2'/></log4c>";

// Each test gets its own directory, the swapped platform table, and a clean
// logging library (every object, option and depth entry of earlier tests gone).
class LoggingConfigTest : public ::testing::Test {
protected:
    LoggingConfigTest() : scratch("tuxan-trace"), directory(scratch.root), fake(directory / "diagnostics.txt")
    {
        // Variables a test does not set are the process's own.
        fake.inheritEnvironment = true;
    }

    void SetUp() override { tuxantest::resetLogging(); }

    void TearDown() override
    {
        fake.debugOn = fake.errorOn = false;
        tuxantest::resetLogging();
    }

    // The name of the appender on the root category, or null.
    static const char *rootAppender()
    {
        log4c_appender *appender = log4c_category_get("root")->appender;
        return appender ? appender->name : nullptr;
    }

    // The diagnostics written since the last call.
    std::string diagnostics()
    {
        std::string fresh = fake.standardErrorText();
        fake.clearStandardError();
        return fresh;
    }

    // A file path for the code under test, in the platform's own form.
    std::string pathOf(const fs::path &path) const { return path.string(); }

    fs::path write(const std::string &name, const std::string &bytes) { return scratch.write(name, bytes); }

    tuxantest::TestDirectory scratch;
    fs::path directory;
    tuxantest::FakePlatform fake;
};

} // namespace tuxantest
