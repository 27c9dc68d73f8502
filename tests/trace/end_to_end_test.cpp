// Tracing end to end: the product library loaded by a host program in a fresh
// process, with brelo.ini and log4crc.xml in a temporary tree that
// ALLUSERSPROFILE and USERPROFILE point to; the trace file is compared line by
// line, with the identifiers, the date and the time masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/host/processes.h"
#include "tests/common/library_tree.h"
#include "trace/startup.h"

namespace {

namespace fs = std::filesystem;

using namespace tuxantest;

// A trace line without its identifiers and time: priority, depth in TABs,
// message and mark.
struct Line {
    const char *priority;
    int tabs;
    std::string message;
    const char *mark; // "", " => IN" or " <= OUT"
};

constexpr const char kIn[] = " => IN";
constexpr const char kOut[] = " <= OUT";

std::string render(const Line &line)
{
    char head[32];
    snprintf(head, sizeof head, "%-8s %-10s ", line.priority, "TUXAN");
    return head + std::string(static_cast<size_t>(line.tabs), '\t') + line.message + line.mark;
}

// The lines of LitNombreResources over kIni found at `iniPath`.
std::vector<Line> litNombreResources(const std::string &iniPath)
{
    return {
        {"INFO", 0, "[LitNombreResources]", kIn},
        {"DEBUG", 1, "[usInitialiser]", kIn},
        {"DEBUG", 2, "[usInitNomFichiers]", kIn},
        {"DEBUG", 3, "Allocation des buffers pcBuffer et pcNomFichier", ""},
        {"DEBUG", 3, "Tentative de lecture du fichier brelo.ini situe : " + iniPath, ""},
        {"DEBUG", 3, "Fichier brelo.ini trouve", ""},
        {"DEBUG", 2, "[usInitNomFichiers code retour : 0x0]", kOut},
        {"DEBUG", 2, "Recuperation du nombre de canaux", ""},
        {"DEBUG", 2, "Nombre de canaux = 1", ""},
        {"DEBUG", 2, "Recuperation du nombre de retry namedPipe", ""},
        {"DEBUG", 2, "Nombre de retry namedPipe = 5", ""},
        {"DEBUG", 2, "Recuperation de la tempo de retry namedPipe", ""},
        {"DEBUG", 2, "Nombre de la tempo de retry namedPipe = 10", ""},
        {"DEBUG", 2, "Lecture du Canal1", ""},
        {"DEBUG", 2, "Protocol = 4", ""},
        {"DEBUG", 2, "Type de canal = 3", ""},
        {"DEBUG", 2, "Index du canal = 1", ""},
        {"DEBUG", 2, "Type de connexion = 2", ""},
        {"DEBUG", 2, "Nombre de PAD = 1", ""},
        {"DEBUG", 2, "Nom de la lib protocol = brlx25.dll", ""},
        {"DEBUG", 2, "Lecture du Canal1.PAD1", ""},
        {"DEBUG", 2, "Numero de PAD = 5", ""},
        {"DEBUG", 2, "Nombre de LAD = 1", ""},
        {"DEBUG", 2, "Lecture du Canal1.PAD1.LAD1", ""},
        {"DEBUG", 2, "Numero de LAD = 6", ""},
        {"DEBUG", 2, "Nom de ressource = AUTOM01", ""},
        {"DEBUG", 2, "Nombre d alias = 1", ""},
        {"DEBUG", 2, "Nom d alias = PRESSE1", ""},
        {"DEBUG", 1, "[usInitialiser code retour : 0x0]", kOut},
        {"INFO", 1, "Nombre de ressource = 2", ""},
        {"INFO", 0, "[LitNombreResources code retour : 0x0]", kOut},
    };
}

std::vector<std::string> rendered(const std::vector<Line> &lines)
{
    std::vector<std::string> texts;
    for (const Line &line : lines)
        texts.push_back(render(line));
    return texts;
}

// The lines of a trace file, each checked to end in CR LF and to begin with
// "[PID:TID] dd/mm/yyyy hh:mm:ss.mmm ", which is removed.
std::vector<std::string> traceLines(const std::string &bytes)
{
    static const std::regex stamp("^\\[[0-9A-F]+:[0-9A-F]+\\] [0-3][0-9]/[01][0-9]/[0-9]{4} "
                                  "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} ");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << bytes.substr(start);
            break;
        }
        std::string line = bytes.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in " << line;
        std::smatch found;
        if (std::regex_search(line, found, stamp)) {
            line = found.suffix().str();
        } else {
            ADD_FAILURE() << "no identifiers and time stamp: " << line;
        }
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

class EndToEndTest : public LibraryTree {
protected:
    ProcessOutcome run(const std::string &program, const std::vector<std::string> &arguments, bool errors = false)
    {
        ProcessRequest made = request(program, arguments);
        if (errors) {
            std::erase(made.removedVariables, "SD_ERROR");
            made.setVariables.emplace_back("SD_ERROR", "1");
        }
        ProcessOutcome outcome;
        EXPECT_EQ(platform_run_process(made, outcome), 0) << program;
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << outcome.standardError;
        // Standard streams are in text mode on Windows.
        std::erase(outcome.standardOutput, '\r');
        std::erase(outcome.standardError, '\r');
        return outcome;
    }

