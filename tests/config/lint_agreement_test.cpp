// The lint and the library over the same brelo.ini files: generated from one
// valid file by small mutations (a seeded generator, so every run sees the
// same files), each loaded by the library through its exports and linted by
// the tool. Every refusal must agree on the code, the section and the key.
// On win64 the library reads through Windows' own profile functions, so this
// also holds the lint's profile rules to the system's.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "config/initbri.h"
#include "config/tables.h"
#include "config/tuxanw64.h"
#include "platform/platform.h"
#include "platform/host/environment.h"
#include "tests/config/fixture.h"
#include "tools/lint_profile.h"

using namespace configtest;

namespace {

// Two channels on two protocols, a channel with two PADs, aliases: every
// kind of section and key, so that a mutation can reach each check.
const std::vector<std::string> kBaseLines = {
    "[DIR]",          "DirEXE=C:\\Brelo\\bin", "[CONFIG]",       "NbCanaux=2",         "NbRetryNP=3",
    "TempoRetryNP=20", "[Protocole1]",         "NomLib=brlx25.dll", "[Protocole2]",    "NomLib=brltcpip.dll",
    "[Canal1]",       "Tcanal=1",              "Index=1",        "Protocole=1",        "Tconnexion=2",
    "NbPAD=2",        "[Canal1.PAD1]",         "PAD=1",          "NbLAD=2",            "[Canal1.PAD1.LAD1]",
    "LAD=1",          "NomLAD=AUTOM01",        "NbAlias=2",      "NomAlias1=PRESSE1",  "NomAlias2=LIGNE1",
    "[Canal1.PAD1.LAD2]", "LAD=2",             "NomLAD=AUTOM02", "[Canal1.PAD2]",      "PAD=2",
    "NbLAD=1",        "[Canal1.PAD2.LAD1]",    "LAD=3",          "NomLAD=PESAGE",      "NbAlias=1",
    "NomAlias1=BALANCE", "[Canal2]",           "Tcanal=2",       "Index=12",           "Protocole=2",
    "NbPAD=1",        "[Canal2.PAD1]",         "PAD=0",          "NbLAD=1",            "[Canal2.PAD1.LAD1]",
    "LAD=0",          "NomLAD=SUPERV",
};

// Values that sit on the edges of the checks and of the profile rules.
const char *const kValues[] = {
    "",     "0",       "1",         "-1",       "255",        "256",       "257",      "65535",
    "65536", "-65536", "4294967295", "0x10",    " 7 ",        "\"3\"",     "'2'",      "2x",
    "+1",   "x",       "ABCDEFGH",  "ABCDEFGHI", "ABCDEFGHIJK", "AUTOM01",  "\"\"",     "\"AB",
    "; 1",  "1 ; 2",   "12345",     "\t9",
};

// A seeded generator whose numbers are the same with every standard library.
class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    size_t below(size_t bound) { return static_cast<size_t>(engine_() % bound); }
    template <typename T> const T &pick(const std::vector<T> &items) { return items[below(items.size())]; }

private:
    std::mt19937 engine_;
};

std::string keyOf(const std::string &line) { return line.substr(0, line.find('=')); }

std::string sectionLine(const std::string &name)
{
    std::string line = "[";
    line += name;
    line += ']';
    return line;
}

// A slip of the keyboard in `name`: a letter dropped, doubled, swapped with
// the next, changed in case, or a blank put inside.
std::string misspelt(std::string name, Dice &dice)
{
    if (name.size() < 2)
        return name + "x";
    const size_t at = dice.below(name.size() - 1);
    switch (dice.below(5)) {
    case 0:
        name.erase(at, 1);
        break;
    case 1:
        name.insert(at, 1, name[at]);
        break;
    case 2:
        std::swap(name[at], name[at + 1]);
        break;
    case 3:
        name[at] = static_cast<char>(name[at] ^ 0x20);
        break;
    default:
        name.insert(at + 1, 1, ' ');
        break;
    }
    return name;
}

void mutate(std::vector<std::string> &lines, Dice &dice)
{
    if (lines.empty())
        return;
    const size_t at = dice.below(lines.size());
    std::string &line = lines[at];
    const bool isSection = !line.empty() && line[0] == '[';
    switch (dice.below(9)) {
    case 0: // a line gone
        lines.erase(lines.begin() + static_cast<long>(at));
        break;
    case 1:
    case 2: // a value at an edge
        if (!isSection)
            line = keyOf(line) + "=" + kValues[dice.below(std::size(kValues))];
        break;
    case 3: // a misspelt name
        line = isSection ? sectionLine(misspelt(line.substr(1, line.size() - 2), dice))
                         : misspelt(keyOf(line), dice) + line.substr(keyOf(line).size());
        break;
    case 4: // a line repeated elsewhere
        lines.insert(lines.begin() + static_cast<long>(dice.below(lines.size() + 1)), line);
        break;
    case 5: // a key without '='
        if (!isSection)
            line = keyOf(line);
        break;
    case 6: { // an ordinal changed
        const size_t digit = line.find_last_of("0123456789");
        if (digit != std::string::npos)
            line[digit] = static_cast<char>('0' + dice.below(4));
        break;
    }
    case 7: // a name given another resource's
        if (keyOf(line).rfind("Nom", 0) == 0)
            line = keyOf(line) + "=" + dice.pick(std::vector<std::string>{"AUTOM01", "PESAGE", "SUPERV", "LIGNE1"});
        break;
    default: // a section cut short or left open
        if (isSection)
            line = dice.below(2) ? line.substr(0, line.size() - 1) : sectionLine(line.substr(1, line.size() / 2));
        break;
    }
}

