// tuxan trace: where tracing goes, its files and backups, and why it is off.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/files.h"
#include "platform/host/processes.h"
#include "tests/common/files.h"
#include "tests/common/hostile.h"
#include "tests/tools/commands/tool_run.h"

namespace fs = std::filesystem;
using tuxantest::contains;
using tuxantest::example;
using tuxantest::Json;
using tuxantest::linesOf;
using tuxantest::readFile;
using tuxantest::sourceDirectory;
using tuxantest::ToolOutput;
using tuxantest::ToolRun;
using tuxantest::withoutCarriageReturns;
using tuxantest::writeFile;

namespace {

// Goes through three situations in turn: no log4crc.xml, one previewed with --log-config, and one
// installed under a root whose file is rotated by repeated --live runs.
TEST_F(ToolRun, TraceTellsWhereTracingGoesAndWhichFilesExist)
{
    const ToolOutput off = tuxan({"trace", "--ini", example("brelo.ini")});
    EXPECT_EQ(off.status, 0);
    EXPECT_TRUE(contains(off.out, "Looked for in      %ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\n"));
    EXPECT_TRUE(contains(off.out, "log4crc.xml        absent\n"));
    EXPECT_TRUE(contains(off.out, "Tracing            off: there is no log4crc.xml in the trace configuration "
                                  "directory\n"))
        << off.out;

    const ToolOutput on = tuxan({"trace", "--ini", example("brelo.ini"), "--log-config", example("log4crc.xml")});
    EXPECT_EQ(on.status, 0);
    EXPECT_TRUE(contains(on.out, "Tracing            on: ")) << on.out;
    EXPECT_TRUE(contains(on.out, "Rotation           past 1000000 bytes, keeping 3 backups\n"));
    // The text report shows the TAB as the two characters backslash and t, whereas the JSON
    // checked further down holds the TAB itself.
    EXPECT_TRUE(contains(on.out, "Indentation        \"\\t\" per level\n"));
    EXPECT_TRUE(contains(on.out, "    type           stream, layout dated\n"));
    EXPECT_TRUE(contains(on.out, "    backups        none\n"));

    // A small filesize: every run past it rotates the file into tuxan1.bak, tuxan2.bak
    // (with --live; otherwise the installed files are left alone).
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string bigSize = "<filesize>1000000</filesize>";
    // If the example no longer held this size, find() would give npos and replace() would throw,
    // so the test cannot go on unnoticed with the large size.
    logConfig.replace(logConfig.find(bigSize), bigSize.size(), "<filesize>100</filesize>");
    const fs::path root = machineWide(readFile(example("brelo.ini")), logConfig);
    // These three runs and the JSON run after them make four in all, enough to fill the three
    // backups that nbmaxfile allows. Only the last run's report is examined.
    for (int i = 0; i < 3; ++i)
        tuxan({"trace", "--live", "--root", root.string()});
    const Json document = tuxanJson({"trace", "--live", "--root", root.string()}, 0);
    EXPECT_TRUE(document["tracing"]["on"].get<bool>()) << document.dump(2);
    EXPECT_EQ(document["options"]["nbmaxfile"], 3);
    EXPECT_EQ(document["options"]["filesize"], 100);
    EXPECT_EQ(document["options"]["indentation"], "\t");
    // An assertion rather than an expectation, because indexing a constant JSON array past its end
    // is undefined. The check on the backups below guards its loop in the same way.
    ASSERT_EQ(document["files"].size(), 1u);
    const Json &file = document["files"][0];
    EXPECT_TRUE(file["tuxan"].get<bool>());
    EXPECT_TRUE(file["present"].get<bool>());
    EXPECT_EQ(file["type"], "stream");
    EXPECT_EQ(file["layout"], "dated");
    ASSERT_EQ(file["backups"].size(), 3u) << file.dump(2);
    for (int n = 1; n <= 3; ++n) {
        // Backups are numbered from 1 and the array from 0: n = 1 reads element 0, which must be
        // tuxan1.bak.
        const Json &backup = file["backups"][n - 1];
        EXPECT_EQ(backup["number"], n);
        const std::string path = backup["path"];
        EXPECT_TRUE(contains(path, "tuxan" + std::to_string(n) + ".bak")) << path;
        // A file is only rotated once past its filesize, so each backup holds more than the 100
        // bytes configured above.
        EXPECT_GT(backup["size"].get<long>(), 100);
    }
    // Looks on the disk as well, so that the report is not the only evidence that the third backup
    // was made.
    EXPECT_TRUE(fs::exists(root / "Application Data" / "lumentarvio" / "brelo" / "tuxan3.bak"));
}

TEST_F(ToolRun, TraceSaysWhenLinesGoToStandardError)
{
    // This folder is never created, so the appender has no place to open its file.
    const std::string missing = (scratch / "no-such-directory" / "t.log").string();
    // The category finds its appender by name, so the same string must be used in both places.
    const fs::path root = machineWide(readFile(example("brelo.ini")),
                                      "<log4c><category name=\"TUXAN\" priority=\"debug\" appender=\"" + missing +
                                          "\"/><appender name=\"" + missing + "\" type=\"stream\"/></log4c>\n");
    const ToolOutput run = tuxan({"trace", "--live", "--root", root.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.out, "Tracing            on, to standard error: ")) << run.out;
    EXPECT_TRUE(contains(run.out, "t.log does not exist)\n")) << run.out;
    // The name of the traced call must appear in the real stream, which shows that the report
    // above tells what happened and not merely what the configuration promises.
    EXPECT_TRUE(contains(run.err, "[Bri_LireVersion]")) << "the lines went to standard error: " << run.err;
}

// What the library reports while the tool's call runs (here a rotation that
// cannot be made: backup 1's name is held by a folder that cannot be
// removed) is told by trace, and does not reach standard error unless
// SD_ERROR asks for it.
TEST_F(ToolRun, TraceTellsWhatTheLibraryReportedDuringItsCall)
{
    // Three things together make the rotation fail: a limit of 10 bytes, a single permitted
    // backup, and a folder in that backup's place.
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string bigSize = "<filesize>1000000</filesize>";
    logConfig.replace(logConfig.find(bigSize), bigSize.size(), "<filesize>10</filesize>");
    const std::string backups = "<nbmaxfile>3</nbmaxfile>";
    // Confirms that the text is there before its position is used. With more than one backup
    // allowed, the blocked name would no longer be the only one a rotation could use.
    ASSERT_NE(logConfig.find(backups), std::string::npos);
    logConfig.replace(logConfig.find(backups), backups.size(), "<nbmaxfile>1</nbmaxfile>");
    const fs::path root = machineWide(readFile(example("brelo.ini")), logConfig);
    const fs::path traceDirectory = root / "Application Data" / "lumentarvio" / "brelo";
    // 100 characters and a line end make 102 bytes, already past the limit of 10, so a rotation is
    // due as soon as the library writes.
    writeFile(traceDirectory / "tuxan.log", std::string(100, 'x') + "\r\n");
    // The inner folder matters: an empty tuxan1.bak folder could be removed, one with something in
    // it cannot be by a plain removal.
    fs::create_directories(traceDirectory / "tuxan1.bak" / "kept");

    const ToolOutput run = tuxan({"trace", "--live", "--root", root.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.out, "Library reported   rotation of '")) << run.out;
    EXPECT_TRUE(contains(run.out, "no backup can be removed, the file grows on\n")) << run.out;
    // tuxan() takes SD_ERROR out of the environment, so the library's own message must show up in
    // the report alone.
    EXPECT_FALSE(contains(run.err, "rotation of")) << run.err;
    // The folder is still in the way and the log has not become smaller, so a second run meets the
    // same failure and can be checked in its JSON form.
    const Json document = tuxanJson({"trace", "--live", "--root", root.string()}, 0);
    bool told = false;
    // Searches the whole list, since the message may stand beside others and its place is not part
    // of what is tested.
    for (const Json &reported : document["libraryErrors"])
        told = told || contains(reported.get<std::string>(), "no backup can be removed");
    EXPECT_TRUE(told) << document.dump(2);
}

TEST_F(ToolRun, TraceReportsAConfigurationTheLibraryRefuses)
{
    // The category and its appender are named as usual; it is the version on the root element that
    // gets the file refused.
    const fs::path root =
        machineWide(readFile(example("brelo.ini")),
                    "<log4c version=\"1.2.0\"><category name=\"TUXAN\" appender=\"x.log\"/></log4c>\n");
    // The expected status is 0: a refused configuration is something trace reports, not a failure
    // of trace itself.
    const Json document = tuxanJson({"trace", "--root", root.string()}, 0);
    EXPECT_FALSE(document["configurationFile"]["accepted"].get<bool>());
    EXPECT_EQ(document["configurationFile"]["problem"], "log4crc.xml has version \"1.2.0\", not \"1.2.1\"");
    EXPECT_FALSE(document["tracing"]["on"].get<bool>());
}

// An installed log4crc.xml that everyone may write is one the library leaves
// unread: trace says so and how to install it, and its run traces nothing.
TEST_F(ToolRun, TraceSaysWhyALog4crcEveryoneMayWriteIsNotUsed)
{
    const fs::path root = machineWide(readFile(example("brelo.ini")), readFile(example("log4crc.xml")));
    // The permissions are changed after the file is written, and the test stops if that fails,
    // since a file with ordinary permissions would be accepted and the expectations below would
    // mean nothing.
    ASSERT_TRUE(tuxantest::hostile::letEveryoneWrite(root / "Application Data" / "lumentarvio" / "brelo" /
                                                     "log4crc.xml"));
    const ToolOutput text = tuxan({"trace", "--root", root.string()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "Tracing            off: log4crc.xml is not used by the library: everyone may "
                                   "write it; install it owned by "))
        << text.out;
    // Asks again in JSON, where the refusal, the tracing state and the count of lines are separate
    // values that can each be checked.
    const Json document = tuxanJson({"trace", "--root", root.string()}, 0);
    EXPECT_FALSE(document["configurationFile"]["accepted"].get<bool>());
    EXPECT_FALSE(document["tracing"]["on"].get<bool>());
    EXPECT_EQ(document["tracing"]["linesWritten"], 0);
}

// trace names the file this run wrote (the private copy unless --live), and a
// relative --root is the same directory as the absolute one.
TEST_F(ToolRun, TraceSaysWhichFileThisRunWroteForARelativeAndAnAbsoluteRoot)
{
    const fs::path root = machineWide(readFile(example("brelo.ini")), readFile(example("log4crc.xml")));
    // The log that the bundled configuration leads to once installed. It is filled beforehand so
    // that any write to it can be noticed.
    const fs::path installed = root / "Application Data" / "lumentarvio" / "brelo" / "tuxan.log";
    writeFile(installed, "the modules' history\r\n");
    // The second form is just "root", which has a meaning only because the tool is started in the
    // scratch directory, the parent of that folder.
    for (const std::string &given : {root.string(), root.filename().string()}) {
        SCOPED_TRACE(given);
        const ToolOutput run = tuxan({"trace", "--root", given}, {}, scratch.string());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "Tracing            on: ")) << run.out;
        EXPECT_TRUE(contains(run.out, "(a private copy, removed at exit; the installed ")) << run.out;
        EXPECT_FALSE(contains(run.out, "does not exist")) << run.out;
        // The text written above is 20 characters and a two-byte line end, so 22 bytes. Finding
        // that size shows that the report describes the installed file and that its private copy
        // did not change it.
        EXPECT_TRUE(contains(run.out, "    file           present, 22 bytes\n")) << run.out;
        // Compares the content too, since a rewrite of the same length would pass the size check.
        EXPECT_EQ(readFile(installed), "the modules' history\r\n");
    }
    // Has to come after the loop: a --live run adds to the installed log, and the 22 bytes
    // expected there would no longer be true.
    const Json live = tuxanJson({"trace", "--live", "--root", root.string()}, 0);
    EXPECT_TRUE(live["tracing"]["on"].get<bool>());
    EXPECT_FALSE(live["tracing"]["privateCopy"].get<bool>());
    // The report gives the configured file and the path actually written, the latter in the
    // platform's native form, so the first is converted before they are compared.
    EXPECT_EQ(live["tracing"]["writtenTo"], platform_native_path(live["tracing"]["file"].get<std::string>()));
    EXPECT_GT(readFile(installed).size(), 22u) << "--live writes into the installed file";
}