    // One run of tuxan_host with `calls`.
    ProcessOutcome host(const std::vector<std::string> &calls, bool errors = false)
    {
        std::vector<std::string> arguments{TUXAN_LIBRARY};
        arguments.insert(arguments.end(), calls.begin(), calls.end());
        return run(TUXAN_HOST, arguments, errors);
    }

    std::vector<std::string> trace() const { return traceLines(readFile(tracePath)); }

    // The per-user data directory that this system's version selects.
    fs::path userDirectory() const
    {
        int code = windowsVersionCode();
        bool local = code == 8 || code == 9 || code == 10 || code == 11 || code == 14;
        fs::path base = local ? user / "AppData" / "Local" : user / "Local Settings" / "Application Data";
        return base / "lumentarvio" / "brelo";
    }

    bool anyUserDirectory() const
    {
        return fs::exists(user / "AppData" / "Local" / "lumentarvio") ||
               fs::exists(user / "Local Settings" / "Application Data" / "lumentarvio");
    }
};

TEST_F(EndToEndTest, CallIsTracedWithLevelsMarksAndIndentation)
{
    putIni();
    putConfig(log4crc());
    ProcessOutcome outcome = host({"LitNombreResources"});
    EXPECT_EQ(outcome.standardOutput, "LitNombreResources code=0x0000 count=2\n");
    EXPECT_EQ(trace(), rendered(litNombreResources(iniPath())));
    // The first successful start made the per-user data directory.
    EXPECT_TRUE(fs::is_directory(userDirectory())) << userDirectory();
}

TEST_F(EndToEndTest, NestedCallIsIndentedInsideItsCaller)
{
    putIni();
    putConfig(log4crc());
    EXPECT_EQ(host({"DonneNombreRessources"}).standardOutput, "DonneNombreRessources code=0x0000 count=2\n");
    std::vector<Line> expected = litNombreResources(iniPath());
    for (Line &line : expected)
        ++line.tabs;
    expected.insert(expected.begin(), {"INFO", 0, "[DonneNombreRessources]", kIn});
    expected.push_back({"INFO", 0, "[DonneNombreRessources code retour : 0x0]", kOut});
    EXPECT_EQ(trace(), rendered(expected));
}

TEST_F(EndToEndTest, FailingLoadTracesItsErrorWithSourcePosition)
{
    std::string ini = kIni;
    ini.erase(ini.find("NbCanaux=1\r\n"), 12);
    putIni(ini);
    putConfig(log4crc());
    EXPECT_EQ(host({"LitNombreResources"}).standardOutput, "LitNombreResources code=0x800d count=42405\n");

    std::vector<std::string> lines = trace();
    std::vector<Line> head = litNombreResources(iniPath());
    head.resize(8); // up to "Recuperation du nombre de canaux"
    std::vector<std::string> expected = rendered(head);
    expected.push_back(render({"DEBUG", 2, "Nombre de canaux = 65535", ""}));
    expected.push_back(
        "ERROR    TUXAN      \t\tFichier de configuration errone : il manque la rubrique NBCANAUX (POSITION)");
    expected.push_back(render({"DEBUG", 1, "[usInitialiser code retour : 0x800d]", kOut}));
    expected.push_back(render({"INFO", 0, "[LitNombreResources code retour : 0x800d]", kOut}));
    ASSERT_EQ(lines.size(), expected.size());
    // The position is the loader's source file, named from the top of the
    // source tree whatever folder it was built in, and the line of its check.
    static const std::regex position("\\(config/initbri\\.cpp:([0-9]+)\\)$");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(lines[9], found, position)) << lines[9];
    EXPECT_GT(std::stoi(found[1].str()), 0);
    lines[9] = found.prefix().str() + "(POSITION)";
    EXPECT_EQ(lines, expected);
}

