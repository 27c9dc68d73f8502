// The lint of brelo.ini, one small fixture per kind of mistake.
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tools/lint_profile.h"

namespace {

// A channel with one PAD and one LAD, which loads; each case below adds or
// changes one line of it.
constexpr const char *kSmallIni = "[CONFIG]\n"      // 1
                                  "NbCanaux=1\n"    // 2
                                  "[Protocole1]\n"  // 3
                                  "NomLib=p.dll\n"  // 4
                                  "[Canal1]\n"      // 5
                                  "Tcanal=1\n"      // 6
                                  "Index=1\n"       // 7
                                  "Protocole=1\n"   // 8
                                  "NbPAD=1\n"       // 9
                                  "[Canal1.PAD1]\n" // 10
                                  "PAD=1\n"         // 11
                                  "NbLAD=1\n"       // 12
                                  "[Canal1.PAD1.LAD1]\n" // 13
                                  "LAD=1\n"              // 14
                                  "NomLAD=QUAI\n";       // 15

using tuxantest::replaced;

// The other tests build on this one: they change kSmallIni a little and many expect exactly one
// finding, so anything reported for the unchanged text would add to their counts too. When several
// tests fail together, look here first.
TEST(ProfileLint, TheSmallFileIsSilent) { EXPECT_TRUE(lintProfile(kSmallIni, "b.ini").empty()); }

// Each fixture holds one mistake and must give exactly one finding, so a mistake reported twice
// fails as well as one missed. [Canal2] with its Tcanal line, for instance, gives a finding for
// the section and none for the key under it. These are all warnings; the tests on refusals further
// down cover the errors.
TEST(ProfileLint, EachKindOfMistakeWithItsLineKeyAndSeverity)
{
    struct Case {
        const char *what;
        std::string ini;
        const char *kind;
        int line;
        // Empty where the finding is about a whole section, or about a name shared by two
        // resources, and not about a single key.
        const char *key;
        const char *message; // a part of it
    };
    // Held as a std::string because the cases append text with +, which does not work between two
    // plain character pointers.
    const std::string ini = kSmallIni;
    // The newline that opens "\nPAD=1" ties the match to the start of a line, since the bare text
    // PAD=1 also occurs inside NbPAD=1. A case that adds a LAD must raise NbLAD too, or the new
    // section would be unreached instead. In the last case the added lines are NbAlias at 16,
    // NomAlias1 at 17, the header at 18, LAD at 19 and NomLAD at 20, which is where the second X
    // is reported.
    const Case cases[] = {
        {"typo in a key", replaced(ini, "NbCanaux=1\n", "NbCanaux=1\nNbRetyNP=3\n"), "unknown-key", 3, "NbRetyNP",
         "no module reads the key NbRetyNP (did you mean NbRetryNP?)"},
        {"channel past NbCanaux", ini + "[Canal2]\nTcanal=1\n", "unreached", 16, "", "[Canal2] is read by no module: it lies past NbCanaux=1 (line 2)"},
        {"PAD past NbPAD", ini + "[Canal1.PAD2]\nPAD=2\n", "unreached", 16, "", "past NbPAD of [Canal1] (line 9)"},
        {"channel past any NbCanaux", ini + "[Canal256]\n", "unreached", 16, "", "no count reaches it: NbCanaux is at most 255"},
        {"LAD past NbLAD", ini + "[Canal1.PAD1.LAD2]\nLAD=2\n", "unreached", 16, "", "past NbLAD of [Canal1.PAD1] (line 12)"},
        {"alias past NbAlias", ini + "NomAlias1=Q\n", "unreached", 16, "NomAlias1", "past NbAlias=0"},
        {"protocol no channel names", ini + "[Protocole2]\nNomLib=q.dll\n", "unreached", 16, "", "no channel names protocol 2"},
        {"repeated section", ini + "[Canal1]\nTcanal=2\n", "repeated-section", 16, "", "the first, at line 5, wins"},
        {"repeated key", ini + "NomLAD=AUTRE\n", "repeated-key", 16, "NomLAD", "the first, NomLAD=QUAI at line 15, wins"},
        {"line without =", ini + "NbAlias\n", "no-equals", 16, "NbAlias", "has no '='"},
        {"key before the first section", "NbCanaux=1\n" + ini, "before-section", 1, "NbCanaux", "before the first section"},
        {"comment in a value", replaced(ini, "NomLib=p.dll", "NomLib=p.dll ; X25"), "comment-in-value", 4, "NomLib", "part of the value"},
        {"integer not a number", replaced(ini, "\nPAD=1", "\nPAD=quatre"), "not-a-number", 11, "PAD", "read as 0"},
        {"value cut by the buffer", replaced(ini, "Index=1", "Index=123"), "value-cut", 7, "Index", "modules receive \"12\""},
        {"UTF-8 without BOM", replaced(ini, "NomLAD=QUAI", "NomLAD=D\xC3\x89P\xC3\x94T"), "utf8-bytes", 15, "NomLAD", "not the letters"},
        {"one name, two resources", replaced(ini, "NbLAD=1", "NbLAD=2") + "NbAlias=1\nNomAlias1=X\n[Canal1.PAD1.LAD2]\nLAD=2\nNomLAD=X\n",
         "two-resources", 20, "", "the name X stands for two resources"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = lintProfile(c.ini, "b.ini");
        // An ASSERT and not an EXPECT, because the checks below index findings[0]. It leaves the
        // whole test at the first case with another count, so the cases after it do not run; the
        // message shows the first and last finding to tell what came in addition.
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings[0].message + " / " + findings.back().message);
        EXPECT_EQ(findings[0].kind, c.kind);
        EXPECT_EQ(findings[0].severity, Severity::warning);
        EXPECT_EQ(findings[0].line, c.line);
        EXPECT_EQ(findings[0].key, c.key);
        // Only a part of the message is compared, so the wording around it can change without
        // touching this table.
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    }
}

// QUAI and 255 aliases make 256 names for one LAD. The test expects the last two, NomAlias254 and
// NomAlias255, to be dropped, and one finding for both, placed on the first of them.
TEST(ProfileLint, TablesFullDropRecords)
{
    std::string ini = replaced(kSmallIni, "NomLAD=QUAI\n", "NomLAD=QUAI\nNbAlias=255\n");
    // Each alias has a name of its own, A1 to A255, so that the full table is the only mistake in
    // the file and no finding about a shared name joins it.
    for (int m = 1; m <= 255; ++m)
        ini += "NomAlias" + std::to_string(m) + "=A" + std::to_string(m) + "\n";
    const Findings findings = lintProfile(ini, "b.ini");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, "table-full");
    EXPECT_EQ(findings[0].line, 17 + 253) << "NomAlias254 is the first dropped";
    EXPECT_NE(findings[0].message.find("2 more are dropped"), std::string::npos) << findings[0].message;
}

