// The run of the library: the location from --root or the environment, and the private copy that keeps the installed trace untouched.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/files.h"
#include "tests/common/files.h"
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

TEST_F(ToolRun, RootAndDefaultLocation)
{
    const fs::path root = machineWide(readFile(example("brelo.ini")));
    const Json viaRoot = tuxanJson({"check", "--root", root.string()}, 0);
    EXPECT_FALSE(viaRoot["temporaryLocation"].get<bool>());
    EXPECT_TRUE(contains(viaRoot["configurationFile"].get<std::string>(),
                         platform_native_path("lumentarvio\\brelo\\brelo.ini")));

    // Without --ini or --root the library finds its file from the environment.
    const Json viaEnvironment = tuxanJson({"check"}, 0, {{"ALLUSERSPROFILE", root.string()}});
    EXPECT_EQ(viaEnvironment["summary"]["resources"], 15);

    fs::remove(root / "lumentarvio" / "brelo" / "brelo.ini");
    const ToolOutput missing = tuxan({"check", "--root", root.string()},
                                     {{"HOMEDRIVE", ""}, {"HOMEPATH", (scratch / "nowhere").string()}, {"WINDIR", ""}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.out, "Refused            0x8001 TUXAN_ERR_NO_FILE")) << missing.out;
}

// Without --live, show, check and trace trace into a private copy: the
// installed trace files stay byte for byte as they were, wherever they are named.
TEST_F(ToolRun, TheInstalledTraceIsUntouched)
{
    const fs::path elsewhere = scratch / "logs";
    fs::create_directories(elsewhere);
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string named = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\\tuxan.log";
    const std::string absolute = (elsewhere / "other.log").string();
    logConfig.replace(logConfig.find("appender=\"" + named), 10 + named.size(), "appender=\"" + absolute);
    logConfig.replace(logConfig.find("name=\"" + named), 6 + named.size(), "name=\"" + absolute);
    const fs::path root = machineWide(readFile(example("brelo.ini")), logConfig);
    writeFile(elsewhere / "other.log", "the modules' history\r\n");
    writeFile(elsewhere / "other1.bak", "older history\r\n");
    writeFile(scratch / "TUXAN", "a file named after the appender\n");

    for (const char *command : {"show", "check", "trace"}) {
        SCOPED_TRACE(command);
        const ToolOutput run = tuxan({command, "--root", root.string()});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(readFile(elsewhere / "other.log"), "the modules' history\r\n");
        EXPECT_EQ(readFile(elsewhere / "other1.bak"), "older history\r\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2);
    }
    const ToolOutput check = tuxan({"check", "--root", root.string()});
    EXPECT_TRUE(contains(check.out, "\nOwn trace          1454 lines to ")) << check.out;
    EXPECT_TRUE(contains(check.out, "(a private copy, removed at exit; --live traces into the installed file)"));
    EXPECT_TRUE(toolTempIsEmpty());

    const ToolOutput live = tuxan({"check", "--live", "--root", root.string()});
    EXPECT_EQ(live.status, 0) << live.err;
    EXPECT_GT(readFile(elsewhere / "other.log").size(), 1000u) << "--live writes into the installed file";
}

// A folder that another user made where the tool once looked, with a
// configuration whose trace would append to a file of the victim's: --version
// and every command read nothing from it, and leave nothing behind.
TEST_F(ToolRun, NothingIsReadFromAFolderSomeoneElseMade)
{
    const fs::path planted = toolTemp / "tuxan-version-no-such-folder";
    const fs::path victim = scratch / "profile";
    std::string logConfig = readFile(example("log4crc.xml"));
    const std::string named = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\\tuxan.log";
    for (const std::string attribute : {"appender=\"", "name=\""})
        logConfig.replace(logConfig.find(attribute + named), attribute.size() + named.size(),
                          attribute + victim.string());
    writeFile(planted / "lumentarvio" / "brelo" / "brelo.ini", readFile(example("brelo.ini")));
    writeFile(planted / "Application Data" / "lumentarvio" / "brelo" / "log4crc.xml", logConfig);

    const ToolOutput version = tuxan({"--version"}, {{"ALLUSERSPROFILE", planted.string()}});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(contains(version.out, "TUXANW64 03.26 (")) << version.out;
    const ToolOutput check = tuxan({"check", "--ini", example("brelo.ini")});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_EQ(std::distance(fs::directory_iterator(toolTemp), fs::directory_iterator()), 1)
        << "only the planted folder";
}

std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char *>(text.data()), text.size());
}

fs::path fromUtf8(const std::string &text)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(text.data()), text.size()));
}