TEST_F(EndToEndTest, CategoryPriorityFiltersDebugLines)
{
    putIni();
    putConfig(log4crc("", "info"));
    host({"LitNombreResources"});
    // Depth follows only the lines that are written.
    EXPECT_EQ(trace(), rendered({{"INFO", 0, "[LitNombreResources]", kIn},
                                 {"INFO", 1, "Nombre de ressource = 2", ""},
                                 {"INFO", 0, "[LitNombreResources code retour : 0x0]", kOut}}));
}

TEST_F(EndToEndTest, FixedBufferCutsLongMessages)
{
    putIni();
    putConfig(log4crc("    <bufsize>16</bufsize>\n"));
    ProcessOutcome outcome = host({"LitNombreResources"}, true);
    std::vector<Line> expected = litNombreResources(iniPath());
    for (Line &line : expected)
        line.message = line.message.substr(0, 15);
    EXPECT_EQ(trace(), rendered(expected));
    EXPECT_NE(outcome.standardError.find("[ERROR] truncating message of 20 bytes (bufsize = 16)\n"), std::string::npos)
        << outcome.standardError;
}

TEST_F(EndToEndTest, TraceFileRotatesAcrossCalls)
{
    putIni();
    putConfig(log4crc("    <nbmaxfile>2</nbmaxfile>\n    <filesize>3000</filesize>\n"));
    std::vector<std::string> calls(6, "LitNombreResources");
    host(calls);
    fs::path log = tracePath, first = traceDirectory / "tuxan1.bak", second = traceDirectory / "tuxan2.bak";
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));
    EXPECT_FALSE(fs::exists(traceDirectory / "tuxan3.bak"));
    // A file is rotated at the first line that finds it past the limit, so
    // every backup is larger, and every file holds whole lines only.
    EXPECT_GT(fs::file_size(first), 3000u);
    EXPECT_GT(fs::file_size(second), 3000u);
    EXPECT_LE(fs::file_size(log), 3000u + 400u);
    const std::vector<std::string> oneCall = rendered(litNombreResources(iniPath()));
    for (const fs::path &file : {second, first, log}) {
        SCOPED_TRACE(file.string());
        for (const std::string &line : traceLines(readFile(file)))
            EXPECT_NE(std::find(oneCall.begin(), oneCall.end(), line), oneCall.end()) << line;
    }
    // The newest file ends with the last call's exit line.
    EXPECT_EQ(trace().back(), oneCall.back());
}

TEST_F(EndToEndTest, Stream2FileHoldsTheLastLine)
{
    putIni();
    // stream2 opens its name as written, so it is given the expanded path.
    putConfig(log4crc("", "debug", "stream2", tracePath.string()));
    host({"LitNombreResources"});
    // A stream2 appender keeps no depth: the exit line is not indented.
    EXPECT_EQ(trace(), rendered({{"INFO", 0, "[LitNombreResources code retour : 0x0]", kOut}}));
}