std::string joined(const std::vector<std::string> &lines, const char *end)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + end;
    return text;
}

// The reads of one load, as the library made them.
struct Read {
    std::string section;
    std::string key;
    std::string text; // a text read's answer
};
std::vector<Read> g_reads;

UINT recordingReadInteger(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path)
{
    g_reads.push_back({section, key, ""});
    return platform_system().GetPrivateProfileIntA(section, key, defaultValue, path);
}

DWORD recordingReadText(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size, LPCSTR path)
{
    const DWORD length = platform_system().GetPrivateProfileStringA(section, key, defaultText, buffer, size, path);
    g_reads.push_back({section, key, std::string(buffer, strnlen(buffer, size))});
    return length;
}

struct Verdict {
    uint16_t code = 0;
    std::string section;
    std::string key;
};

std::ostream &operator<<(std::ostream &out, const Verdict &verdict)
{
    return out << "0x" << std::hex << verdict.code << std::dec << " [" << verdict.section << "] " << verdict.key;
}

bool operator==(const Verdict &a, const Verdict &b)
{
    return a.code == b.code && (a.code == 0 || (a.section == b.section && a.key == b.key));
}

// The library's verdict: its code, and the section and key of the check that
// refused, told from the reads it made. Every check judges the key read last,
// except two: Index-or-Tcanal is judged after Protocole is read (Index when
// it is empty), and one-name-one-LAD after NbAlias (NomLAD).
Verdict libraryVerdict()
{
    g_reads.clear();
    PlatformCalls calls = platform_system();
    calls.GetPrivateProfileIntA = recordingReadInteger;
    calls.GetPrivateProfileStringA = recordingReadText;
    const PlatformCalls *previous = platform_install(&calls);
    uint16_t count = 0;
    Verdict verdict;
    verdict.code = LitNombreResources(&count);
    platform_install(previous);
    if (verdict.code == 0 || g_reads.empty())
        return verdict;
    const Read &last = g_reads.back();
    verdict.section = last.section;
    verdict.key = last.key;
    if (verdict.code == TUXAN_ERR_INDEX_OR_TYPE) {
        const auto index = std::find_if(g_reads.rbegin(), g_reads.rend(),
                                        [&](const Read &read) { return read.key == "Index"; });
        verdict.key = index != g_reads.rend() && index->text.empty() ? "Index" : "Tcanal";
    } else if (verdict.code == TUXAN_ERR_NAME && last.key == "NbAlias") {
        verdict.key = "NomLAD";
    }
    return verdict;
}

// The lint's refusal. The lint reads on past it, but the loader stops at the
// first, so there is never a second error.
Verdict lintVerdict(const std::string &text)
{
    Verdict verdict;
    int errors = 0;
    for (const Finding &finding : lintProfile(text, "brelo.ini")) {
        if (finding.severity != Severity::error || errors++ > 0)
            continue;
        verdict.code = finding.code.value_or(0xFFFF);
        verdict.section = finding.section;
        verdict.key = finding.key;
    }
    if (errors > 1)
        verdict.key += " (and " + std::to_string(errors - 1) + " more errors)";
    return verdict;
}

class LintAgreementTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // No logging configuration where the trace start-up looks: tracing off.
        static TempTree allUsers;
        platform_set_variable("ALLUSERSPROFILE", allUsers.root.string().c_str());
    }

    TempTree tree;
};

TEST_F(LintAgreementTest, EveryRefusalHasTheLibrarysCodeSectionAndKey)
{
    Dice dice(20240305);
    const fs::path path = tree.root / "brelo.ini";
    ASSERT_TRUE(copyText(g_config.configPath, sizeof g_config.configPath, path.string().c_str()));

    constexpr int kFiles = 400;
    std::vector<int> codes(0x8012);
    int disagreements = 0;
    for (int n = 0; n < kFiles && disagreements < 5; ++n) {
        std::vector<std::string> lines = kBaseLines;
        const size_t mutations = 1 + dice.below(3);
        for (size_t m = 0; m < mutations; ++m)
            mutate(lines, dice);
        const std::string text = joined(lines, dice.below(2) ? "\r\n" : "\n");
        tree.write("brelo.ini", text);

        const Verdict library = libraryVerdict();
        const Verdict lint = lintVerdict(text);
        if (!(library == lint)) {
            ++disagreements;
            ADD_FAILURE() << "file " << n << ": the library says " << library << ", the lint " << lint << "\n"
                          << text;
        }
        if (library.code < codes.size())
            ++codes[library.code];
    }
    // The mutations reach every refusal of the loader, and acceptance.
    for (uint16_t code : {0, 0x8003, 0x8004, 0x8006, 0x8007, 0x800D, 0x800F, 0x8010, 0x8011})
        EXPECT_GT(codes[code], 0) << "no generated file gives 0x" << std::hex << code;
}

} // namespace
