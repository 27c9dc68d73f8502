// The product library as a calling module sees it: loaded by the test host in
// a fresh process per environment, since the path of brelo.ini is fixed at
// attach.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/files.h"
#include "platform/host/processes.h"
#include "tests/common/files.h"
#include "tests/common/library_tree.h"
#include "tests/config/fixture.h"

using namespace configtest;

namespace {

// The answers of the host to `calls`, with carriage returns dropped.
std::string runHost(const std::vector<std::pair<std::string, std::string>> &environment,
                    const std::vector<std::string> &calls)
{
    ProcessRequest request;
    request.program = TUXAN_HOST_PATH;
    request.arguments.push_back(TUXAN_LIBRARY_PATH);
    request.arguments.insert(request.arguments.end(), calls.begin(), calls.end());
    for (const char *name : {"ALLUSERSPROFILE", "HOMEDRIVE", "HOMEPATH", "WINDIR"})
        request.removedVariables.push_back(name);
    request.setVariables = environment;
    ProcessOutcome outcome;
    EXPECT_EQ(platform_run_process(request, outcome), 0);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << outcome.standardError;
    std::string text;
    for (char c : outcome.standardOutput)
        if (c != '\r')
            text += c;
    return text;
}

// HOMEDRIVE and HOMEPATH naming `directory`.
std::vector<std::pair<std::string, std::string>> home(const fs::path &directory)
{
    std::string text = directory.string();
    if (text.size() >= 2 && text[1] == ':')
        return {{"HOMEDRIVE", text.substr(0, 2)}, {"HOMEPATH", text.substr(2)}};
    return {{"HOMEPATH", text}};
}

class LibraryTest : public ::testing::Test {
protected:
    // The machine-wide directory is <root>/all, the fallback <root>/home/Windows.
    std::vector<std::pair<std::string, std::string>> environment()
    {
        auto variables = home(tree.root / "home");
        variables.emplace_back("ALLUSERSPROFILE", (tree.root / "all").string());
        variables.emplace_back("WINDIR", "C:\\Windows");
        return variables;
    }
    void writeMachineWide(std::string_view text) { tree.write("all/lumentarvio/brelo/brelo.ini", text); }
    void writeFallback(std::string_view text) { tree.write("home/Windows/brelo.ini", text); }

