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
        {"a gap is closed: the backups below it move up and nothing is deleted",
         3,
         5,
         {{"trace.log", "current log"}, {"trace1.bak", "one"}, {"trace3.bak", "three"}},
         {"new"},
         {{"trace.log", line("new")}, {"trace1.bak", "current log"}, {"trace2.bak", "one"}, {"trace3.bak", "three"}}},
        {"a gap left by a process ended inside a rotation: the backups above it stay",
         9,
         5,
         {{"trace.log", "current log"},
          {"trace1.bak", "1"},
          {"trace2.bak", "2"},
          {"trace4.bak", "4"},
          {"trace5.bak", "5"}},
         {"new"},
         {{"trace.log", line("new")},
          {"trace1.bak", "current log"},
          {"trace2.bak", "1"},
          {"trace3.bak", "2"},
          {"trace4.bak", "4"},
          {"trace5.bak", "5"}}},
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
// process made while this one waited is not made twice. A lock not had in
// time means no rotation: the line goes after the others, and until the
// back-off has passed the lock is only tried, not waited for.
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
        fake.ticks = 1000;
        std::string lockedPath;
        bool lockHad = c.lockHad;
        fake.onFileLock = [&](const char *locked) {
            lockedPath = locked;
            if (c.otherRotates)
                fs::rename(path, file("trace1.bak"));
            return lockHad;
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
        if (c.lockHad) {
            EXPECT_EQ(files(directory), (std::set<std::string>{"trace.log", "trace1.bak"})) << c.what;
            EXPECT_EQ(readFile(file("trace1.bak")), std::string(100, 'a') + "!") << c.what;
            EXPECT_EQ(readFile(path), line("past")) << c.what;
            continue;
        }
        EXPECT_EQ(files(directory), std::set<std::string>{"trace.log"});
        EXPECT_EQ(readFile(path), std::string(100, 'a') + "!" + line("past"));
        EXPECT_GT(fake.lastLockWait, 0u);
        EXPECT_LE(fake.lastLockWait, 500u) << "a wait of more than a few hundred milliseconds";
        fake.ticks = 1000 + 9999;
        log4c_category_log(category, 300, "later");
        EXPECT_EQ(fake.fileLocks, 2);
        EXPECT_EQ(fake.lastLockWait, 0u) << "waited again before the back-off passed";
        EXPECT_EQ(files(directory), std::set<std::string>{"trace.log"});
        lockHad = true; // free again: had at the next line, without a wait
        log4c_category_log(category, 300, "after");
        EXPECT_EQ(fake.fileLocks, 3);
        EXPECT_EQ(fake.lastLockWait, 0u);
        EXPECT_EQ(readFile(file("trace1.bak")), std::string(100, 'a') + "!" + line("past") + line("later"));
        EXPECT_EQ(readFile(path), line("after"));
        fake.ticks = 1000 + 10000;
        writeFile(path, std::string(101, 'a'));
        log4c_category_log(category, 300, "");
        EXPECT_GT(fake.lastLockWait, 0u) << "the back-off passed: a wait again";
    }
}

// A rotation lock refused for a reason other than "busy" (a file system
// without a lock service, ENOLCK; no right to open the file for writing):
// the file grows on, the refusal is reported once, and the rotation is tried
// again only after the back-off, then made once the lock can be had.
TEST_F(StreamTest, RotationLockRefusedIsReportedOnceAndRetriedAfterTheBackOff)
{
    const std::string path = file("trace.log");
    const DWORD refusals[] = {ERROR_NOT_SUPPORTED, ERROR_ACCESS_DENIED};
    for (DWORD refusal : refusals) {
        SCOPED_TRACE(refusal);
        for (const std::string &name : files(directory))
            fs::remove(directory / name);
        resetLogging();
        nbmaxfile = 3;
        filesize = 100;
        fake.ticks = 1000;
        fake.errorOn = true;
        fake.clearStandardError();
        fake.fileLocks = 0;
        fake.lockRefusal = refusal;
        bool refused = true;
        fake.onFileLock = [&](const char *) { return !refused; };
        log4c_category *category = logTo(path);
        writeFile(path, std::string(101, 'a'));
        log4c_category_log(category, 300, "first");
        log4c_category_log(category, 300, "second");
        EXPECT_EQ(fake.fileLocks, 1) << "tried again before the back-off passed";
        EXPECT_EQ(files(directory), std::set<std::string>{"trace.log"});
        EXPECT_EQ(readFile(path), std::string(101, 'a') + line("first") + line("second"));
        const std::string reported = fake.standardErrorText();
        EXPECT_NE(reported.find("[ERROR] rotation of '" + path + "': its lock cannot be taken"), std::string::npos)
            << reported;

        fake.ticks = 1000 + 10000;
        fake.clearStandardError();
        log4c_category_log(category, 300, "still refused");
        EXPECT_EQ(fake.fileLocks, 2);
        EXPECT_EQ(fake.standardErrorText(), "") << "reported twice";
        refused = false;
        fake.ticks = 1000 + 20000;
        log4c_category_log(category, 300, "had");
        EXPECT_EQ(fake.fileLocks, 3);
        EXPECT_EQ(readFile(path), line("had"));
        EXPECT_TRUE(fs::exists(file("trace1.bak")));
    }
    fake.lockRefusal = ERROR_LOCK_VIOLATION;
}

