// The stream and stream2 appenders on real files: text mode, rotation into
// numbered backups, the standard-error fallback, the last-line file.
#include "fixture.h"

#include <set>

namespace {

class StreamTest : public LoggingTest {
protected:
    // A category "c" writing through a basic stream appender on `name`.
    log4c_category *logTo(const std::string &name, const log4c_appender_type *type = &log4c_appender_type_stream)
    {
        log4c_appender *appender = log4c_appender_get(name.c_str());
        log4c_appender_set_type(appender, type);
        log4c_category *category = log4c_category_get("c");
        log4c_category_set_appender(category, appender);
        return category;
    }

    std::set<std::string> files(const fs::path &where) const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(where))
            if (entry.path() != sinkPath)
                names.insert(entry.path().filename().string());
        return names;
    }

    static std::string line(const std::string &message) { return "ERROR    c - " + message + "\r\n"; }

    bool directoryHasNoDot() const { return directory.string().find('.') == std::string::npos; }
};

TEST_F(StreamTest, WritesTextModeLinesUnbufferedAndClosesAfterEachEvent)
{
    const std::string path = file("trace.log");
    log4c_category *category = logTo(path);
    log4c_category_log(category, 300, "one");
    EXPECT_EQ(readFile(path), line("one")); // on disk at once
    log4c_category_log(category, 300, "two %s");
    EXPECT_EQ(readFile(path), line("one") + line("two %s"));
    EXPECT_EQ(log4c_appender_get(path.c_str())->isopen, 0);
    EXPECT_EQ(log4c_appender_get(path.c_str())->udata, nullptr);
    EXPECT_EQ(standardError(), "");
}

TEST_F(StreamTest, RotatesOnlyPastTheSize)
{
    const std::string path = file("trace.log");
    nbmaxfile = 3;
    filesize = 100;
    writeFile(path, std::string(100, 'a'));
    log4c_category *category = logTo(path);
    log4c_category_log(category, 300, "kept");
    EXPECT_EQ(files(directory), (std::set<std::string>{"trace.log"}));
    log4c_category_log(category, 300, "fresh");
    EXPECT_EQ(readFile(path), line("fresh"));
    EXPECT_EQ(readFile(file("trace1.bak")), std::string(100, 'a') + line("kept"));
}

TEST_F(StreamTest, NoRotationWhenEitherValueIsOff)
{
    const std::string path = file("trace.log");
    const std::pair<int, int> settings[] = {{0, 10}, {3, 0}, {-1, 10}, {3, -5}};
    log4c_category *category = logTo(path);
    for (auto [backups, size] : settings) {
        nbmaxfile = backups;
        filesize = size;
        writeFile(path, std::string(200, 'a'));
        log4c_category_log(category, 300, "x");
        EXPECT_EQ(files(directory), (std::set<std::string>{"trace.log"})) << backups << " " << size;
        EXPECT_EQ(readFile(path).size(), 200 + line("x").size());
    }
}

TEST_F(StreamTest, BackupsShiftNewestFirstAndTheOldestGoes)
{
    const std::string path = file("trace.log");
    nbmaxfile = 3;
    filesize = 5; // every event after the first rotates
    log4c_category *category = logTo(path);
    for (const char *message : {"e1", "e2", "e3", "e4", "e5"})
        log4c_category_log(category, 300, message);
    EXPECT_EQ(files(directory), (std::set<std::string>{"trace.log", "trace1.bak", "trace2.bak", "trace3.bak"}));
    EXPECT_EQ(readFile(path), line("e5"));
    EXPECT_EQ(readFile(file("trace1.bak")), line("e4"));
    EXPECT_EQ(readFile(file("trace2.bak")), line("e3"));
    EXPECT_EQ(readFile(file("trace3.bak")), line("e2"));
}

