// Test fixture of the logging library: a private directory per test, a
// platform table with a private environment, a captured standard error,
// counted allocations and clock reads, opens that fail on demand, and a clean
// library (objects, options and indentation state of earlier tests gone).
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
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

namespace fs = std::filesystem;

struct LoggingFake {
    std::map<std::string, std::string> environment;
    FILE *errorSink = nullptr;
    std::function<bool(const char *path, const char *mode)> failOpen; // true: that open fails
    int allocations = 0;
    int clockReads = 0;
    // When set, the identifiers and the clock answer these.
    bool fixedClock = false;
    DWORD processId = 0;
    DWORD threadId = 0;
    time_t now = 0;
    struct tm localNow = {};
    bool localtimeFails = false;
};

inline LoggingFake *g_fake = nullptr;

inline DWORD fakeEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size) {
    auto found = g_fake->environment.find(name);
    if (found == g_fake->environment.end()) return 0;
    const std::string &value = found->second;
    if (value.size() + 1 > size) return static_cast<DWORD>(value.size() + 1);
    memcpy(buffer, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
}
inline char *fakeGetenv(const char *name) {
    auto found = g_fake->environment.find(name);
    return found == g_fake->environment.end() ? nullptr : found->second.data();
}
inline FILE *fakeStandardError() { return g_fake->errorSink; }
inline FILE *fakeOpen(const char *path, const char *mode) {
    if (g_fake->failOpen && g_fake->failOpen(path, mode)) return nullptr;
    return platform_system().fopen(path, mode);
}
inline void *fakeMalloc(size_t size) { ++g_fake->allocations; return platform_system().malloc(size); }
inline void *fakeCalloc(size_t count, size_t size) { ++g_fake->allocations; return platform_system().calloc(count, size); }
inline void *fakeRealloc(void *block, size_t size) { ++g_fake->allocations; return platform_system().realloc(block, size); }
inline void fakeClock(FILETIME *now) { ++g_fake->clockReads; platform_system().GetSystemTimeAsFileTime(now); }
inline DWORD fakeProcessId() { return g_fake->fixedClock ? g_fake->processId : platform_system().GetCurrentProcessId(); }
inline DWORD fakeThreadId() { return g_fake->fixedClock ? g_fake->threadId : platform_system().GetCurrentThreadId(); }
inline time_t fakeTime(time_t *out) {
    time_t now = g_fake->fixedClock ? g_fake->now : platform_system().time(nullptr);
    if (out) *out = now;
    return now;
}
inline struct tm *fakeLocaltime(const time_t *when, struct tm *out) {
    if (g_fake->localtimeFails) return nullptr;
    if (!g_fake->fixedClock) return platform_system().localtime(when, out);
    *out = g_fake->localNow;
    return out;
}

inline std::string readBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Control characters made visible in failure messages.
inline std::string visible(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// Releases every logging object the way the shutdown does and clears the
// options and indentation state.
inline void resetLogging() {
    sd_factory **factories[] = {&log4c_category_factory, &log4c_appender_factory, &log4c_layout_factory,
                                &log4c_rollingpolicy_factory};
    for (sd_factory **factory : factories) {
        sd_factory_delete(*factory);
        *factory = nullptr;
    }
    platform().free(indent_table);
    indent_table = nullptr;
    indent_table_count = 0;
    platform().free(indent_unit);
    indent_unit = nullptr;
    indent_mark = 0;
    indent_depth = 0;
    g_log4c_config = {};
    nbmaxfile = 0;
    filesize = 0;
}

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

inline int recorderOpen(log4c_appender *) { ++g_recorder.opens; return g_recorder.openResult; }
inline int recorderAppend(log4c_appender *, const log4c_event *event) {
    ++g_recorder.appends;
    g_recorder.rendered.emplace_back(event->rendered ? event->rendered : "(none)");
    g_recorder.messages.emplace_back(event->message);
    g_recorder.priorities.push_back(event->priority);
    g_recorder.bufferSizes.push_back(event->buffer.size);
    return 0;
}
inline int recorderClose(log4c_appender *) { ++g_recorder.closes; return g_recorder.closeResult; }

inline const log4c_appender_type kRecorderType = {"recorder", recorderOpen, recorderAppend, recorderClose};

// An appender of the recording type, without layout unless given.
inline log4c_appender *recordingAppender(const char *name, log4c_layout *layout = nullptr) {
    log4c_appender *appender = log4c_appender_get(name);
    log4c_appender_set_type(appender, &kRecorderType);
    log4c_appender_set_layout(appender, layout);
    return appender;
}

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        directory = fs::temp_directory_path() / ("tuxan_h3_" + std::to_string(platform().GetCurrentProcessId())) / name;
        fs::remove_all(directory);
        fs::create_directories(directory);
        sinkPath = directory / "standard-error.txt";
        fake.errorSink = platform_system().fopen(sinkPath.string().c_str(), "w+b");
        ASSERT_NE(fake.errorSink, nullptr);

        g_fake = &fake;
        calls = platform_system();
        calls.getenv = fakeGetenv;
        calls.GetEnvironmentVariableA = fakeEnvironmentVariable;
        calls.standardError = fakeStandardError;
        calls.fopen = fakeOpen;
        calls.malloc = fakeMalloc;
        calls.calloc = fakeCalloc;
        calls.realloc = fakeRealloc;
        calls.GetSystemTimeAsFileTime = fakeClock;
        calls.GetCurrentProcessId = fakeProcessId;
        calls.GetCurrentThreadId = fakeThreadId;
        calls.time = fakeTime;
        calls.localtime = fakeLocaltime;
        previous = platform_install(&calls);
        resetLogging();
        g_recorder = Recorder{};
    }

    void TearDown() override {
        fake.environment.clear();
        resetLogging();
        platform_install(previous);
        platform_system().fclose(fake.errorSink);
        g_fake = nullptr;
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    // What reached the standard error stream so far.
    std::string standardError() {
        platform_system().fflush(fake.errorSink);
        return readBytes(sinkPath);
    }

    std::string file(const std::string &name) const { return (directory / name).string(); }

    // One depth entry per name, all at depth 0.
    void setDepthTable(std::initializer_list<std::string> names) {
        platform().free(indent_table);
        indent_table_count = static_cast<int>(names.size());
        indent_table = static_cast<log4c_indent_entry *>(platform().calloc(names.size(), sizeof(log4c_indent_entry)));
        int index = 0;
        for (const std::string &name : names) {
            platform_snprintf(indent_table[index].name, sizeof indent_table[index].name, "%s", name.c_str());
            ++index;
        }
    }

    void setIndentUnit(const char *unit) {
        platform().free(indent_unit);
        size_t size = strlen(unit) + 1;
        indent_unit = static_cast<char *>(platform().malloc(size));
        memcpy(indent_unit, unit, size);
    }

    LoggingFake fake;
    PlatformCalls calls{};
    const PlatformCalls *previous = nullptr;
    fs::path directory;
    fs::path sinkPath;
};