    TempTree tree;
};

TEST_F(LibraryTest, AnswersOfTheNineCalls)
{
    writeMachineWide(kMinimalIni);
    std::string out = runHost(environment(), {"LitConfigSection", "LitNombreResources", "LitTableResources=26010",
                                              "LitCheminExe", "LitNombreProtocoles", "LitTableProtocoles=2620",
                                              "Bri_LireVersion", "DonneNombreRessources", "DonneTableRessources=1"});
    ResourceRecord own = resource("AUTOM01", "AUTOM01", 6, 5, "1", 3, 2, 4);
    ResourceRecord alias = resource("PRESSE1", "AUTOM01", 6, 5, "1", 3, 2, 4);
    ProtocolRecord library = protocol(4, "brlx25.dll");
    const std::string compact = hex(own.name, 9) + hex(own.resourceName, 9) +
                                "060501030200"
                                "0400";
    EXPECT_EQ(out, "LitConfigSection code=0x0000 channels=1 retries=7 delay=300\n"
                   "LitNombreResources code=0x0000 count=2\n"
                   "LitTableResources code=0x0000 size=204 written=204\n"
                   "  record 0 " +
                       hex(own) +
                       "\n"
                       "  record 1 " +
                       hex(alias) +
                       "\n"
                       "LitCheminExe code=0x0000 directory=\"C:\\x5cBrelo\\x5cbin\" written=13\n"
                       "LitNombreProtocoles code=0x0000 count=1\n"
                       "LitTableProtocoles code=0x0000 size=262 written=262\n"
                       "  record 0 " +
                       hex(library) +
                       "\n"
                       "Bri_LireVersion code=0x0000 bytes=30333236a5a5a5a5\n"
                       "DonneNombreRessources code=0x0000 count=2\n"
                       "DonneTableRessources code=0x0000 count=2 written=26\n"
                       "  record 0 " +
                       compact + "\n");
}

TEST_F(LibraryTest, RefusalsLeaveTheBuffersAlone)
{
    writeMachineWide(kMinimalIni);
    std::string out =
        runHost(environment(),
                {"LitTableResources=26011", "LitTableResources=0", "LitTableProtocoles=3000", "Bri_LireVersion=null",
                 "DonneNombreRessources=null", "DonneTableRessources=null", "DonneTableRessources=nullcount"});
    EXPECT_EQ(out, "LitTableResources code=0x0003 size=204 written=0\n"
                   "LitTableResources code=0x0000 size=204 written=0\n"
                   "LitTableProtocoles code=0x0003 size=262 written=0\n"
                   "Bri_LireVersion code=0x4000 bytes=a5a5a5a5a5a5a5a5\n"
                   "DonneNombreRessources code=0x4000 count=42405\n"
                   "DonneTableRessources code=0x4000 count=0 written=0\n"
                   "DonneTableRessources code=0x4000 count=0 written=0\n");
}

TEST_F(LibraryTest, MachineWideFileWinsOverFallback)
{
    writeMachineWide(kMinimalIni);
    writeFallback(replaceLine(kMinimalIni, "NbRetryNP=", "NbRetryNP=99"));
    EXPECT_EQ(runHost(environment(), {"LitConfigSection"}),
              "LitConfigSection code=0x0000 channels=1 retries=7 delay=300\n");

    // Found once at attach: a trailing backslash changes nothing.
    auto variables = environment();
    for (auto &[name, value] : variables)
        if (name == "ALLUSERSPROFILE")
            value += "\\";
    EXPECT_EQ(runHost(variables, {"LitConfigSection"}),
              "LitConfigSection code=0x0000 channels=1 retries=7 delay=300\n");
}

TEST_F(LibraryTest, FallbackWhenNoMachineWideFile)
{
    writeFallback(replaceLine(kMinimalIni, "NbRetryNP=", "NbRetryNP=99"));
    EXPECT_EQ(runHost(environment(), {"LitConfigSection"}),
              "LitConfigSection code=0x0000 channels=1 retries=99 delay=300\n");

    // A machine-wide path too long to hold counts as absent.
    auto variables = environment();
    for (auto &[name, value] : variables)
        if (name == "ALLUSERSPROFILE")
            value = std::string(300, 'a');
    EXPECT_EQ(runHost(variables, {"LitNombreResources"}), "LitNombreResources code=0x0000 count=2\n");
}

// `text` (UTF-8) as a file saved with a byte-order mark: "utf8", "utf16le" or "utf16be".
std::string withMark(const std::string &text, const std::string &encoding)
{
    using tuxantest::SavedAs;
    return tuxantest::withByteOrderMark(text, encoding == "utf8"      ? SavedAs::utf8
                                              : encoding == "utf16le" ? SavedAs::utf16le
                                                                      : SavedAs::utf16be);
}

// Characters that code page 1252 lacks reach the modules as the system
// converts them (a best-fit neighbour, '?', two '?' past the plane, one '?' a
// malformed UTF-8 sequence): the same bytes on both builds.
TEST_F(LibraryTest, UnicodeFilesGiveTheCodePageBytesOfTheSystem)
{
    const std::string accepted = "LitNombreResources code=0x0000 count=2\n";
    const ResourceRecord cut = resource("ABCDEF?G", "ABCDEF?G", 6, 5, "1", 3, 2, 4);
    struct Case {
        std::vector<const char *> encodings;
        std::string line, replacement;
        std::vector<std::string> calls;
        std::string out;
    } cases[] = {
        // Nine characters: one too many for a name.
        {{"utf8", "utf16le", "utf16be"},
         "NomLAD=",
         "NomLAD=ABCDEFG\xF0\x9F\x98\x80",
         {"LitNombreResources"},
         "LitNombreResources code=0x8011 count=42405\n"},
        {{"utf8", "utf16le", "utf16be"}, "NomLAD=", "NomLAD=ABCDEF\xC3\xA9", {"LitNombreResources"}, accepted},
        // E2 82 is a sequence cut short: one '?'.
        {{"utf8"},
         "NomLAD=",
         "NomLAD=ABCDEF\xE2\x82G",
         {"LitTableResources=102"},
         "LitTableResources code=0x0000 size=204 written=102\n  record 0 " + hex(cut) + "\n"},
        {{"utf8", "utf16le", "utf16be"},
         "DirEXE=",
         "DirEXE=C:\\Br\xC4\x93lo\\bin",
         {"LitCheminExe"},
         "LitCheminExe code=0x0000 directory=\"C:\\x5cBrelo\\x5cbin\" written=13\n"},
        {{"utf8", "utf16le", "utf16be"},
         "NomLib=",
         "NomLib=brl\xE2\x80\x91x25.dll",
         {"LitTableProtocoles=262"},
         "LitTableProtocoles code=0x0000 size=262 written=262\n  record 0 " + hex(protocol(4, "brl-x25.dll")) + "\n"},
        // A neighbour of a digit is no digit: the system reads 0 channels.
        {{"utf8", "utf16le"},
         "NbCanaux=",
         "NbCanaux=\xEF\xBC\x91",
         {"LitNombreResources"},
         "LitNombreResources code=0x800d count=42405\n"},
    };
    for (const Case &c : cases)
        for (const char *encoding : c.encodings) {
            writeMachineWide(withMark(replaceLine(kMinimalIni, c.line, c.replacement), encoding));
            EXPECT_EQ(runHost(environment(), c.calls), c.out) << encoding << " " << c.replacement;
        }
}

TEST_F(LibraryTest, NoFileAnywhere)
{
    const std::string missing = "LitNombreResources code=0x8001 count=42405\n"
                                "LitTableResources code=0x8001 size=102 written=0\n"
                                "LitCheminExe code=0x8001 directory=- written=0\n"
                                "Bri_LireVersion code=0x8001 bytes=30333236a5a5a5a5\n"
                                "DonneTableRessources code=0x8001 count=4 written=0\n"
                                "LitConfigSection code=0x8001 channels=-1515870811 retries=-1515870811 "
                                "delay=-1515870811\n";
    const std::vector<std::string> calls = {"LitNombreResources", "LitTableResources=102",  "LitCheminExe",
                                            "Bri_LireVersion",    "DonneTableRessources=4", "LitConfigSection"};
    EXPECT_EQ(runHost(environment(), calls), missing);

    // A fallback too long to hold is never cut into another name.
    writeFallback(kMinimalIni);
    auto variables = environment();
    for (auto &[name, value] : variables)
        if (name == "HOMEPATH" || name == "ALLUSERSPROFILE")
            value += std::string(300, 'h');
    EXPECT_EQ(runHost(variables, calls), missing);
}

TEST_F(LibraryTest, VersionResource)
{
    if (!TUXAN_VERSION_RESOURCE)
        GTEST_SKIP() << "this build's libraries carry no version resource";
    const std::pair<const char *, const char *> values[] = {
        {"FileVersion", "03.26"},
        {"ProductVersion", "03.26"},
        {"InternalName", "TUXANW64"},
        {"OriginalFilename", "TUXANW64"},
        {"ProductName", "TUXANW64"},
        {"Comments", "Gestion de la Configuration BRELO WIN 64 (RELEASE) "},
        {"FileDescription", "Gestion de la Configuration BRELO WIN 64 (RELEASE) "},
    };
    for (const auto &[name, value] : values)
        EXPECT_EQ(platform_file_version_string(TUXAN_LIBRARY_PATH, name), value) << name;
}

} // namespace