// The lock between processes is asked for only when the file has passed the
// size, and the file is measured again under it: a rotation that another
// process made while this one waited is not made twice. Without the lock the
// file rotates as it would alone.
TEST_F(StreamTest, RotationUnderTheLockBetweenProcesses)
{
    const std::string path = file("trace.log");
    struct Case {
        const char *what;
        bool lockHad;
        bool otherRotates; // another process rotates while this one waits
    };
    const Case cases[] = {{"lock had", true, false}, {"rotated meanwhile", true, true}, {"lock not had", false, false}};
    for (const Case &c : cases) {
        for (const std::string &name : files(directory))
            fs::remove(directory / name);
        resetLogging();
        nbmaxfile = 3;
        filesize = 100;
        fake.fileLocks = 0;
        std::string lockedPath;
        fake.onFileLock = [&](const char *locked) {
            lockedPath = locked;
            if (c.otherRotates)
                fs::rename(path, file("trace1.bak"));
            return c.lockHad;
        };
        log4c_category *category = logTo(path);
        writeFile(path, std::string(99, 'a'));
        log4c_category_log(category, 300, ""); // under the size: no lock
        EXPECT_EQ(fake.fileLocks, 0) << c.what;
        writeFile(path, std::string(100, 'a')); // at the size: still none
        log4c_category_log(category, 300, "");
        EXPECT_EQ(fake.fileLocks, 0) << c.what;
        writeFile(path, std::string(100, 'a') + "!");
        log4c_category_log(category, 300, "past");
        EXPECT_EQ(fake.fileLocks, 1) << c.what;
        EXPECT_EQ(lockedPath, path) << c.what;
        EXPECT_EQ(files(directory), (std::set<std::string>{"trace.log", "trace1.bak"})) << c.what;
        EXPECT_EQ(readFile(file("trace1.bak")), std::string(100, 'a') + "!") << c.what;
        EXPECT_EQ(readFile(path), line("past")) << c.what;
    }
}

TEST_F(StreamTest, ShiftingStopsAtAGap)
{
    const std::string path = file("trace.log");
    nbmaxfile = 3;
    filesize = 5;
    writeFile(path, "current log");
    writeFile(file("trace1.bak"), "one");
    writeFile(file("trace3.bak"), "three");
    log4c_category_log(logTo(path), 300, "new");
    EXPECT_EQ(files(directory), (std::set<std::string>{"trace.log", "trace1.bak", "trace3.bak"}));
    EXPECT_EQ(readFile(file("trace1.bak")), "current log");
    EXPECT_EQ(readFile(file("trace3.bak")), "three");
}

TEST_F(StreamTest, SingleBackupIsReplacedAtEveryRotation)
{
    const std::string path = file("trace.log");
    nbmaxfile = 1;
    filesize = 5;
    log4c_category *category = logTo(path);
    for (const char *message : {"e1", "e2", "e3"})
        log4c_category_log(category, 300, message);
    EXPECT_EQ(files(directory), (std::set<std::string>{"trace.log", "trace1.bak"}));
    EXPECT_EQ(readFile(file("trace1.bak")), line("e2"));
}

TEST_F(StreamTest, MoreThanNineBackupsKeepTheNamingScheme)
{
    const std::string path = file("trace.log");
    nbmaxfile = 12;
    filesize = 5;
    writeFile(path, "log file");
    for (int n = 1; n <= 9; ++n)
        writeFile(file("trace" + std::to_string(n) + ".bak"), std::to_string(n));
    log4c_category_log(logTo(path), 300, "new");
    std::set<std::string> expected = {"trace.log"};
    for (int n = 1; n <= 9; ++n)
        expected.insert("trace" + std::to_string(n) + ".bak");
    EXPECT_EQ(files(directory), expected);
    EXPECT_EQ(readFile(file("trace9.bak")), "8");
    EXPECT_EQ(readFile(file("trace1.bak")), "log file");
}

TEST_F(StreamTest, BackupNames)
{
    if (!directoryHasNoDot())
        GTEST_SKIP() << "the temporary directory's path holds a dot";
    nbmaxfile = 3;
    filesize = 1;
    struct Case {
        std::string log;
        std::string backup1;
        std::string backup2;
    };
    const Case cases[] = {
        {"trace.json", "trace1.bak", "trace2.bak"},
        {"trace.longext", "trace1.bakext", "trace2.bakext"},
        {"t.x", "t1.bak", "t2.bak"},
    };
    for (const Case &c : cases) {
        const std::string path = file(c.log);
        writeFile(path, "old");
        log4c_category *category = logTo(path);
        log4c_category_log(category, 300, "a");
        log4c_category_log(category, 300, "b");
        EXPECT_EQ(readFile(file(c.backup2)), "old") << c.log;
        EXPECT_EQ(readFile(file(c.backup1)), line("a")) << c.log;
        EXPECT_EQ(readFile(path), line("b")) << c.log;
        resetLogging();
        nbmaxfile = 3;
        filesize = 1;
    }

    // The only dot in a directory name: the backups land beside that directory.
    fs::create_directories(directory / "logs.old");
    const std::string inner = (directory / "logs.old" / "trace").string();
    writeFile(inner, "old");
    log4c_category_log(logTo(inner), 300, "a");
    EXPECT_EQ(readFile(directory / "logs1.baktrace"), "old");
    EXPECT_EQ(readFile(inner), line("a"));
}