// Backups that cannot be moved (another user's file, a file held open, a
// directory): each is reported once and stays; the others move past it, and
// nothing that could not be shifted is deleted. A rotation that cannot finish
// leaves the log file to grow and is tried again only after the back-off.
TEST_F(StreamTest, RotationAroundBackupsThatCannotMove)
{
    struct Case {
        const char *what;
        int backups;
        std::map<std::string, std::string> before;
        std::set<std::string> stuck;   // renames from these names fail
        std::set<std::string> kept;    // removes of these names fail
        bool logStuck;                 // the log file's rename fails
        std::map<std::string, std::string> after;
        int reports;
    };
    const std::map<std::string, std::string> full = {
        {"trace.log", "log"}, {"trace1.bak", "1"}, {"trace2.bak", "2"}, {"trace3.bak", "3"}};
    const Case cases[] = {
        {"backup 2 cannot move: backup 1 goes past it",
         3,
         {{"trace.log", "log"}, {"trace1.bak", "1"}, {"trace2.bak", "2"}},
         {"trace2.bak"},
         {},
         false,
         {{"trace.log", line("x")}, {"trace1.bak", "log"}, {"trace2.bak", "2"}, {"trace3.bak", "1"}},
         1},
        {"the oldest cannot be removed: the next oldest goes",
         3,
         full,
         {"trace3.bak"},
         {"trace3.bak"},
         false,
         {{"trace.log", line("x")}, {"trace1.bak", "log"}, {"trace2.bak", "1"}, {"trace3.bak", "3"}},
         1},
        {"no backup can be removed: nothing moves",
         3,
         full,
         {},
         {"trace1.bak", "trace2.bak", "trace3.bak"},
         false,
         {{"trace.log", "log" + line("x")}, {"trace1.bak", "1"}, {"trace2.bak", "2"}, {"trace3.bak", "3"}},
         4},
        {"the log file cannot be renamed: it grows on, the backups made room once",
         3,
         {{"trace.log", "log"}, {"trace1.bak", "1"}},
         {},
         {},
         true,
         {{"trace.log", "log" + line("x")}, {"trace2.bak", "1"}},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : files(directory))
            fs::remove(directory / name);
        resetLogging();
        nbmaxfile = c.backups;
        filesize = 2;
        fake.ticks = 1000;
        fake.errorOn = true;
        fake.clearStandardError();
        for (const auto &[name, bytes] : c.before)
            writeFile(file(name), bytes);
        auto named = [&](const char *path, const std::set<std::string> &names) {
            return names.count(fs::path(path).filename().string()) != 0;
        };
        fake.failRename = [&](const char *from, const char *) {
            return named(from, c.stuck) || (c.logStuck && named(from, {"trace.log"}));
        };
        fake.failRemove = [&](const char *path) { return named(path, c.kept); };
        log4c_category *category = logTo(file("trace.log"));
        log4c_category_log(category, 300, "x");
        std::map<std::string, std::string> after;
        for (const std::string &name : files(directory))
            after[name] = readFile(file(name));
        EXPECT_EQ(after, c.after);
        const std::string reported = fake.standardErrorText();
        int reports = 0;
        for (size_t at = reported.find("[ERROR] rotation of "); at != std::string::npos;
             at = reported.find("[ERROR] rotation of ", at + 1))
            ++reports;
        EXPECT_EQ(reports, c.reports) << reported;

        // At once again: nothing tried for a rotation that could not finish,
        // and nothing reported twice.
        fake.renames = 0;
        fake.clearStandardError();
        log4c_category_log(category, 300, "y");
        const bool finished = c.after.at("trace.log") == line("x");
        EXPECT_TRUE(finished || fake.renames == 0) << fake.renames << " renames tried";
        fake.ticks = 1000 + 10000;
        log4c_category_log(category, 300, "z");
        EXPECT_EQ(fake.standardErrorText(), "");
        fake.failRename = nullptr;
        fake.failRemove = nullptr;
    }
}

// A file past 2 GiB is measured in 64 bits: it rotates like any other (a
// sparse file, so nothing of that size is written).
TEST_F(StreamTest, FilePastTwoGibibytesRotates)
{
    nbmaxfile = 3;
    filesize = 1000;
    const std::string path = file("trace.log");
    writeFile(path, "");
    fs::resize_file(path, (1ull << 31) + 10);
    log4c_category_log(logTo(path), 300, "fresh");
    EXPECT_EQ(readFile(path), line("fresh"));
    EXPECT_EQ(fs::file_size(file("trace1.bak")), (1ull << 31) + 10);
}

// A directory planted in a backup's place cannot be removed: the chain goes
// on around it with the numbers left, the newest lines kept.
TEST_F(StreamTest, RotationWithADirectoryAtABackup)
{
    nbmaxfile = 2;
    filesize = 10;
    fs::create_directory(file("trace1.bak"));
    log4c_category *category = logTo(file("trace.log"));
    std::string written;
    for (int i = 0; i < 12; ++i)
        log4c_category_log(category, 300, std::to_string(i).c_str());
    std::string kept;
    for (const char *name : {"trace1.bak", "trace2.bak", "trace.log"})
        if (fs::is_regular_file(file(name)))
            kept += readFile(file(name));
    for (int i = 12 - 2; i < 12; ++i)
        EXPECT_NE(kept.find(line(std::to_string(i))), std::string::npos) << i;
    EXPECT_TRUE(fs::is_directory(file("trace1.bak")) || fs::is_directory(file("trace2.bak")));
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