TEST_F(EndToEndTest, UnusableConfigurationLeavesTracingOffAndCallsUnchanged)
{
    putIni();
    const std::vector<std::string> calls{"LitNombreResources", "DonneTableRessources=4", "LitConfigSection"};
    const std::string untraced = host(calls).standardOutput;
    ASSERT_FALSE(fs::exists(tracePath));

    std::string configPath = allUsers.string() + "\\Application Data\\lumentarvio\\brelo\\log4crc.xml";
    struct Case {
        std::string document;
        std::string diagnostic;
    };
    std::string wrongVersion = log4crc();
    wrongVersion.replace(wrongVersion.find("1.2.1"), 5, "1.0");
    std::string wrongRoot = log4crc();
    wrongRoot.replace(wrongRoot.find("<log4c "), 6, "<Log4c");
    wrongRoot.replace(wrongRoot.find("</log4c>"), 8, "</Log4c>");
    const Case cases[] = {
        {wrongVersion, "[ERROR] version mismatch: 1.2.1 != 1.0\n"},
        {wrongRoot, "[ERROR] invalid root name Log4c\n"},
        {"", "[ERROR] file " + configPath + " empty\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.diagnostic);
        putConfig(c.document);
        ProcessOutcome outcome = host(calls, true);
        EXPECT_EQ(outcome.standardOutput, untraced);
        EXPECT_NE(outcome.standardError.find(c.diagnostic), std::string::npos) << outcome.standardError;
        EXPECT_FALSE(fs::exists(tracePath));
        EXPECT_FALSE(anyUserDirectory());
    }
}

TEST_F(EndToEndTest, ConfigurationCreatedAfterAttachIsUsedFromTheNextCall)
{
    putIni();
    fs::path source = root / "later.xml";
    writeFile(source, log4crc());
    const std::string copy = "copy=" + source.string() + "|" + (traceDirectory / "log4crc.xml").string();
    ProcessOutcome outcome = run(TUXAN_HOST, {TUXAN_LIBRARY, "LitNombreResources", copy, "LitNombreResources"});
    EXPECT_EQ(outcome.standardOutput,
              "LitNombreResources code=0x0000 count=2\n" + copy + " ok\nLitNombreResources code=0x0000 count=2\n");
    // Tracing starts inside the second call's load, after its entry line: the
    // lines from there on are one level shallower, and the unmatched exit
    // line is not indented.
    std::vector<Line> expected = litNombreResources(iniPath());
    expected.erase(expected.begin());
    for (Line &line : expected)
        line.tabs = line.tabs > 0 ? line.tabs - 1 : 0;
    EXPECT_EQ(trace(), rendered(expected));
    EXPECT_TRUE(fs::is_directory(userDirectory()));
}

// A line break inside an environment variable's value, traced in the path of
// brelo.ini that the library builds, is written escaped: the line stays one
// line, and the text after the break does not pass for a line of its own.
TEST_F(EndToEndTest, LineBreakInAValueCannotForgeALine)
{
    putConfig(log4crc()); // no brelo.ini at the machine-wide place: the fallback path is traced
    const std::string forged = "[BAD:1] 05/03/2024 14:07:09.120 INFO     TUXAN      [LitNombreResources] => IN";
    ProcessRequest made = request(TUXAN_HOST, {TUXAN_LIBRARY, "LitNombreResources"});
    made.setVariables.push_back({"HOMEDRIVE", "C:"});
    made.setVariables.push_back({"HOMEPATH", "\\Users\\a\r\n" + forged + "\n\t\x1B"});
    made.setVariables.push_back({"WINDIR", "C:\\Windows"});
    ProcessOutcome outcome;
    ASSERT_EQ(platform_run_process(made, outcome), 0);
    std::erase(outcome.standardOutput, '\r');
    EXPECT_EQ(outcome.standardOutput, "LitNombreResources code=0x8001 count=42405\n");

    const std::vector<std::string> lines = trace(); // each whole, with its own identifiers
    const std::string tried = "Tentative de lecture du fichier brelo.ini situe : C:\\Users\\a\\x0D\\x0A" + forged +
                              "\\x0A\\x09\\x1B\\Windows\\brelo.ini";
    EXPECT_NE(std::find(lines.begin(), lines.end(), render({"DEBUG", 3, tried, ""})), lines.end())
        << ::testing::PrintToString(lines);
    const std::string bytes = readFile(tracePath);
    EXPECT_EQ(bytes.find("\n[BAD:"), std::string::npos);
    EXPECT_EQ(lines.back(), render({"INFO", 0, "[LitNombreResources code retour : 0x8001]", kOut}));
}

} // namespace