// Folders with accents and blanks, as French administrators name them: each
// command works there and prints their paths in UTF-8. A folder the ANSI code
// page cannot hold (Greek, on a Windows of code page 1252) is one the modules
// cannot reach either: --root says so.
TEST_F(ToolRun, FoldersWithAccentsAndBlanks)
{
    const std::string ini = readFile(example("brelo.ini"));
    const fs::path folder = scratch / fromUtf8("win path/H\xC3\xA9l\xC3\xA8ne");
    const std::string iniPath = utf8(folder / fromUtf8("brelo \xC3\xA9t\xC3\xA9.ini"));
    const std::string logConfigPath = utf8(folder / fromUtf8("log4crc \xC3\xA9t\xC3\xA9.xml"));
    writeFile(fromUtf8(iniPath), ini + "NbRetyNP=1\r\n");
    writeFile(fromUtf8(logConfigPath), readFile(example("log4crc.xml")));
    const fs::path root = scratch / fromUtf8("root\xC3\x89 x");
    writeFile(root / "lumentarvio" / "brelo" / "brelo.ini", ini);

    const ToolOutput linted = tuxan({"lint", iniPath, logConfigPath});
    EXPECT_EQ(linted.status, 0) << linted.err;
    EXPECT_TRUE(contains(linted.err, iniPath + ":")) << linted.err;
    const ToolOutput checked = tuxan({"check", "--ini", iniPath});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_TRUE(contains(checked.err, iniPath + ":")) << checked.err;
    const ToolOutput shown = tuxan({"show", "--ini", iniPath, "--log-config", logConfigPath});
    EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
    EXPECT_TRUE(contains(shown.out, "Trace written by this run")) << shown.out;
    const ToolOutput rooted = tuxan({"check", "--root", utf8(root)});
    EXPECT_EQ(rooted.status, 0) << rooted.out << rooted.err;
    EXPECT_TRUE(contains(rooted.out, "root\xC3\x89 x")) << rooted.out;

    const fs::path greek = scratch / fromUtf8("\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82");
    writeFile(greek / "lumentarvio" / "brelo" / "brelo.ini", ini);
    std::string ansi;
    const bool reachable = platform_ansi_from_utf8(utf8(greek), ansi);
    const ToolOutput unreachable = tuxan({"check", "--root", utf8(greek)});
    EXPECT_EQ(unreachable.status, reachable ? 0 : 2) << unreachable.out << unreachable.err;
    if (!reachable) {
        EXPECT_EQ(unreachable.err, "tuxan: --root: " + utf8(greek) +
                                       " holds characters that the ANSI code page cannot hold: the library cannot "
                                       "reach it, and no module can either\n");
    }
    // Read through the Unicode calls, such a file is checked all the same.
    writeFile(greek / "brelo.ini", ini);
    const ToolOutput copied = tuxan({"check", "--ini", utf8(greek / "brelo.ini")});
    EXPECT_EQ(copied.status, 0) << copied.out << copied.err;
    EXPECT_TRUE(toolTempIsEmpty());
}

// An attribute without a value before the name: the library reads the name all
// the same, and so the private copy moves it.
TEST_F(ToolRun, AnAppenderNameAfterAnAttributeWithoutValueIsMovedToo)
{
    const fs::path installed = scratch / "logs" / "REAL";
    writeFile(installed, "the modules' history\r\n");
    const fs::path root = machineWide(
        readFile(example("brelo.ini")),
        "<log4c version=\"1.2.1\"><category name=\"TUXAN\" priority=\"debug\" appender=\"" + installed.string() +
            "\"/><appender flag name=\"" + installed.string() + "\" type=\"stream\" layout=\"dated\"/></log4c>\n");
    const ToolOutput run = tuxan({"show", "--root", root.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile(installed), "the modules' history\r\n");
    EXPECT_TRUE(toolTempIsEmpty());
}

// Without ALLUSERSPROFILE neither file is found machine-wide: said where it is the cause.
TEST_F(ToolRun, AnUnsetMachineWideLocationIsNamedAsTheCause)
{
    const std::vector<std::pair<std::string, std::string>> unset = {
        {"ALLUSERSPROFILE", ""}, {"HOMEDRIVE", ""}, {"HOMEPATH", (scratch / "nowhere").string()}, {"WINDIR", ""}};
    const ToolOutput check = tuxan({"check"}, unset);
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(contains(check.out, "(ALLUSERSPROFILE is not set: the library looks for brelo.ini in the per-user "
                                    "fallback"))
        << check.out;
    const ToolOutput trace = tuxan({"trace"}, unset);
    EXPECT_TRUE(contains(trace.out, "(ALLUSERSPROFILE is not set")) << trace.out;
    EXPECT_TRUE(tuxanJson({"check"}, 1, unset)["note"].is_string());
    EXPECT_FALSE(contains(tuxan({"check", "--ini", example("brelo.ini")}, unset).out, "ALLUSERSPROFILE"));
}

} // namespace