TEST_F(StreamTest, PathWithoutDotNeverRotates)
{
    if (!directoryHasNoDot())
        GTEST_SKIP() << "the temporary directory's path holds a dot";
    const std::string path = file("trace");
    nbmaxfile = 3;
    filesize = 5;
    writeFile(path, std::string(50, 'a'));
    log4c_category *category = logTo(path);
    log4c_category_log(category, 300, "1");
    log4c_category_log(category, 300, "2");
    EXPECT_EQ(files(directory), (std::set<std::string>{"trace"}));
    EXPECT_EQ(readFile(path), std::string(50, 'a') + line("1") + line("2"));
}

TEST_F(StreamTest, NameIsExpandedForTheFileAndLookedUpAsWritten)
{
    fake.environment["H3DIR"] = directory.string();
    const std::string name = "%H3DIR%\\expanded.log";
    setDepthTable({name});
    log4c_category *category = logTo(name);
    log4c_category_log_entry(category, 300, "in");
    EXPECT_EQ(indent_table[0].depth, 1);
    EXPECT_EQ(readFile(file("expanded.log")), line("in"));
}

TEST_F(StreamTest, UnopenableFileFallsBackToStandardError)
{
    fake.failOpen = [](const char *, const char *mode) { return strcmp(mode, "a") == 0; };
    log4c_category *category = logTo(file("trace.log"));
    log4c_category_log(category, 300, "first");
    log4c_category_log(category, 300, "second"); // the standard stream was not closed
    EXPECT_EQ(standardError(), "ERROR    c - first\nERROR    c - second\n");
    EXPECT_EQ(files(directory), std::set<std::string>{});

    fake.failOpen = nullptr;
    resetLogging();
    log4c_category_log(logTo(file("missing/directory/trace.log")), 300, "third");
    EXPECT_NE(standardError().find("ERROR    c - third\n"), std::string::npos);

    // A name too long for a path is not opened cut short.
    resetLogging();
    log4c_category_log(logTo(file(std::string(300, 'n'))), 300, "fourth");
    EXPECT_NE(standardError().find("ERROR    c - fourth\n"), std::string::npos);
}

TEST_F(StreamTest, AppenderNamedStdoutWritesAFile)
{
    fs::path previousDirectory = fs::current_path();
    fs::current_path(directory);
    log4c_category_log(logTo("stdout"), 300, "to a file");
    fs::current_path(previousDirectory);
    EXPECT_EQ(readFile(directory / "stdout"), line("to a file"));
}

TEST_F(StreamTest, Stream2FileHoldsTheLastLine)
{
    const std::string path = file("last.txt");
    log4c_category *category = logTo(path, &log4c_appender_type_stream2);
    for (int i = 0; i < 50; ++i)
        log4c_category_log(category, 300, ("event " + std::to_string(i)).c_str());
    EXPECT_EQ(readFile(path), line("event 49"));
    EXPECT_EQ(log4c_appender_get(path.c_str())->udata, nullptr);

    // The name is opened as written, percent signs included.
    fake.environment["H3DIR"] = "elsewhere";
    const std::string literal = file("100%H3DIR%.txt");
    log4c_category_log(logTo(literal, &log4c_appender_type_stream2), 300, "literal");
    EXPECT_EQ(readFile(literal), line("literal"));
}

TEST_F(StreamTest, Stream2WithAForeignUdataUsesARecordOfItsOwn)
{
    const std::string path = file("foreign.txt");
    log4c_category *category = logTo(path, &log4c_appender_type_stream2);
    log4c_appender *appender = log4c_appender_get(path.c_str());
    log4c_appender_set_udata(appender, platform().standardError());
    log4c_category_log(category, 300, "mine");
    EXPECT_EQ(readFile(path), line("mine"));
    EXPECT_EQ(standardError(), "");
    EXPECT_EQ(appender->udata, nullptr);

    // Appending or closing on a foreign pointer is refused.
    int foreign = 0;
    log4c_appender_set_udata(appender, &foreign);
    log4c_event event = {};
    event.rendered = "x";
    EXPECT_EQ(log4c_appender_type_stream2.append(appender, &event), -1);
    EXPECT_EQ(log4c_appender_type_stream2.close(appender), -1);
    EXPECT_EQ(appender->udata, &foreign);
    EXPECT_EQ(log4c_appender_type_stream2.open(nullptr), -1);
    EXPECT_EQ(log4c_appender_type_stream2.close(nullptr), -1);
    log4c_appender_set_udata(appender, nullptr);
}

TEST_F(StreamTest, Stream2FallsBackToStandardError)
{
    fake.failOpen = [](const char *, const char *mode) { return strcmp(mode, "w+") == 0; };
    log4c_category *category = logTo(file("never.txt"), &log4c_appender_type_stream2);
    log4c_category_log(category, 300, "a");
    log4c_category_log(category, 300, "b");
    EXPECT_EQ(standardError(), "ERROR    c - a\nERROR    c - b\n");
    EXPECT_EQ(files(directory), std::set<std::string>{});
}

} // namespace