// What the library writes with a log4crc.xml, seen from outside as a module
// would see it: the host process loads it and makes the one call trace
// makes, in a current folder of its own.
struct Observed {
    std::string destination; // "file", "bareFile", "standardError", "nowhere"
    size_t lines = 0;        // line ends written
    long long bytes = 0;
};

// Finds out where the library wrote by comparing before and after: the sizes of the files in
// question and the entries of the host's folder are noted, the host runs, and whatever text was
// added is gathered and counted. The folder must exist already, as listing a missing one throws.
Observed observeLibrary(const fs::path &root, const fs::path &folder, const std::vector<fs::path> &files,
                        const std::vector<std::pair<std::string, std::string>> &variables)
{
    // One size for each entry of files, in the same order. An absent file counts as 0, so that one
    // created by the run is counted whole.
    std::vector<uintmax_t> before;
    for (const fs::path &file : files)
        before.push_back(fs::exists(file) ? fs::file_size(file) : 0);
    // Names already in the folder before the run, so that only new files are taken for the
    // library's work.
    const std::vector<fs::path> present(fs::directory_iterator(folder), fs::directory_iterator{});
    ProcessRequest request;
    // Absolute, as the host runs in a folder of its own (on another drive, under Wine).
    request.program = fs::absolute(TUXAN_HOST).string();
    request.arguments = {fs::absolute(TUXAN_LIBRARY).string(), "Bri_LireVersion"};
    request.setVariables = variables;
    // Points the library at the installation below root, where it looks for its log4crc.xml.
    request.setVariables.emplace_back("ALLUSERSPROFILE", root.string());
    // With SD_ERROR set, the library's own reports would reach standard error and be counted here
    // as trace lines.
    request.removedVariables = {"SD_DEBUG", "SD_ERROR"};
    request.workingDirectory = folder.string();
    ProcessOutcome outcome;
    EXPECT_EQ(platform_run_process(request, outcome), 0);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << outcome.standardError;
    Observed observed;
    std::string added;
    for (size_t i = 0; i < files.size(); ++i) {
        // Takes only what was appended: a file that grew from 100 to 160 bytes gives its last 60.
        // The logs are shared between cases, so counting whole files would include earlier runs. A
        // file that is absent, unchanged or smaller gives nothing.
        if (fs::is_regular_file(files[i]) && fs::file_size(files[i]) > before[i])
            added += readFile(files[i]).substr(before[i]);
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        // A watched file may lie in this very folder and has been counted above; without this test
        // its lines would be counted twice. Paths are compared as written, so the caller must
        // build them from the same folder path.
        const bool watched = std::find(files.begin(), files.end(), entry.path()) != files.end();
        // Catches files whose name the caller did not foresee, such as the file TUXAN made for a
        // category without an appender.
        if (!watched && std::find(present.begin(), present.end(), entry.path()) == present.end() &&
            entry.is_regular_file())
            added += readFile(entry.path());
    }
    const std::string &errors = outcome.standardError;
    // Files take precedence: text on standard error is considered only when no file received any.
    if (!added.empty()) {
        observed.lines = static_cast<size_t>(std::count(added.begin(), added.end(), '\n'));
        observed.bytes = static_cast<long long>(added.size());
        // Bare text is recognized by having no line end at all, because the messages are then
        // written one after another without a layout around them.
        observed.destination = observed.lines > 0 ? "file" : "bareFile";
    } else if (!errors.empty()) {
        // Here bare text gets no name of its own: it is "standardError" with 0 lines and a byte
        // count above 0.
        observed.lines = static_cast<size_t>(std::count(errors.begin(), errors.end(), '\n'));
        observed.bytes = static_cast<long long>(errors.size());
        observed.destination = "standardError";
    } else {
        observed.destination = "nowhere";
    }
    return observed;
}