#ifdef TUXAN_STRACE
// A load of brelo.ini with no log4crc.xml makes the 4 system calls its work
// needs: the trace configuration looked for, brelo.ini opened, its status
// taken (which also proves the kept parse current) and closed. Every export
// loads once, except DonneTableRessources, which also counts the resources
// as LitNombreResources does. Counted by strace between the host's output
// lines, which are one write each.
TEST_F(LibraryTest, FourSystemCallsPerCall)
{
    writeMachineWide(kMinimalIni);
    // A parse made within a timestamp tick of the file's change is not kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::pair<std::string, size_t>> callLoads = {
        {"LitNombreResources", 1},      {"LitConfigSection", 1},      {"LitNombreResources", 1},
        {"LitTableResources=26010", 1}, {"LitCheminExe", 1},          {"LitNombreProtocoles", 1},
        {"LitTableProtocoles=2620", 1}, {"DonneNombreRessources", 1}, {"DonneTableRessources=1", 2}};
    std::vector<std::string> calls;
    for (const auto &[call, loads] : callLoads)
        calls.push_back(call);
    const fs::path log = tree.root / "strace.txt";
    ProcessRequest request;
    request.program = TUXAN_STRACE;
    request.arguments = {"-o", log.string(), TUXAN_HOST_PATH, TUXAN_LIBRARY_PATH};
    request.arguments.insert(request.arguments.end(), calls.begin(), calls.end());
    for (const char *name : {"ALLUSERSPROFILE", "HOMEDRIVE", "HOMEPATH", "WINDIR"})
        request.removedVariables.push_back(name);
    request.setVariables = environment();
    ProcessOutcome outcome;
    ASSERT_EQ(platform_run_process(request, outcome), 0);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardError;

    // The system calls made after each call's output line (its dump lines
    // start with blanks), up to the next: those of the next call. The first
    // call reads and parses the file.
    std::vector<std::vector<std::string>> perCall;
    std::istringstream lines(tuxantest::readFile(log));
    const std::string output = "write(1, \"";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(output, 0) == 0 && line.compare(output.size(), 1, " ") == 0)
            continue;
        if (line.rfind(output, 0) == 0)
            perCall.emplace_back();
        else if (!perCall.empty())
            perCall.back().push_back(line);
    }
    ASSERT_EQ(perCall.size(), calls.size());
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        std::string made;
        for (const std::string &line : perCall[i])
            made += "\n  " + line;
        EXPECT_LE(perCall[i].size(), 4 * callLoads[i + 1].second) << calls[i + 1] << " made:" << made;
    }
}