// Every refusal names its code, section, key, value (or none) and line.
TEST(ProfileLint, RefusalsNameSectionKeyValueAndLine)
{
    struct Case {
        std::string ini;
        uint16_t code;
        const char *section;
        const char *key;
        // The text as the file has it, so "-1" and "300" are kept unconverted. nullopt means that
        // the key, or its whole section, is absent, which differs from a key with an empty value.
        std::optional<std::string> value;
        int line;
    };
    const std::string ini = kSmallIni;
    // Tcanal=256 is refused although 257 only earns a warning in a later test: cut to 8 bits, 257
    // becomes 1 but 256 becomes 0, the value that is also refused when the Tcanal line has no '='.
    // In the last case the same NomLAD on two LADs is an error, whereas an alias equal to another
    // LAD's NomLAD was only a warning in the first table.
    const Case cases[] = {
        {replaced(ini, "NbCanaux=1\n", ""), 0x800D, "CONFIG", "NbCanaux", std::nullopt, 1},
        {replaced(ini, "NbCanaux=1", "NbCanaux=300"), 0x8003, "CONFIG", "NbCanaux", "300", 2},
        {replaced(ini, "NbPAD=1", "NbPAD=0"), 0x8003, "Canal1", "NbPAD", "0", 9},
        {replaced(ini, "NbLAD=1", "NbLAD=256"), 0x8003, "Canal1.PAD1", "NbLAD", "256", 12},
        {ini + "NbAlias=-1\n", 0x8003, "Canal1.PAD1.LAD1", "NbAlias", "-1", 16},
        {replaced(ini, "Protocole=1\n", ""), 0x8004, "Canal1", "Protocole", std::nullopt, 5},
        {replaced(ini, "NomLib=p.dll\n", ""), 0x8006, "Protocole1", "NomLib", std::nullopt, 3},
        {replaced(ini, "[Protocole1]\nNomLib=p.dll\n", ""), 0x8006, "Protocole1", "NomLib", std::nullopt, 6},
        {replaced(ini, "Index=1\n", ""), 0x8007, "Canal1", "Index", std::nullopt, 5},
        {replaced(ini, "Tcanal=1", "Tcanal=256"), 0x8007, "Canal1", "Tcanal", "256", 6},
        {replaced(ini, "\nPAD=1", "\nPAD=300"), 0x800F, "Canal1.PAD1", "PAD", "300", 11},
        {replaced(ini, "[Canal1.PAD1]\nPAD=1\nNbLAD=1\n[Canal1.PAD1.LAD1]\nLAD=1\nNomLAD=QUAI\n", ""), 0x800F, "Canal1.PAD1", "PAD", std::nullopt, 9},
        {replaced(ini, "\nLAD=1\n", "\n"), 0x8010, "Canal1.PAD1.LAD1", "LAD", std::nullopt, 13},
        {replaced(ini, "NomLAD=QUAI", "NomLAD=QUAI_NORD"), 0x8011, "Canal1.PAD1.LAD1", "NomLAD", "QUAI_NORD", 15},
        {ini + "NbAlias=2\nNomAlias1=Q\n", 0x8011, "Canal1.PAD1.LAD1", "NomAlias2", std::nullopt, 16},
        {replaced(ini, "NbLAD=1", "NbLAD=2") + "[Canal1.PAD1.LAD2]\nLAD=2\nNomLAD=QUAI\n", 0x8011, "Canal1.PAD1.LAD2", "NomLAD", "QUAI", 18},
    };
    for (const Case &c : cases) {
        // These cases carry no description, so the whole changed text serves as the label of a
        // failure.
        SCOPED_TRACE(c.ini);
        const Findings findings = lintProfile(c.ini, "b.ini");
        // Takes the first error and lets warnings stand beside it, because taking out a line or a
        // section may well set off other findings. How many findings there are is left to the
        // tests that count them.
        const auto refusal = std::find_if(findings.begin(), findings.end(),
                                          [](const Finding &f) { return f.severity == Severity::error; });
        ASSERT_NE(refusal, findings.end());
        // A refusal without a code compares as 0, which no case expects, so a code that was not
        // set fails here instead of throwing.
        EXPECT_EQ(refusal->code.value_or(0), c.code) << refusal->message;
        EXPECT_EQ(refusal->section, c.section);
        EXPECT_EQ(refusal->key, c.key);
        EXPECT_EQ(refusal->value, c.value);
        EXPECT_EQ(refusal->line, c.line) << refusal->message;
    }
    // Index 15 is the last of the sixteen cases, the one with QUAI on two LADs. A case inserted
    // above it shifts the index, so add new ones after it or change the number here.
    const Findings twoLads = lintProfile(cases[15].ini, "b.ini");
    // The message must give both places: the first LAD with its section and line, and the second
    // as "here", since the finding already stands on that line.
    EXPECT_NE(twoLads.back().message.find("has LAD 1 in [Canal1.PAD1.LAD1] at line 15 and LAD 2 here"),
              std::string::npos)
        << twoLads.back().message;
}

