// The stream and stream2 appenders on real files: text mode, rotation into
// numbered backups, the standard-error fallback, the last-line file.
#include "fixture.h"

#include <map>
#include <set>
#include <vector>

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

// Every rotation case on trace.log (or a name without a dot): the options,
// the files there before, the events logged, and every file after with its
// bytes.
TEST_F(StreamTest, Rotation)
{
    struct Case {
        const char *what;
        int backups, size;
        std::map<std::string, std::string> before;
        std::vector<std::string> events;
        std::map<std::string, std::string> after;
        const char *log = "trace.log";
    };
    const std::string hundred(100, 'a'), long200(200, 'a');
    std::map<std::string, std::string> nine = {{"trace.log", "log file"}}, shifted = {{"trace.log", line("new")}};
    for (int n = 1; n <= 9; ++n) {
        nine["trace" + std::to_string(n) + ".bak"] = std::to_string(n);
        shifted["trace" + std::to_string(n) + ".bak"] = n == 1 ? "log file" : std::to_string(n - 1);
    }
    const Case cases[] = {
        {"exactly the size is kept, one byte more rotates at the next event",
         3,
         100,
         {{"trace.log", hundred}},
         {"kept", "fresh"},
         {{"trace.log", line("fresh")}, {"trace1.bak", hundred + line("kept")}}},
        {"no backups", 0, 10, {{"trace.log", long200}}, {"x"}, {{"trace.log", long200 + line("x")}}},
        {"no size", 3, 0, {{"trace.log", long200}}, {"x"}, {{"trace.log", long200 + line("x")}}},
        {"negative backups", -1, 10, {{"trace.log", long200}}, {"x"}, {{"trace.log", long200 + line("x")}}},
        {"negative size", 3, -5, {{"trace.log", long200}}, {"x"}, {{"trace.log", long200 + line("x")}}},
        {"backups shift newest first and the oldest goes",
         3,
         5,
         {},
         {"e1", "e2", "e3", "e4", "e5"},
         {{"trace.log", line("e5")},
          {"trace1.bak", line("e4")},
          {"trace2.bak", line("e3")},
          {"trace3.bak", line("e2")}}},
        {"shifting stops at a gap",
         3,
         5,
         {{"trace.log", "current log"}, {"trace1.bak", "one"}, {"trace3.bak", "three"}},
         {"new"},
         {{"trace.log", line("new")}, {"trace1.bak", "current log"}, {"trace3.bak", "three"}}},
        {"a single backup is replaced at every rotation",
         1,
         5,
         {},
         {"e1", "e2", "e3"},
         {{"trace.log", line("e3")}, {"trace1.bak", line("e2")}}},
        {"more than nine backups keep the naming scheme", 12, 5, nine, {"new"}, shifted},
        {"a path without a dot never rotates",
         3,
         5,
         {{"trace", std::string(50, 'a')}},
         {"1", "2"},
         {{"trace", std::string(50, 'a') + line("1") + line("2")}},
         "trace"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!strchr(c.log, '.') && !directoryHasNoDot())
            continue; // the temporary directory's dot would be taken for the extension's
        resetLogging();
        for (const auto &entry : fs::directory_iterator(directory))
            if (entry.path() != sinkPath)
                fs::remove(entry.path());
        nbmaxfile = c.backups;
        filesize = c.size;
        for (const auto &[name, bytes] : c.before)
            writeFile(file(name), bytes);
        log4c_category *category = logTo(file(c.log));
        for (const std::string &event : c.events)
            log4c_category_log(category, 300, event.c_str());
        std::map<std::string, std::string> after;
        for (const std::string &name : files(directory))
            after[name] = readFile(file(name));
        EXPECT_EQ(after, c.after);
    }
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

// Rotation names its backups by the shared rule (its cases are the rule's
// own tests): with the only dot in a directory name, beside that directory.
TEST_F(StreamTest, BackupsBesideADirectoryWhoseNameHoldsTheOnlyDot)
{
    if (!directoryHasNoDot())
        GTEST_SKIP() << "the temporary directory's path holds a dot";
    nbmaxfile = 3;
    filesize = 1;
    fs::create_directories(directory / "logs.old");
    const std::string inner = (directory / "logs.old" / "trace").string();
    writeFile(inner, "old");
    log4c_category_log(logTo(inner), 300, "a");
    EXPECT_EQ(readFile(directory / "logs1.baktrace"), "old");
    EXPECT_EQ(readFile(inner), line("a"));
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

// An empty name is looked up like any other: it has the first unused entry
// of the depth table, whose name is empty too; with every entry in use it
// has none.
TEST_F(StreamTest, EmptyNameKeepsItsDepthInTheFirstUnusedEntry)
{
    setDepthTable({"a", "", ""});
    indent_table[0].depth = 5;
    log4c_category *category = logTo(""); // no such file: the lines go to standard error
    log4c_category_log_entry(category, 300, "in");
    log4c_category_log_entry(category, 300, "deeper");
    EXPECT_EQ(indent_table[1].depth, 2);
    log4c_category_log_exit(category, 300, "out");
    EXPECT_EQ(indent_depth, 2) << "loaded by the open of the exit line";
    EXPECT_EQ(indent_table[1].depth, 1);
    EXPECT_EQ(indent_table[0].depth, 5) << "another appender's depth";
    EXPECT_EQ(indent_table[2].depth, 0);

    setDepthTable({"a"});
    indent_depth = 7;
    log4c_category_log_entry(category, 300, "in");
    EXPECT_EQ(indent_table[0].depth, 0);
    EXPECT_EQ(indent_depth, 7) << "no entry: the depth loaded last";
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