// Each log4crc.xml through the library, trace (as previewed with --ini and
// as installed), show, and the lint: the tool's account is what the library
// did, and every mistake has its finding on its line ("" for a correct file,
// which --strict leaves silent). "{dir}" is a folder of the test's, in the
// library's syntax.
TEST_F(ToolRun, TraceAndShowTellWhatTheLibraryWroteAndTheLintNamesWhy)
{
    const std::string head = "<log4c version=\"1.2.1\">\n";
    const std::string dated = "<layout name=\"dated\" type=\"dated\"/>\n";
    const std::string category = "<category name=\"TUXAN\" priority=\"debug\" appender=\"{dir}\\t.log\"/>\n";
    const std::string stream = "<appender name=\"{dir}\\t.log\" type=\"stream\" layout=\"dated\"/>\n";
    // One row of the table: the file, what the tool must say of it, and the finding that lint must
    // give.
    const struct Case {
        const char *what;
        std::string xml;
        bool on;
        // The tool's word for the destination. It is "off" when tracing is off, where
        // observeLibrary() would say "nowhere"; with tracing on, "nowhere" means that the priority
        // lets no line through.
        const char *destination;
        // The priority as the tool prints it, not as the file spells it: "warning" becomes "WARN",
        // and a category without one gives "NOTSET".
        const char *priority;
        const char *finding; // kind, or "" for none
        int line;
        // Extra environment for the host and for the tool alike. The default lets most rows leave
        // it out.
        std::vector<std::pair<std::string, std::string>> variables = {};
    } cases[] = {
        {"the bundled example", readFile(example("log4crc.xml")), true, "file", "DEBUG", "", 0},
        {"a correct file of its own", head + category + stream + dated + "</log4c>\n", true, "file", "DEBUG", "", 0},
        {"priority warning, read as WARN: nothing to write",
         head + "<category name=\"TUXAN\" priority=\"warning\" appender=\"{dir}\\t.log\"/>\n" + stream + "</log4c>\n",
         true, "nowhere", "WARN", "", 0},
        {"a layout type the library does not have: bare text",
         head + category + stream + "<layout name=\"dated\" type=\"datee\"/>\n</log4c>\n", true, "bareFile", "DEBUG",
         "unknown-type", 4},
        {"an appender that names a folder: standard error",
         head + "<category name=\"TUXAN\" priority=\"debug\" appender=\"{dir}\\\"/>\n" +
             "<appender name=\"{dir}\\\" type=\"stream\"/>\n</log4c>\n",
         true, "standardError", "DEBUG", "folder-appender", 3},
        {"bare text to standard error",
         head + "<category name=\"TUXAN\" priority=\"debug\" appender=\"{dir}\\\"/>\n" +
             "<appender name=\"{dir}\\\" layout=\"odd\"/>\n<layout name=\"odd\" type=\"plain\"/>\n</log4c>\n",
         true, "standardError", "DEBUG", "unknown-type", 4},
        {"a folder that does not exist: standard error",
         head + "<category name=\"TUXAN\" priority=\"debug\" appender=\"{dir}\\none\\t.log\"/>\n" +
             "<appender name=\"{dir}\\none\\t.log\"/>\n</log4c>\n",
         true, "standardError", "DEBUG", "missing-directory", 3},
        {"a variable that is not set: standard error",
         head + "<category name=\"TUXAN\" priority=\"debug\" appender=\"%TUXAN_TEST_NOT_SET%\\t.log\"/>\n" +
             "<appender name=\"%TUXAN_TEST_NOT_SET%\\t.log\"/>\n</log4c>\n",
         true, "standardError", "DEBUG", "unknown-variable", 3},
        {"a variable set but empty: standard error",
         head + "<category name=\"TUXAN\" priority=\"debug\" appender=\"%TUXAN_TEST_EMPTY%\\t.log\"/>\n" +
             "<appender name=\"%TUXAN_TEST_EMPTY%\\t.log\"/>\n</log4c>\n",
         true, "standardError", "DEBUG", "empty-variable", 3, {{"TUXAN_TEST_EMPTY", ""}}},
        {"a path past its limit once expanded: standard error",
         head + "<category name=\"TUXAN\" priority=\"debug\" appender=\"%TUXAN_TEST_LONG%\\" +
             std::string(30, 'b') + ".log\"/>\n</log4c>\n",
         true, "standardError", "DEBUG", "path-too-long", 2, {{"TUXAN_TEST_LONG", "{long}"}}},
        {"a '%' never closed", head + "<category name=\"TUXAN\" appender=\"{dir}\\%oops\\t.log\"/>\n</log4c>\n", true,
         "standardError", "NOTSET", "unclosed-percent", 2},
        {"the category TUXAN without an appender: a file TUXAN in the current folder",
         head + "<category name=\"TUXAN\" priority=\"debug\"/>\n</log4c>\n", true, "file", "DEBUG",
         "category-without-appender", 2},
        {"nor additive: nowhere",
         head + "<category name=\"TUXAN\" priority=\"debug\" additivity=\"false\"/>\n</log4c>\n", false, "off", "DEBUG",
         "category-without-appender", 2},
        {"an appender type the library does not have: nothing",
         head + category + "<appender name=\"{dir}\\t.log\" type=\"file\"/>\n</log4c>\n", false, "off", "DEBUG",
         "unknown-type", 3},
        {"an attribute given twice: the first is read",
         head + "<category name=\"TUXAN\" priority=\"debug\" priority=\"error\" appender=\"{dir}\\t.log\"/>\n" + stream +
             dated + "</log4c>\n",
         true, "file", "DEBUG", "repeated-attribute", 2},
        {"the category given twice: the second's priority replaces the first's",
         head + category + stream + dated + "<category name=\"TUXAN\" priority=\"warn\"/>\n</log4c>\n", true, "nowhere",
         "WARN", "repeated-element", 5},
        {"an indentation that is not TABs",
         head + "<config>\n<indentation type=\"tab\"/>\n</config>\n" + category + stream + dated + "</log4c>\n", true,
         "file", "DEBUG", "indentation-not-tab", 3},
        {"a relative trace file: in the current folder",
         head + "<category name=\"TUXAN\" priority=\"debug\" appender=\"t.log\"/>\n" +
             "<appender name=\"t.log\" layout=\"dated\"/>\n" + dated + "</log4c>\n",
         true, "file", "DEBUG", "relative-trace-path", 3},
    };
    // Shared by all cases and never emptied, so t.log may hold lines of earlier cases. That is why
    // observeLibrary() measures growth.
    const fs::path logs = scratch / "logs";
    fs::create_directories(logs);
    const std::string dir = logs.string();
    const std::vector<fs::path> watched = {logs / "t.log"};
    const std::string ini = readFile(example("brelo.ini"));
    // Made absolute because the tool is started in folders of its own, where a path relative to
    // the source directory would lead nowhere.
    const std::string iniFile = fs::absolute(example("brelo.ini")).string();
    // A folder of 240 characters: with a file name after it, past the 259 of a path.
    const std::string longFolder = dir + "\\" + std::string(240 - dir.size() - 1, 'a');
    // The long folder ends up at 240 characters; a backslash and a 34-character file name bring
    // the path to 275, well past the 259 allowed. The subtraction is unsigned, so dir may have at
    // most 239 characters.
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string xml = c.xml;
        // Most files name the folder twice, in the category and in the appender, so the search is
        // repeated until no mark is left. It ends because the folder's own path does not contain
        // "{dir}"; 5 is the length of the mark.
        for (size_t at = xml.find("{dir}"); at != std::string::npos; at = xml.find("{dir}"))
            xml.replace(at, 5, dir);
        std::vector<std::pair<std::string, std::string>> variables = c.variables;
        // Works on this case's copy, since the long folder's name is known only at run time and
        // the table cannot hold it. Other values, the empty one included, stay as they are.
        for (auto &[name, value] : variables)
            value = value == "{long}" ? longFolder : value;
        // A new root for each case, so that the configuration and the working folders of one are
        // not seen by the next.
        const fs::path root = scratch / ("root" + std::to_string(++run));
        writeFile(root / "lumentarvio" / "brelo" / "brelo.ini", ini);
        writeFile(root / "Application Data" / "lumentarvio" / "brelo" / "log4crc.xml", xml);
        const fs::path xmlFile = root / "Application Data" / "lumentarvio" / "brelo" / "log4crc.xml";
        // Creates the folder as well as naming it, since a process cannot be started in a folder
        // that does not exist.
        const auto folder = [&](const char *name) {
            const fs::path made = root / name;
            fs::create_directories(made);
            return made;
        };

        std::vector<fs::path> files = watched;
        // This call also creates the folder that observeLibrary() lists and runs the host in, so
        // it must come before that call.
        files.push_back(folder("host") / "t.log");
        // The bundled example writes here, beside its own log4crc.xml, not to the t.log that other
        // rows name.
        files.push_back(root / "Application Data" / "lumentarvio" / "brelo" / "tuxan.log");
        const Observed library = observeLibrary(root, root / "host", files, variables);
        SCOPED_TRACE("the library wrote: " + library.destination + ", " + std::to_string(library.lines) + " lines, " +
                     std::to_string(library.bytes) + " bytes");

        // The same configuration reached in two ways, by naming both files and through an
        // installed root, plus show, which must agree with trace about it.
        const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
            {"trace --ini", {"trace", "--ini", iniFile, "--log-config", xmlFile.string(), "--json"}},
            {"trace installed", {"trace", "--root", root.string(), "--json"}},
            {"show --ini", {"show", "--ini", iniFile, "--log-config", xmlFile.string(), "--json"}},
        };
        for (const auto &[name, arguments] : runs) {
            SCOPED_TRACE(name);
            // Each run has a current folder of its own, so that a relative trace file or a file
            // TUXAN from one run cannot be mistaken for another's.
            const ToolOutput output = tuxan(arguments, variables, folder(name.c_str()).string());
            const Json document = Json::parse(output.out, nullptr, false);
            // Without this object there is nothing to index below. The assertion leaves the whole
            // test, so the cases after this one are not run either.
            ASSERT_TRUE(document.is_object() && document.contains("tracing")) << output.out << output.err;
            const Json &tracing = document["tracing"];
            EXPECT_EQ(tracing["on"], c.on) << tracing.dump(2);
            // The destination is compared twice, with what the library was seen to do and with the
            // table. A mistake shared by tool and table would still show against the library.
            EXPECT_EQ(tracing["destination"], c.on ? library.destination : "off") << tracing.dump(2);
            EXPECT_EQ(tracing["destination"], c.destination) << tracing.dump(2);
            EXPECT_EQ(tracing["priority"], c.priority) << tracing.dump(2);
            // The counts are compared for the two trace runs; show is held to the state,
            // destination and priority only.
            if (name != "show --ini" && c.on) {
                // One call, as the host made.
                EXPECT_EQ(tracing["linesWritten"], library.lines) << tracing.dump(2);
                // Bare text is the messages alone, some of which name the program: only its presence compares.
                EXPECT_EQ(tracing["bytesWritten"].get<long long>() > 0, library.bytes > 0) << tracing.dump(2);
            }
        }

        // Judged as in the modules' environment, on this machine.
        std::vector<std::pair<std::string, std::string>> environment = variables;
        // The same variable the host was given, so that a path in the file expands for lint as it
        // did for the library.
        environment.emplace_back("ALLUSERSPROFILE", root.string());
        const ToolOutput lint = tuxan({"lint", "--here", "--strict", "--json", xmlFile.string()}, environment);
        const Json findings = Json::parse(lint.out, nullptr, false);
        ASSERT_TRUE(findings.is_object()) << lint.out << lint.err;
        // A correct file must give status 0 even under --strict. For a faulty one the status is
        // left open, and the finding is what counts.
        if (std::string(c.finding).empty()) {
            EXPECT_EQ(lint.status, 0) << findings.dump(2);
        } else {
            bool found = false;
            // Kind and line must match in one and the same finding. Other findings may stand
            // beside it, since a mistake can have consequences elsewhere in the file.
            for (const Json &finding : findings["findings"])
                found = found || (finding["kind"] == c.finding && finding["line"] == c.line);
            EXPECT_TRUE(found) << c.finding << " on line " << c.line << ": " << findings.dump(2);
        }
    }
}

} // namespace