// A refusal names the section or key nothing reads that is close to the one
// missing, on the line of that near miss, says nothing else of it, and ends
// with what to do.
TEST(ProfileLint, RefusalsNameTheirNearMissAndSayWhatToDo)
{
    struct Case {
        const char *what;
        std::string ini;
        uint16_t code;
        const char *section;
        const char *key;
        int line;
        // Each part must occur somewhere in the message; their order is not checked.
        std::vector<std::string> says;
    };
    const std::string ini = kSmallIni;
    // The code depends on what is missing, not on the slip. "Nb LAD=1" leaves NbLAD unset and
    // gives the count error 0x8003, while the misspelt LAD section leaves LAD unread and gives
    // 0x8010. Where nothing comes close, the advice has two ways out: add what is missing, or
    // lower the count, as in "set NbAlias=1" when only NomAlias1 is there.
    const Case cases[] = {
        {"a section misspelt", replaced(ini, "[Canal1.PAD1.LAD1]", "[Canal1.PAD1.LDA1]"), 0x8010, "Canal1.PAD1.LAD1",
         "LAD", 13,
         {"[Canal1.PAD1.LDA1] at line 13: did you mean [Canal1.PAD1.LAD1]?",
          "Rename [Canal1.PAD1.LDA1] to [Canal1.PAD1.LAD1]"}},
        {"a key misspelt", replaced(ini, "Protocole=1", "Protocol=1"), 0x8004, "Canal1", "Protocole", 8,
         {"line 8 has Protocol: did you mean Protocole?", "Rename Protocol to Protocole"}},
        {"a name's key misspelt", replaced(ini, "NomLAD=QUAI", "NomLab=QUAI"), 0x8011, "Canal1.PAD1.LAD1", "NomLAD",
         15, {"line 15 has NomLab: did you mean NomLAD?"}},
        {"a blank inside a key", replaced(ini, "NbLAD=1", "Nb LAD=1"), 0x8003, "Canal1.PAD1", "NbLAD", 12,
         {"line 12 has Nb LAD (a name holds no blanks): did you mean NbLAD?"}},
        {"no near miss: a section to add", replaced(ini, "NbLAD=1", "NbLAD=2"), 0x8010, "Canal1.PAD1.LAD2", "LAD", 12,
         {"there is no section [Canal1.PAD1.LAD2] (NbLAD=2 of [Canal1.PAD1] reaches it), so LAD reads as 256",
          "; set NbLAD=1 in [Canal1.PAD1]"}},
        {"no near miss: a key to add", ini + "NbAlias=2\nNomAlias1=Q\n", 0x8011, "Canal1.PAD1.LAD1", "NomAlias2", 16,
         {"NbAlias=2 at line 16 asks for NomAlias2",
          "; set NbAlias=1"}},
        {"a value to change", replaced(ini, "\nPAD=1", "\nPAD=300"), 0x800F, "Canal1.PAD1", "PAD", 11,
         {"PAD=300: the PAD number must be 0 to 255"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = lintProfile(c.ini, "b.ini");
        // Exactly one finding, because the slip belongs to the refusal: Protocol=1 must not come
        // back as an unknown key, nor [Canal1.PAD1.LDA1] as an unreached section.
        ASSERT_EQ(findings.size(), 1u) << findings.back().message;
        const Finding &refusal = findings[0];
        EXPECT_EQ(refusal.severity, Severity::error);
        EXPECT_EQ(refusal.code.value_or(0), c.code);
        EXPECT_EQ(refusal.section, c.section);
        EXPECT_EQ(refusal.key, c.key);
        EXPECT_EQ(refusal.line, c.line);
        for (const std::string &part : c.says)
            EXPECT_NE(refusal.message.find(part), std::string::npos) << refusal.message;
    }
}

// What the modules receive where the file seems to say otherwise: each named
// on its line, with the fix proved where one exists.
TEST(ProfileLint, MisreadingsAreNamedOnTheirLine)
{
    struct Case {
        const char *what;
        std::string ini;
        const char *kind;
        int line;
        const char *says; // a part of the message
        bool fixed;       // a proved fix is offered
    };
    const std::string ini = kSmallIni;
    const Case cases[] = {
        {"a number cut to 16 bits", replaced(ini, "NbPAD=1", "Tconnexion=70000\nNbPAD=1"), "number-cut", 9,
         "the record holds 0 to 65535, so the modules receive 4464; write Tconnexion=4464", true},
        {"a number cut to 8 bits", replaced(ini, "Tcanal=1", "Tcanal=257"), "number-cut", 6,
         "the modules receive 1", true},
        {"an index that is no number", replaced(ini, "Index=1", "Index=C3"), "index-not-a-number", 7,
         "DonneTableRessources gives its channel index as 0 (LitTableResources as \"C3\")", false},
        {"two resources at one address",
         replaced(ini, "NbLAD=1", "NbLAD=2") + "[Canal1.PAD1.LAD2]\nLAD=1\nNomLAD=NORD\n", "same-place", 18,
         "NORD and QUAI of [Canal1.PAD1.LAD1] (line 15) are both at channel 1, PAD 1, LAD 1", false},
        {"a header without '['", replaced(ini, "[Canal1.PAD1]", "Canal1.PAD1]"), "refused", 10,
         "line 10 would be its header but it lacks its '['; write its '[': [Canal1.PAD1]", true},
        {"a header without ']'", replaced(ini, "[Canal1.PAD1]", "[Canal1.PAD1"), "refused", 10,
         "it lacks its ']'", true},
        {"a comment holding ']' after a header", replaced(ini, "[Canal1.PAD1]", "[Canal1.PAD1] ; [x]"), "refused",
         10, "the section is named [Canal1.PAD1] ; [x]; move the comment to a line of its own", true},
        {"a NUL byte in a header", replaced(ini, "[Canal1.PAD1]", std::string("[Can\0al1.PAD1]", 15)), "refused", 10,
         "it holds a NUL byte, which ends its name: the section is named [Can]; remove the NUL byte", true},
        {"a NUL byte in a value", replaced(ini, "NomLib=p.dll", std::string("NomLib=p\0.dll", 14)), "nul-byte", 4,
         "modules read NomLib=p; remove the NUL byte", true},
        {"a value that goes on", replaced(ini, "NomLib=p.dll", "NomLib=D:\\Lumentarvio\\\nlib\\p.dll"),
         "value-continued", 4, "goes on at line 5 (lib\\p.dll), which is no key", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = lintProfile(c.ini, "b.ini");
        ASSERT_EQ(findings.size(), 1u) << findings[0].message << " / " << findings.back().message;
        EXPECT_EQ(findings[0].kind, c.kind);
        EXPECT_EQ(findings[0].line, c.line) << findings[0].message;
        EXPECT_NE(findings[0].message.find(c.says), std::string::npos) << findings[0].message;
        // Checked in both directions: a case with false fails if a fix is offered as proved. An
        // index that is no number and two resources at one address leave open what was meant, so
        // no single change can be proved right.
        EXPECT_EQ(findings[0].proved, c.fixed) << findings[0].message;
    }
}

// Slips past a refusal are judged against the names the walk would read were
// the file mended (every PAD, LAD and alias number the counts ask for), and a
// section that is read is never offered as another's fix.
TEST(ProfileLint, SlipsPastARefusalAreJudgedAgainstWhatTheMendedFileWouldRead)
{
    const std::string refused = replaced(kSmallIni, "Index=1\n", ""); // refused at [Canal1], Index
    struct Case {
        const char *what;
        std::string ini;
        int line;
        const char *says;
    } cases[] = {
        {"a LAD misspelt", replaced(replaced(refused, "NbLAD=1", "NbLAD=2"), "NomLAD=QUAI\n",
                                    "NomLAD=QUAI\n[Canal1.PAD1.LD2]\nLAD=2\nNomLAD=NORD\n"),
         15, "[Canal1.PAD1.LD2] is read by no module: it is no section of brelo.ini (did you mean "
             "Canal1.PAD1.LAD2?); rename it [Canal1.PAD1.LAD2]"},
        {"a protocol misspelt", replaced(refused, "[Protocole1]", "[Prtocole1]"), 3,
         "(did you mean Protocole1?); rename it [Protocole1]"},
        {"the second alias misspelt", refused + "NbAlias=2\nNomAlias1=Q1\nNomAlas2=Q2\n", 17,
         "no module reads the key NomAlas2 (did you mean NomAlias2?); rename it NomAlias2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = lintProfile(c.ini, "b.ini");
        // Looked up by line because the refusal for the missing Index is among the findings too,
        // so the position in the list says nothing about the slip.
        const auto found = std::find_if(findings.begin(), findings.end(),
                                        [&](const Finding &f) { return f.line == c.line; });
        ASSERT_NE(found, findings.end()) << findings.back().message;
        EXPECT_NE(found->message.find(c.says), std::string::npos) << found->message;
        EXPECT_TRUE(found->proved);
    }

    // [Canal1.PAD2.LAD1] is read once [Canal1.PD2] is mended: the refusal's
    // near miss is the slip LAADD1, and PD2 is a slip of PAD2.
    std::string two = replaced(kSmallIni, "NbPAD=1", "NbPAD=2");
    two = replaced(two, "[Canal1.PAD1.LAD1]", "[Canal1.PAD1.LAADD1]");
    two += "[Canal1.PD2]\nPAD=2\nNbLAD=1\n[Canal1.PAD2.LAD1]\nLAD=1\nNomLAD=SUD\n";
    const Findings findings = lintProfile(two, "b.ini");
    // Three findings: the refusal at the misspelt LAD section, the slip PD2, and the section PD2
    // cuts off. The checks below go by position, so they also fix this order.
    ASSERT_EQ(findings.size(), 3u) << findings.back().message;
    EXPECT_EQ(findings[0].kind, "refused");
    EXPECT_EQ(findings[0].line, 13);
    EXPECT_NE(findings[0].message.find("Rename [Canal1.PAD1.LAADD1] to [Canal1.PAD1.LAD1]"), std::string::npos)
        << findings[0].message;
    EXPECT_NE(findings[1].message.find("rename it [Canal1.PAD2]"), std::string::npos) << findings[1].message;
    // The whole message is compared here, not a part, so that no advice can follow it unnoticed.
    EXPECT_EQ(findings[2].message, "[Canal1.PAD2.LAD1] is read by no module: [Canal1.PAD2], which NbPAD of [Canal1] "
                                   "reaches, is not in the file")
        << "never \"remove it\": it is read once [Canal1.PD2] is mended";

    // A protocol section renamed: the rename alone, not a protocol number that has none.
    const Findings renamed = lintProfile(replaced(kSmallIni, "[Protocole1]", "[Protocole2]"), "b.ini");
    ASSERT_EQ(renamed.size(), 1u) << renamed.back().message;
    EXPECT_NE(renamed[0].message.find("Rename [Protocole2] to [Protocole1]"), std::string::npos) << renamed[0].message;
    // "or set" would bring in the other way out, changing the number in Protocole=1. With a single
    // protocol section in the file, that is what the message must leave out.
    EXPECT_EQ(renamed[0].message.find("or set"), std::string::npos) << renamed[0].message;
}

// The loader stops at its refusal; the lint reads on as if it were mended,
// so the mistakes after it are reported too.
TEST(ProfileLint, AfterARefusalEveryOtherMistakeIsReported)
{
    std::string ini = replaced(kSmallIni, "Protocole=1\n", "");                  // refused at [Canal1], line 6
    ini = replaced(ini, "NbCanaux=1\n", "NbCanaux=1\nNbRetyNP=3\n");            // line 3
    ini = replaced(ini, "NomLAD=QUAI", "NomLAD=QUAI ; quai nord") + "[Canal2]\n"; // lines 15, 16
    std::vector<std::pair<std::string, int>> found;
    for (const Finding &finding : lintProfile(ini, "b.ini"))
        found.emplace_back(finding.kind, finding.line);
    // Comparing the full list checks three things at once: nothing is missing, nothing is added,
    // and the findings come in the order of their lines, with the refusal among the warnings
    // instead of first.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{
                         {"unknown-key", 3}, {"refused", 6}, {"comment-in-value", 15}, {"unreached", 16}}))
        << "[Protocole1] is not said to be named by no channel: the missing Protocole may be the one";
}

// The findings of lines that hide what they do: each on its line and key.
TEST(ProfileLint, QuotesAndLinesWithoutEqualsSayWhatModulesRead)
{
    struct Case {
        const char *what;
        std::string ini;
        const char *kind;
        Severity severity;
        int line;
        const char *key;
        const char *message; // a part of it
    };
    const std::string ini = kSmallIni;
    const Case cases[] = {
        {"an unmatched quote", replaced(ini, "NomLib=p.dll", "NomLib=\"p.dll"), "unmatched-quote", Severity::warning,
         4, "NomLib", "modules receive the quote as part of the value"},
        {"a quote closing nothing", replaced(ini, "NomLib=p.dll", "NomLib=p.dll'"), "unmatched-quote",
         Severity::warning, 4, "NomLib", "a quote without its pair"},
        {"a key without '=' read for its default", ini + "NbAlias\n", "no-equals", Severity::warning, 16, "NbAlias",
         "it is the first NbAlias of [Canal1.PAD1.LAD1], which wins, so modules read NbAlias as its default, 0"},
        {"a key without '=' above the key", replaced(ini, "Tcanal=1", "Tcanal\nTcanal=1"), "refused", Severity::error,
         6, "Tcanal", "the line \"Tcanal\" has no '=', so Tcanal reads as 0"},
        {"... and the key it hides", replaced(ini, "Tcanal=1", "Tcanal\nTcanal=1"), "repeated-key", Severity::warning,
         7, "Tcanal", "the first, the line \"Tcanal\" without '=' at line 6, wins"},
        {"a key without '=' no module reads", ini + "Remarque\n", "no-equals", Severity::warning, 16, "Remarque",
         "it sets nothing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = lintProfile(c.ini, "b.ini");
        // Found by kind, since one text can give several findings; each case checks its own and
        // leaves the others alone.
        const auto found = std::find_if(findings.begin(), findings.end(),
                                        [&](const Finding &f) { return f.kind == c.kind; });
        ASSERT_NE(found, findings.end()) << (findings.empty() ? "" : findings[0].message);
        EXPECT_EQ(found->severity, c.severity);
        EXPECT_EQ(found->line, c.line);
        EXPECT_EQ(found->key, c.key);
        EXPECT_NE(found->message.find(c.message), std::string::npos) << found->message;
    }

    // A '[' line never closed is named with the section it would head.
    const Findings unclosed = lintProfile(ini + "[Canal1.PAD2\n", "b.ini");
    ASSERT_EQ(unclosed.size(), 1u);
    EXPECT_EQ(unclosed[0].line, 16);
    EXPECT_EQ(unclosed[0].kind, "broken-header");
    EXPECT_EQ(unclosed[0].section, "Canal1.PAD2");
}

// The protocol dropped from a full table is named where it is named: the
// channel's Protocole, its section and its line.
TEST(ProfileLint, AFullProtocolTableNamesTheChannelThatNamesTheProtocol)
{
    std::string ini = "[CONFIG]\nNbCanaux=10\n";
    // Ten channels, each with its own protocol, index, LAD number and resource name, so that
    // nothing clashes and only the protocol table overflows. Index=10 has two characters, as many
    // as were still received whole from Index=123 above.
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        ini += "[Protocole" + n + "]\nNomLib=p" + n + ".dll\n[Canal" + n + "]\nTcanal=1\nIndex=" + n +
               "\nProtocole=" + n + "\nNbPAD=1\n[Canal" + n + ".PAD1]\nPAD=1\nNbLAD=1\n[Canal" + n +
               ".PAD1.LAD1]\nLAD=" + n + "\nNomLAD=R" + n + "\n";
    }
    const Findings findings = lintProfile(ini, "b.ini");
    ASSERT_EQ(findings.size(), 1u) << findings[0].message;
    EXPECT_EQ(findings[0].kind, "table-full");
    EXPECT_EQ(findings[0].section, "Canal10");
    EXPECT_EQ(findings[0].key, "Protocole");
    // Each round adds 13 lines after the two of [CONFIG], and Protocole is the sixth of them: 2 +
    // 9 * 13 + 6 = 125. A line added to the block changes both 13 and 6.
    EXPECT_EQ(findings[0].line, 2 + 9 * 13 + 6) << "Protocole=10 of [Canal10]";
    EXPECT_NE(findings[0].message.find("from protocol 10 of [Canal10] on"), std::string::npos) << findings[0].message;
}

} // namespace

