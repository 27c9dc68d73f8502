// Runs through the loaded library: a fresh tree laid out as the library looks
// for its files ("all" for ALLUSERSPROFILE, "user" for USERPROFILE, the trace
// directory under "all"), a small valid brelo.ini and logging configurations
// for it, and host process requests pointed at the tree.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/processes.h"
#include "tests/common/files.h"
#include "tests/common/test_directory.h"

namespace tuxantest {

// One channel, one PAD, one LAD with one alias; the pipe retry keys absent.
inline const std::string kIni = "[DIR]\r\nDirEXE=C:\\Brelo\r\n"
                                "[CONFIG]\r\nNbCanaux=1\r\n"
                                "[Canal1]\r\nTcanal=3\r\nIndex=1\r\nProtocole=4\r\nTconnexion=2\r\nNbPAD=1\r\n"
                                "[Protocole4]\r\nNomLib=brlx25.dll\r\n"
                                "[Canal1.PAD1]\r\nPAD=5\r\nNbLAD=1\r\n"
                                "[Canal1.PAD1.LAD1]\r\nLAD=6\r\nNomLAD=AUTOM01\r\nNbAlias=1\r\nNomAlias1=PRESSE1\r\n";

inline const char kTraceName[] = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo\\tuxan.log";

// A configuration writing the category TUXAN at `priority` to an appender of
// `type` named `name` (by default tuxan.log in the trace directory) with the
// dated layout and a TAB unit; `options` go into its config element.
inline std::string log4crc(const std::string &options = "", const std::string &priority = "debug",
                           const std::string &type = "stream", const std::string &name = kTraceName)
{
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<log4c version=\"1.2.1\">\n"
                       "  <config>\n"
                       "    <indentation type=\"\\t\"/>\n") +
           options +
           "  </config>\n"
           "  <category name=\"TUXAN\" priority=\"" +
           priority + "\" appender=\"" + name +
           "\"/>\n"
           "  <appender name=\"" +
           name + "\" type=\"" + type +
           "\" layout=\"dated\"/>\n"
           "  <layout name=\"dated\" type=\"dated\"/>\n"
           "</log4c>\n";
}

class LibraryTree : public ::testing::Test {
protected:
    LibraryTree() : scratch("tuxan-tree"), root(scratch.root)
    {
        // Both per-user layouts' parents exist, so either can be created.
        std::filesystem::create_directories(user / "AppData" / "Local");
        std::filesystem::create_directories(user / "Local Settings" / "Application Data");
        std::filesystem::create_directories(traceDirectory);
    }

    void putIni(const std::string &text = kIni) const { writeFile(iniFile, text); }
    void putConfig(const std::string &text) const { writeFile(traceDirectory / "log4crc.xml", text); }

    // The brelo.ini path as the library builds it from ALLUSERSPROFILE.
    std::string iniPath() const { return allUsers.string() + "\\lumentarvio\\brelo\\brelo.ini"; }

    // A run of `program` with ALLUSERSPROFILE and USERPROFILE in the tree
    // and the diagnostics switched off.
    ProcessRequest request(const std::string &program, const std::vector<std::string> &arguments) const
    {
        ProcessRequest made;
        made.program = program;
        made.arguments = arguments;
        made.setVariables = {{"ALLUSERSPROFILE", allUsers.string()}, {"USERPROFILE", user.string()}};
        made.removedVariables = {"SD_DEBUG", "SD_ERROR"};
        return made;
    }

    TestDirectory scratch;
    const std::filesystem::path root;
    const std::filesystem::path allUsers = root / "all";
    const std::filesystem::path user = root / "user";
    const std::filesystem::path traceDirectory = allUsers / "Application Data" / "lumentarvio" / "brelo";
    const std::filesystem::path tracePath = traceDirectory / "tuxan.log";
    const std::filesystem::path iniFile = allUsers / "lumentarvio" / "brelo" / "brelo.ini";
};

} // namespace tuxantest
