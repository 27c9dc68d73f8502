// Test fixture of the logging library: a private directory per test, the fake
// platform table (private environment, captured standard error, counted
// allocations and clock reads, opens that fail on demand), and a clean library
// (objects, options and indentation state of earlier tests gone).
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "logging/inc/config.h"
#include "logging/inc/factory.h"
#include "logging/inc/indent.h"
#include "logging/inc/layout.h"
#include "logging/inc/rollingpolicy.h"
#include "platform/platform.h"
#include "tests/common/fake_platform.h"
#include "tests/common/files.h"
#include "tests/common/logging_reset.h"
#include "tests/common/test_directory.h"

namespace fs = std::filesystem;
using tuxantest::FakePlatform;
using tuxantest::readFile;
using tuxantest::visible;
using tuxantest::writeFile;

using tuxantest::resetLogging;

// An appender type that records what the cycle hands it.
struct Recorder {
    int opens = 0;
    int appends = 0;
    int closes = 0;
    int openResult = 0;
    int closeResult = 0;
    std::vector<std::string> rendered;
    std::vector<std::string> messages;
    std::vector<int> priorities;
    std::vector<uint64_t> bufferSizes;
};
inline Recorder g_recorder;

inline int recorderOpen(log4c_appender *)
{
    ++g_recorder.opens;
    return g_recorder.openResult;
}
inline int recorderAppend(log4c_appender *, const log4c_event *event)
{
    ++g_recorder.appends;
    g_recorder.rendered.emplace_back(event->rendered ? event->rendered : "(none)");
    g_recorder.messages.emplace_back(event->message);
    g_recorder.priorities.push_back(event->priority);
    g_recorder.bufferSizes.push_back(event->buffer.size);
    return 0;
}
inline int recorderClose(log4c_appender *)
{
    ++g_recorder.closes;
    return g_recorder.closeResult;
}

inline const log4c_appender_type kRecorderType = {"recorder", recorderOpen, recorderAppend, recorderClose};

// An appender of the recording type, without layout unless given.
inline log4c_appender *recordingAppender(const char *name, log4c_layout *layout = nullptr)
{
    log4c_appender *appender = log4c_appender_get(name);
    log4c_appender_set_type(appender, &kRecorderType);
    log4c_appender_set_layout(appender, layout);
    return appender;
}

class LoggingTest : public ::testing::Test {
protected:
    LoggingTest()
        : scratch("tuxan-logging"), directory(scratch.root), sinkPath(directory / "standard-error.txt"), fake(sinkPath)
    {
    }

    void SetUp() override
    {
        resetLogging();
        g_recorder = Recorder{};
    }

    void TearDown() override
    {
        fake.environment.clear();
        resetLogging();
    }

    // What reached the standard error stream so far.
    std::string standardError() { return fake.standardErrorText(); }

    std::string file(const std::string &name) const { return (directory / name).string(); }

    // One depth entry per name, all at depth 0.
    void setDepthTable(std::initializer_list<std::string> names)
    {
        platform().free(indent_table);
        indent_table_count = static_cast<int>(names.size());
        indent_table = static_cast<log4c_indent_entry *>(platform().calloc(names.size(), sizeof(log4c_indent_entry)));
        int index = 0;
        for (const std::string &name : names) {
            platform_snprintf(indent_table[index].name, sizeof indent_table[index].name, "%s", name.c_str());
            ++index;
        }
    }

    void setIndentUnit(const char *unit)
    {
        platform().free(indent_unit);
        size_t size = strlen(unit) + 1;
        indent_unit = static_cast<char *>(platform().malloc(size));
        memcpy(indent_unit, unit, size);
    }

    tuxantest::TestDirectory scratch;
    fs::path directory;
    fs::path sinkPath;
    FakePlatform fake;
};