// A trace line makes seven system calls: open its file for appending, the
// status that gives its size and link count, the rename onto itself and the
// look at the descriptor's name that prove the opened name its only one
// (never written through a link, even one removed as it was opened), the
// write lock that a Windows build writing the same file under Wine shares,
// write, close (which lets go of the lock); no identifiers asked for again.
// Counted by strace over whole calls at DEBUG, once the trace file exists:
// each makes at most 4 system calls of its own and 7 per line it writes.
TEST_F(LibraryTest, SevenSystemCallsPerTraceLine)
{
    writeMachineWide(kMinimalIni);
    tree.write("all/Application Data/lumentarvio/brelo/log4crc.xml", tuxantest::log4crc());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::string> calls = {"LitNombreResources", "LitNombreResources", "LitCheminExe"};
    const fs::path log = tree.root / "strace.txt";
    ProcessRequest request;
    request.program = TUXAN_STRACE;
    request.arguments = {"-o", log.string(), TUXAN_HOST_PATH, TUXAN_LIBRARY_PATH};
    request.arguments.insert(request.arguments.end(), calls.begin(), calls.end());
    for (const char *name : {"ALLUSERSPROFILE", "HOMEDRIVE", "HOMEPATH", "WINDIR", "SD_DEBUG", "SD_ERROR"})
        request.removedVariables.push_back(name);
    request.setVariables = environment();
    ProcessOutcome outcome;
    ASSERT_EQ(platform_run_process(request, outcome), 0);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardError;

    // The system calls after each call's output line, up to the next, and
    // the trace lines among them (writes to a file other than the standard
    // streams).
    struct Window {
        std::vector<std::string> made;
        size_t lines = 0;
    };
    std::vector<Window> perCall;
    std::istringstream lines(tuxantest::readFile(log));
    const std::string output = "write(1, \"";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(output, 0) == 0) {
            perCall.emplace_back();
        } else if (!perCall.empty()) {
            perCall.back().made.push_back(line);
            perCall.back().lines += line.rfind("write(", 0) == 0 && line.rfind("write(2,", 0) != 0;
        }
    }
    ASSERT_EQ(perCall.size(), calls.size());
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        std::string made;
        for (const std::string &line : perCall[i].made)
            made += "\n  " + line;
        EXPECT_GT(perCall[i].lines, 10u) << calls[i + 1] << " made:" << made;
        EXPECT_LE(perCall[i].made.size(), 4 + 7 * perCall[i].lines) << calls[i + 1] << " made:" << made;
    }
}
#endif