namespace {

// `text` (well-formed UTF-8) as a UTF-16LE file with its mark.
std::string utf16File(const std::string &text)
{
    // The text is converted, so it must be valid UTF-8 to begin with; the case with cut UTF-8
    // below is therefore a marked UTF-8 file and does not pass through here.
    return tuxantest::withByteOrderMark(text, tuxantest::SavedAs::utf16le);
}

// Expects lines that end in a bare '\n': a "\r\n" already in the text would come out as "\r\r\n".
std::string withCrLf(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Each character of a Unicode file that the modules do not receive as
// written is a warning on its line, saying what was written and what comes
// in its place; characters of the code page say nothing.
TEST(ProfileLint, CharactersTheModulesDoNotReceiveAsWritten)
{
    const std::string ini = kSmallIni;
    struct Case {
        const char *what;
        std::string file;
        int line;
        const char *key;
        const char *message;
    } cases[] = {
        {"best-fit neighbour", "\xEF\xBB\xBF" + replaced(ini, "NomLib=p.dll", "NomLib=brl\xE2\x80\x91x25.dll"), 4,
         "NomLib",
         "[Protocole1] NomLib=brl-x25.dll holds U+2011, which Windows-1252 cannot show, and the modules receive \"-\" "
         "in its place"},
        {"no neighbour, UTF-16", utf16File(replaced(ini, "NomLAD=QUAI", "NomLAD=QU\xD0\x96")), 15, "NomLAD",
         "[Canal1.PAD1.LAD1] NomLAD=QU? holds U+0416, which Windows-1252 cannot show, and the modules receive \"?\" "
         "in its place"},
        {"past the plane", "\xEF\xBB\xBF" + replaced(ini, "NomLAD=QUAI", "NomLAD=QUAI\xF0\x9F\x98\x80"), 15, "NomLAD",
         "holds U+1F600, which Windows-1252 cannot show, and the modules receive \"??\" in its place"},
        {"cut UTF-8", "\xEF\xBB\xBF" + replaced(ini, "NomLAD=QUAI", "NomLAD=QU\xE2\x82I"), 15, "NomLAD",
         "[Canal1.PAD1.LAD1] NomLAD=QU?I holds the bytes E2 82, which are no UTF-8 character, and the modules "
         "receive \"?\" in its place"},
        {"CR LF lines, UTF-16", utf16File(replaced(withCrLf(ini), "\nPAD=1", "\nPAD=1 \xC4\x93")), 11, "PAD",
         "holds U+0113"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = lintProfile(c.file, "b.ini");
        const auto found = std::find_if(findings.begin(), findings.end(),
                                        [](const Finding &f) { return f.kind == "not-windows-1252"; });
        ASSERT_NE(found, findings.end());
        EXPECT_EQ(found->line, c.line);
        EXPECT_EQ(found->key, c.key);
        EXPECT_EQ(found->severity, Severity::warning);
        EXPECT_NE(found->message.find(c.message), std::string::npos) << found->message;
        // One character gives one warning, even where two question marks take its place. Findings
        // of other kinds are let through, as the changed value may have faults of its own.
        EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                                [](const Finding &f) { return f.kind == "not-windows-1252"; }),
                  1);
    }
    // A name that holds one answers no look-up: its warning says so, and no
    // "repeated" warning follows from its sections that seem to share a name.
    const Findings named = lintProfile("\xEF\xBB\xBF" + ini + "[Z\xE2\x80\x91]\nk=1\n[Z\xE2\x80\x91]\nk=2\n", "b.ini");
    // Exactly two, one for each header: the sections are not reported as unreached either,
    // although no module reads them.
    ASSERT_EQ(named.size(), 2u);
    for (const Finding &finding : named) {
        EXPECT_EQ(finding.kind, "not-windows-1252");
        EXPECT_EQ(finding.section, "Z-");
        EXPECT_NE(finding.message.find("[Z-] holds U+2011"), std::string::npos) << finding.message;
        EXPECT_NE(finding.message.find(": no module can read a name that holds it"), std::string::npos);
    }
    // The letter U+00E9 and the euro sign U+20AC both exist in Windows-1252, so the modules
    // receive them as written. The value is tried in both encodings, since each is decoded in its
    // own way and must end in the same silence.
    const std::string exact = replaced(ini, "NomLib=p.dll", "NomLib=\xC3\xA9t\xC3\xA9\xE2\x82\xAC.dll");
    for (const std::string &file : {"\xEF\xBB\xBF" + exact, utf16File(exact)})
        EXPECT_TRUE(lintProfile(file, "b.ini").empty());
}

} // namespace
