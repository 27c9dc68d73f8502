// Faults around the library's files and environment, each in fresh host
// processes: the calls keep answering as they should, nothing crashes, the
// trace goes where it can, and the files the library reads are never changed.
#include <algorithm>
#include <chrono>
#include <thread>

#include "robust.h"
#include "tests/common/hostile.h"

namespace {

using namespace robust;
namespace hostile = tuxantest::hostile;

class FaultsTest : public Tree {
protected:
    ProcessOutcome host(const std::vector<std::string> &calls)
    {
        std::vector<std::string> arguments{TUXAN_LIBRARY};
        arguments.insert(arguments.end(), calls.begin(), calls.end());
        return run(request(TUXAN_HOST, arguments));
    }

    ProcessOutcome script(const std::vector<std::string> &steps)
    {
        std::vector<std::string> arguments{TUXAN_LIBRARY};
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        return run(request(TUXAN_HOST, arguments));
    }

    // The bodies of the whole lines in `bytes`; a torn line fails the test.
    static std::vector<std::string> bodies(const std::string &bytes)
    {
        std::vector<TraceLine> lines;
        std::vector<std::string> torn;
        splitTrace(bytes, lines, torn);
        EXPECT_TRUE(torn.empty()) << torn.front();
        std::vector<std::string> texts;
        for (const TraceLine &line : lines)
            texts.push_back(line.body.substr(std::min(line.body.find_first_not_of('\t'), line.body.size())));
        return texts;
    }

    // A host's standard error with CR LF line ends, as a trace file has them
    // (a stream of plain line ends on one system, of CR LF on the other).
    static std::string errorLines(const ProcessOutcome &outcome)
    {
        std::string errors = withLineFeeds(outcome.standardError);
        for (size_t at = errors.find('\n'); at != std::string::npos; at = errors.find('\n', at + 2))
            errors.replace(at, 1, "\r\n");
        return errors;
    }

    static size_t count(const std::vector<std::string> &texts, const std::string &text)
    {
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }
};

const std::vector<std::string> kCalls{"LitNombreResources", "DonneTableRessources=4", "LitConfigSection",
                                      "LitCheminExe", "LitTableProtocoles=262"};

TEST_F(FaultsTest, UnwritableTraceDirectorySendsLinesToStandardError)
{
    putIni();
    const std::string untraced = host(kCalls).standardOutput;
    // The trace file's directory is a plain file: no system can create the log there.
    writeFile(traceDirectory / "blocked", "not a directory");
    putConfig(log4crc("", "debug", "stream", (traceDirectory / "blocked" / "tuxan.log").string()));
    ProcessOutcome outcome = host(kCalls);
    EXPECT_EQ(outcome.standardOutput, untraced);
    EXPECT_EQ(readFile(traceDirectory / "blocked"), "not a directory");
    // Standard error holds the trace lines, whole.
    std::vector<std::string> lines = bodies(errorLines(outcome));
    EXPECT_EQ(count(lines, "[LitConfigSection] => IN"), 1u);
    EXPECT_EQ(count(lines, "[LitTableProtocoles code retour : 0x0] <= OUT"), 1u);
}

// The write lock of the trace file (where appends race) held by another
// process, then let go: the lines written meanwhile go whole to standard
// error, and the next line after it is let go goes to the file, without
// waiting for the back-off of the failed wait to pass.
TEST_F(FaultsTest, WriteLockLetGoHasTheNextLineInTheFile)
{
    if (const char *why = hostile::noWriteLockFallback())
        GTEST_SKIP() << why;
    putIni();
    putConfig(log4crc());
    writeFile(tracePath, "");
    hostile::HeldLock lock(tracePath, hostile::FileLock::write);
    ASSERT_TRUE(lock.held());
    const std::string done = (root / "done").string(), letGo = (root / "let-go").string();
    std::thread holder([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!fs::exists(done) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock.release();
        writeFile(letGo, "");
    });
    ProcessOutcome outcome = script({"LitConfigSection", "mkdir=" + done, "await=" + letGo, "LitNombreResources"});
    holder.join();
    EXPECT_EQ(outcome.standardOutput, "LitConfigSection code=0x0000 channels=1 retries=5 delay=10\nmkdir=" + done +
                                          " ok\nawait=" + letGo + " ok\nLitNombreResources code=0x0000 count=2\n");
    const std::vector<std::string> held = bodies(outcome.standardError), after = bodies(readFile(tracePath));
    for (const char *mark : {"[LitConfigSection] => IN", "[LitConfigSection code retour : 0x0] <= OUT"}) {
        EXPECT_EQ(count(held, mark), 1u) << mark;
        EXPECT_EQ(count(after, mark), 0u) << mark;
    }
    for (const char *mark : {"[LitNombreResources] => IN", "[LitNombreResources code retour : 0x0] <= OUT"}) {
        EXPECT_EQ(count(held, mark), 0u) << mark;
        EXPECT_EQ(count(after, mark), 1u) << mark;
    }
}

// A squatter on the write lock that lets go of it now and then, in several
// rhythms (a reader's record lock on Linux, another process's byte-range
// lock under Wine): it costs the calls at most the lock budget of waiting
// (200 ms in 5 s) and a quick try per line, never a wait per line, and every
// line is kept whole: in the file, or on standard error where a line whose
// lock cannot be had goes there (Wine).
TEST_F(FaultsTest, WriteLockSquatterOfAnyRhythmCostsAtMostTheBudget)
{
    putIni();
    putConfig(log4crc());
    std::vector<std::string> steps(10, "LitNombreResources");
    steps.push_back("spent");
    auto spentOf = [](const ProcessOutcome &outcome) {
        const size_t at = outcome.standardOutput.rfind("spent ");
        return at == std::string::npos ? -1 : std::stoll(outcome.standardOutput.substr(at + 6));
    };
    writeFile(tracePath, "");
    const ProcessOutcome alone = script(steps);
    const std::vector<std::string> lines = bodies(readFile(tracePath));
    const long long free = spentOf(alone);
    ASSERT_GE(free, 0);
    ASSERT_GT(lines.size(), 100u);
    struct Rhythm {
        int hold, gap;
    };
    for (const Rhythm rhythm : {Rhythm{99, 1}, Rhythm{199, 1}, Rhythm{150, 5}, Rhythm{20, 1}, Rhythm{3, 1}}) {
        SCOPED_TRACE(std::to_string(rhythm.hold) + " ms held, " + std::to_string(rhythm.gap) + " ms let go");
        writeFile(tracePath, "");
        hostile::HeldLock squatter(tracePath, hostile::FileLock::write, rhythm.hold, rhythm.gap);
        ASSERT_TRUE(squatter.held());
        const ProcessOutcome outcome = script(steps);
        squatter.release();
        const long long spent = spentOf(outcome);
        printf("[ squatter %d/%d ms ] the calls took %lld ms, %lld ms alone\n", rhythm.hold, rhythm.gap, spent,
               free);
        EXPECT_LT(spent, 2 * free + 600) << "the squatter cost more than the budget";
        std::vector<std::string> kept = bodies(readFile(tracePath));
        const std::vector<std::string> diverted = bodies(errorLines(outcome));
        if (hostile::noWriteLockFallback()) {
            EXPECT_TRUE(diverted.empty());
        }
        kept.insert(kept.end(), diverted.begin(), diverted.end());
        EXPECT_EQ(kept.size(), lines.size()) << "lines lost";
    }
}

TEST_F(FaultsTest, LogFileDeletedOrReplacedByDirectoryBetweenCalls)
{
    putIni();
    // Rotation on, so that a directory in the file's place is also measured.
    putConfig(log4crc("    <nbmaxfile>3</nbmaxfile>\n    <filesize>100000</filesize>\n"));
    const std::string log = tracePath.string(), saved = (root / "saved.log").string();
    const std::vector<std::string> steps{"LitNombreResources",        "remove=" + log, "LitNombreResources",
                                         "copy=" + log + "|" + saved, "remove=" + log, "mkdir=" + log,
                                         "LitNombreResources",        "remove=" + log, "LitNombreResources"};
    std::string expected;
    for (const std::string &step : steps)
        expected += step + (step == "LitNombreResources" ? " code=0x0000 count=2\n" : " ok\n");
    ProcessOutcome outcome = script(steps);
    EXPECT_EQ(outcome.standardOutput, expected);
    // Deleted: the next call made a new file. A directory in its place was
    // neither rotated away nor written into: that call's lines went to
    // standard error. Gone again: the last call made a new file.
    std::vector<std::string> second = bodies(readFile(saved));
    EXPECT_EQ(count(second, "[LitNombreResources] => IN"), 1u);
    EXPECT_FALSE(fs::exists(traceDirectory / "tuxan1.bak"));
    std::vector<std::string> last = bodies(readFile(tracePath));
    EXPECT_EQ(count(last, "[LitNombreResources] => IN"), 1u);
    EXPECT_EQ(last, second);
    EXPECT_NE(outcome.standardError.find("[LitNombreResources] => IN"), std::string::npos);
}

TEST_F(FaultsTest, BreloIniChangedBetweenCallsIsSeenByTheNextCall)
{
    // Two files of the same size that differ in one digit, swapped in place
    // between calls faster than a time stamp may tick.
    std::string seven = kIni;
    seven.insert(seven.find("[Canal1]"), "NbRetryNP=7\r\n");
    std::string eight = seven;
    eight.replace(eight.find("NbRetryNP=7"), 11, "NbRetryNP=8");
    std::string longer = seven;
    longer.replace(longer.find("NbRetryNP=7"), 11, "NbRetryNP=1234");
    writeFile(root / "seven.ini", seven);
    writeFile(root / "eight.ini", eight);
    writeFile(root / "longer.ini", longer);
    putIni(seven);
    const std::string ini = iniFile.string();
    std::vector<std::string> steps{"LitConfigSection"};
    std::string expected = "LitConfigSection code=0x0000 channels=1 retries=7 delay=10\n";
    const char *const order[] = {"eight", "seven", "eight", "longer", "seven", "eight", "seven", "eight"};
    for (const char *name : order) {
        std::string step = "copy=" + (root / (std::string(name) + ".ini")).string() + "|" + ini;
        steps.push_back(step);
        steps.push_back("LitConfigSection");
        std::string retries = name == std::string("seven") ? "7" : name == std::string("eight") ? "8" : "1234";
        expected += step + " ok\nLitConfigSection code=0x0000 channels=1 retries=" + retries + " delay=10\n";
    }
    EXPECT_EQ(script(steps).standardOutput, expected);
}

TEST_F(FaultsTest, EnvironmentValuesOfThousandsOfCharacters)
{
    const std::string huge = "C:\\" + std::string(5000, 'x');
    // Every variable the library reads, too long for any path it builds: no
    // configuration file can be found, and nothing overflows.
    ProcessRequest made = request(TUXAN_HOST, {TUXAN_LIBRARY, "LitNombreResources", "LitCheminExe"});
    made.setVariables = {
        {"ALLUSERSPROFILE", huge}, {"USERPROFILE", huge}, {"HOMEDRIVE", huge}, {"HOMEPATH", huge}, {"WINDIR", huge}};
    ProcessOutcome outcome = run(made);
    EXPECT_EQ(outcome.standardOutput,
              "LitNombreResources code=0x8001 count=42405\nLitCheminExe code=0x8001 directory=- written=0\n");

    // The files found, but the per-user directory and the appender name
    // refer to long values: those references stay as written.
    putIni();
    putConfig(log4crc("", "debug", "stream", (traceDirectory / "%TUXAN_LONG%.log").string()));
    made = request(TUXAN_HOST, {TUXAN_LIBRARY, "LitNombreResources"});
    made.setVariables.emplace_back("TUXAN_LONG", huge);
    made.setVariables.emplace_back("HOMEPATH", huge);
    for (auto &variable : made.setVariables)
        if (variable.first == "USERPROFILE")
            variable.second = huge;
    outcome = run(made);
    EXPECT_EQ(outcome.standardOutput, "LitNombreResources code=0x0000 count=2\n");
    std::vector<std::string> lines = bodies(readFile(traceDirectory / "%TUXAN_LONG%.log"));
    EXPECT_EQ(count(lines, "[LitNombreResources code retour : 0x0] <= OUT"), 1u);
}

TEST_F(FaultsTest, BreloIniOf50Megabytes)
{
    // A valid file whose DirEXE value is a single line of 25 MB, followed by
    // a section of 25 MB of keys that nobody reads.
    std::string ini = kIni;
    size_t value = ini.find("C:\\Brelo");
    ini.insert(value + 8, std::string(25u << 20, 'x'));
    std::string filler = "[Remplissage]\r\n";
    const std::string entry = "Cle=valeur de remplissage sans importance\r\n";
    while (filler.size() < (25u << 20))
        filler += entry;
    putIni(ini + filler);
    ProcessOutcome outcome = host({"LitNombreResources", "LitCheminExe", "LitConfigSection"});
    EXPECT_EQ(outcome.standardOutput, "LitNombreResources code=0x0000 count=2\n"
                                      "LitCheminExe code=0x0000 directory=\"C:\\x5cBrelo" +
                                          std::string(246, 'x') +
                                          "\" written=255\n"
                                          "LitConfigSection code=0x0000 channels=1 retries=5 delay=10\n");
}

TEST_F(FaultsTest, Log4crcNested100000DeepLeavesTracingOff)
{
    putIni();
    const std::string untraced = host(kCalls).standardOutput;
    std::string nested = "<log4c version=\"1.2.1\">";
    for (int i = 0; i < 100000; ++i)
        nested += "<category>";
    for (int i = 0; i < 100000; ++i)
        nested += "</category>";
    putConfig(nested + "</log4c>\n");
    EXPECT_EQ(host(kCalls).standardOutput, untraced);
    EXPECT_FALSE(fs::exists(tracePath));
}

// A log4crc.xml past the reader's 16 MiB leaves tracing off, and a host's
// standard error hears of it only when SD_ERROR asks (it once did at every
// start-up, whatever the environment).
TEST_F(FaultsTest, Log4crcPastSixteenMebibytesIsToldOnlyWhenSdErrorAsks)
{
    putIni();
    const std::string untraced = host(kCalls).standardOutput;
    putConfig(log4crc() + std::string((16u << 20) + 1, ' '));
    ProcessOutcome quiet = host(kCalls);
    EXPECT_EQ(quiet.standardOutput, untraced);
    EXPECT_EQ(quiet.standardError, "");
    EXPECT_FALSE(fs::exists(tracePath));

    ProcessRequest asked = request(TUXAN_HOST, {TUXAN_LIBRARY, "LitNombreResources"});
    asked.removedVariables = {"SD_DEBUG"};
    asked.setVariables.emplace_back("SD_ERROR", "1");
    EXPECT_NE(run(asked).standardError.find("fatal error - document larger than 16 MiB"), std::string::npos);
}

// A log4crc.xml planted by another user where the trace configuration is
// looked for (a folder anyone may write, none installed), whose appender
// names a file of the victim's (its login script): never read, for a host of
// root and for one of a second account. Tracing stays off, the file keeps its
// bytes, and with SD_ERROR the refusal is said once for all the calls. One
// that everyone may write is refused alike; the victim's own is read.
class PlantedConfiguration : public FaultsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (const char *why = hostile::noOtherUsers())
            GTEST_SKIP() << why;
        if (const char *why = GetParam() ? hostile::noSecondAccount() : nullptr)
            GTEST_SKIP() << why;
        // The tree open to the second account; the trace folder to anyone.
        fs::create_directories(iniFile.parent_path());
        for (const fs::path &directory : {root, allUsers, allUsers / "lumentarvio", allUsers / "lumentarvio" / "brelo",
                                          allUsers / "Application Data", traceDirectory.parent_path()})
            fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(traceDirectory, fs::perms::all | fs::perms::sticky_bit);
        writeFile(victimFile, "original\n");
        if (GetParam()) {
            ASSERT_TRUE(hostile::giveToOtherUser(user, true));
            ASSERT_TRUE(hostile::giveToOtherUser(victimFile, true));
        }
    }

    ProcessOutcome victim(const std::vector<std::string> &calls, bool sdError = false)
    {
        std::vector<std::string> arguments{TUXAN_LIBRARY};
        arguments.insert(arguments.end(), calls.begin(), calls.end());
        ProcessRequest made = request(TUXAN_HOST, arguments);
        if (sdError) {
            made.removedVariables = {"SD_DEBUG"};
            made.setVariables.emplace_back("SD_ERROR", "1");
        }
        return run(GetParam() ? hostile::asSecondAccount(made) : made);
    }

    static size_t occurrences(const std::string &text, const std::string &part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    const fs::path victimFile = user / "profile.txt";
};

TEST_P(PlantedConfiguration, IsNeverRead)
{
    putIni();
    const std::string untraced = victim(kCalls).standardOutput;
    const fs::path config = traceDirectory / "log4crc.xml";
    putConfig(log4crc("", "debug", "stream", victimFile.string()));
    ASSERT_TRUE(hostile::giveToOtherUser(config));

    ProcessOutcome quiet = victim(kCalls);
    EXPECT_EQ(quiet.standardOutput, untraced);
    EXPECT_EQ(quiet.standardError, "");
    EXPECT_EQ(readFile(victimFile), "original\n");
    const std::string errors = victim(kCalls, true).standardError;
    EXPECT_EQ(occurrences(errors, "not used: it is owned by "), 1u) << errors;
    EXPECT_EQ(occurrences(errors, ", neither an administrator nor this process's user"), 1u) << errors;
    EXPECT_EQ(readFile(victimFile), "original\n");

    // The victim's own (or root's), but writable by everyone.
    fs::remove(config);
    putConfig(log4crc("", "debug", "stream", victimFile.string()));
    if (GetParam()) {
        ASSERT_TRUE(hostile::giveToOtherUser(config, true));
    }
    ASSERT_TRUE(hostile::letEveryoneWrite(config));
    EXPECT_EQ(occurrences(victim(kCalls, true).standardError, "not used: everyone may write it"), 1u);
    EXPECT_EQ(readFile(victimFile), "original\n");

    // Installed properly, it is read.
    fs::remove(config);
    putConfig(log4crc("", "debug", "stream", victimFile.string()));
    if (GetParam()) {
        ASSERT_TRUE(hostile::giveToOtherUser(config, true));
    }
    EXPECT_EQ(victim(kCalls).standardOutput, untraced);
    EXPECT_NE(readFile(victimFile).find("[LitConfigSection] => IN"), std::string::npos);
}

// A brelo.ini planted by another user at the machine-wide location is as one
// that is not there: the per-user fallback is read.
TEST_P(PlantedConfiguration, BreloIniOfAnotherUserLeavesTheFallback)
{
    putIni(std::string(kIni).replace(kIni.find("C:\\Brelo"), 8, "C:\\Planted"));
    ASSERT_TRUE(hostile::giveToOtherUser(iniFile));
    const fs::path home = root / "home";
    writeFile(home / "Windows" / "brelo.ini", kIni);
    if (GetParam()) {
        ASSERT_TRUE(hostile::giveToOtherUser(home / "Windows" / "brelo.ini", true));
    }
    fs::permissions(home, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(home / "Windows", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> arguments{TUXAN_LIBRARY, "LitCheminExe"};
    ProcessRequest made = request(TUXAN_HOST, arguments);
    std::string homePath = home.string();
    if (homePath.size() >= 2 && homePath[1] == ':') {
        made.setVariables.emplace_back("HOMEDRIVE", homePath.substr(0, 2));
        homePath = homePath.substr(2);
    } else {
        made.setVariables.emplace_back("HOMEDRIVE", "");
    }
    made.setVariables.emplace_back("HOMEPATH", homePath);
    made.setVariables.emplace_back("WINDIR", "C:\\Windows");
    const std::string answer = run(GetParam() ? hostile::asSecondAccount(made) : made).standardOutput;
    EXPECT_EQ(answer, "LitCheminExe code=0x0000 directory=\"C:\\x5cBrelo\" written=9\n");
}

INSTANTIATE_TEST_SUITE_P(Victims, PlantedConfiguration, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "SecondAccount" : "Root");
                         });

TEST_F(FaultsTest, ReadFilesKeepTheirBytesAndTimes)
{
    putIni();
    putConfig(log4crc("    <nbmaxfile>2</nbmaxfile>\n    <filesize>2000</filesize>\n"));
    const fs::path config = traceDirectory / "log4crc.xml";
    // Times well in the past, so that any rewrite would show.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(30);
    fs::last_write_time(iniFile, past);
    fs::last_write_time(config, past);
    const std::string iniBytes = readFile(iniFile), configBytes = readFile(config);
    const auto iniTime = fs::last_write_time(iniFile), configTime = fs::last_write_time(config);

    std::vector<std::string> calls;
    for (int i = 0; i < 20; ++i)
        calls.insert(calls.end(), kCalls.begin(), kCalls.end());
    calls.push_back("Bri_LireVersion");
    host(calls);
    host(calls);
    EXPECT_TRUE(fs::exists(traceDirectory / "tuxan2.bak")) << "the trace did not rotate";
    EXPECT_EQ(readFile(iniFile), iniBytes);
    EXPECT_EQ(readFile(config), configBytes);
    EXPECT_TRUE(fs::last_write_time(iniFile) == iniTime);
    EXPECT_TRUE(fs::last_write_time(config) == configTime);
}

TEST_F(FaultsTest, ValuesHoldingConversionsAreWrittenAsTheyStand)
{
    std::string ini = kIni;
    ini.replace(ini.find("C:\\Brelo"), 8, "C:\\%s\\%n\\%999999d");
    ini.replace(ini.find("brlx25.dll"), 10, "%n%s%999999d.dll");
    ini.replace(ini.find("AUTOM01"), 7, "%s%n%p");
    ini.replace(ini.find("PRESSE1"), 7, "%999999d");
    putIni(ini);
    putConfig(log4crc());
    ProcessOutcome outcome = script({"LitCheminExe", "LitNombreResources"});
    EXPECT_EQ(outcome.standardOutput,
              "LitCheminExe code=0x0000 directory=\"C:\\x5c%s\\x5c%n\\x5c%999999d\" written=18\n"
              "LitNombreResources code=0x0000 count=2\n");
    std::vector<std::string> lines = bodies(readFile(tracePath));
    EXPECT_EQ(count(lines, "Chemin exe = C:\\%s\\%n\\%999999d"), 1u);
    EXPECT_EQ(count(lines, "Nom de la lib protocol = %n%s%999999d.dll"), 2u);
    EXPECT_EQ(count(lines, "Nom de ressource = %s%n%p"), 2u);
    EXPECT_EQ(count(lines, "Nom d alias = %999999d"), 2u);
}

TEST_F(FaultsTest, UnloadingReleasesTheCopiesOfALargeBreloIni)
{
    // A brelo.ini of 4 MB read by a host that then unloads the library:
    // whatever the library kept of it must go with it. Only a leak-checking
    // build reports what remains, and this test looks at the size: never a
    // copy of the file (the exit status would not tell what leaked).
    std::string ini = kIni;
    ini.insert(ini.find("C:\\Brelo") + 8, std::string(4u << 20, 'x'));
    putIni(ini);
    ProcessRequest made = request(TUXAN_HOST, {TUXAN_LIBRARY, "LitConfigSection", "LitNombreResources", "unload"});
    made.setVariables.emplace_back("LSAN_OPTIONS", "exitcode=0");
    ProcessOutcome outcome = run(made);
    EXPECT_EQ(outcome.standardOutput, "LitConfigSection code=0x0000 channels=1 retries=5 delay=10\n"
                                      "LitNombreResources code=0x0000 count=2\nunload ok\n");
    const std::string summary = "SUMMARY: AddressSanitizer: ";
    size_t at = outcome.standardError.find(summary);
    if (at != std::string::npos) {
        EXPECT_LT(std::stoull(outcome.standardError.substr(at + summary.size())), 4096u) << outcome.standardError;
    }
}

TEST_F(FaultsTest, EveryExportOnASixtyFourKilobyteStackLeavesTheMemoryBelowAlone)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer needs far more than a small stack for each thread";
#endif
    putIni();
    // Every export twice, at the largest sizes a caller may declare, then the unload.
    std::vector<std::string> arguments{"--stack=65536", TUXAN_LIBRARY};
    for (int round = 0; round < 2; ++round)
        for (const char *call : {"LitNombreResources", "LitTableResources=26010", "LitCheminExe", "LitNombreProtocoles",
                                 "LitTableProtocoles=2620", "Bri_LireVersion", "DonneNombreRessources",
                                 "DonneTableRessources=255", "LitConfigSection"})
            arguments.push_back(call);
    arguments.push_back("unload");
    // The answers' codes, then what the run left below the stack.
    auto codes = [](const std::string &output) {
        std::string kept;
        for (size_t at = 0, end; at < output.size(); at = end + 1) {
            end = output.find('\n', at);
            std::string line = output.substr(at, end - at);
            if (line.rfind("  ", 0) == 0)
                continue; // a record dump
            size_t code = line.find(" code=");
            kept += (code == std::string::npos ? line : line.substr(0, code + 12)) + "\n";
        }
        return kept;
    };
    std::string expected;
    for (int round = 0; round < 2; ++round)
        for (const char *name :
             {"LitNombreResources", "LitTableResources", "LitCheminExe", "LitNombreProtocoles", "LitTableProtocoles",
              "Bri_LireVersion", "DonneNombreRessources", "DonneTableRessources", "LitConfigSection"})
            expected += std::string(name) + " code=0x0000\n";
    expected += "unload ok\nbelow intact\n";
    // Traced at DEBUG with a long indentation unit, with and without fixed buffers.
    for (const char *options : {"", "    <bufsize>16384</bufsize>\n"}) {
        SCOPED_TRACE(options);
        fs::remove(tracePath);
        putConfig(log4crc(options));
        EXPECT_EQ(codes(run(request(TUXAN_HOST, arguments)).standardOutput), expected);
        EXPECT_EQ(count(bodies(readFile(tracePath)), "[LitConfigSection code retour : 0x0] <= OUT"), 2u);
    }
}

// Whether `link` could be made to `target` as a symbolic (else hard) link.
bool planted(const fs::path &target, const fs::path &link, bool symbolic)
{
    std::error_code error;
    if (symbolic)
        fs::create_symlink(target, link, error);
    else
        fs::create_hard_link(target, link, error);
    return !error;
}

class LinkedTraceFile : public FaultsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkedTraceFile, IsNeverWrittenThroughTheLink)
{
    const bool symbolic = GetParam();
    if (const char *why = symbolic ? hostile::noSymbolicLinks() : nullptr)
        GTEST_SKIP() << why;
    putIni();
    putConfig(log4crc());
    const std::string ini = readFile(iniFile);
    ASSERT_TRUE(planted(iniFile, tracePath, symbolic)) << "cannot make the link";
    ProcessOutcome outcome = host({"LitNombreResources"});
    EXPECT_EQ(outcome.standardOutput, "LitNombreResources code=0x0000 count=2\n");
    EXPECT_EQ(readFile(iniFile), ini);
    EXPECT_NE(outcome.standardError.find("[LitNombreResources] => IN"), std::string::npos);
    // Once the link is gone the trace file is made and written as usual.
    fs::remove(tracePath);
    EXPECT_EQ(host({"LitNombreResources"}).standardError, "");
    EXPECT_EQ(count(bodies(readFile(tracePath)), "[LitNombreResources] => IN"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedTraceFile, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Symbolic" : "Hard");
                         });

TEST_F(FaultsTest, UnexpandedProfileNeverNamesPlacesUnderTheCurrentDirectory)
{
    // A configuration planted where the unexpanded trace directory and
    // appender name would lead from the current directory.
    const fs::path current = root / "current";
    const fs::path planted = current / "%ALLUSERSPROFILE%" / "Application Data" / "lumentarvio" / "brelo";
    writeFile(planted / "log4crc.xml", log4crc());
    putIni();
    // The library's path as this process sees it, whatever the host's directory.
    const std::string library = fs::absolute(TUXAN_LIBRARY).string();
    ProcessRequest made = request(TUXAN_HOST, {library, "LitNombreResources"});
    made.workingDirectory = current.string();
    made.setVariables = {{"USERPROFILE", user.string()}};
    made.removedVariables.push_back("ALLUSERSPROFILE");
    run(made);
    EXPECT_FALSE(fs::exists(planted / "tuxan.log"));

    // An appender name whose value does not fit: its lines go to standard error.
    putConfig(log4crc("", "debug", "stream", "%TUXAN_LONG%\\tuxan.log"));
    made = request(TUXAN_HOST, {library, "LitNombreResources"});
    made.workingDirectory = current.string();
    made.setVariables.emplace_back("TUXAN_LONG", "C:\\" + std::string(300, 'x'));
    ProcessOutcome outcome = run(made);
    EXPECT_EQ(outcome.standardOutput, "LitNombreResources code=0x0000 count=2\n");
    EXPECT_FALSE(fs::exists(current / "%TUXAN_LONG%"));
    EXPECT_FALSE(fs::exists(current / "%TUXAN_LONG%\\tuxan.log"));
    EXPECT_NE(outcome.standardError.find("[LitNombreResources] => IN"), std::string::npos);
}

TEST_F(FaultsTest, FifosAndDevicesInPlaceOfTheFilesNeverHang)
{
    if (const char *why = hostile::noSpecialFiles())
        GTEST_SKIP() << why;
    // Each run under a time limit: a hang fails the run instead of the suite.
    auto limited = [&](const std::vector<std::string> &calls) {
        std::vector<std::string> arguments{TUXAN_LIBRARY};
        arguments.insert(arguments.end(), calls.begin(), calls.end());
        return run(hostile::underTimeLimit(request(TUXAN_HOST, arguments), 30));
    };
    auto fifo = [](const fs::path &path) {
        fs::remove(path);
        ASSERT_TRUE(hostile::makeFifo(path));
    };
    auto device = [](const fs::path &path) {
        fs::remove(path);
        ASSERT_TRUE(hostile::linkToEndlessDevice(path));
    };
    putIni();
    const std::string untraced = limited(kCalls).standardOutput;
    const std::string absent = "LitNombreResources code=0x8001 count=42405\n";
    // brelo.ini: absent, both at load and at the call.
    fifo(iniFile);
    EXPECT_EQ(limited({"LitNombreResources"}).standardOutput, absent);
    device(iniFile);
    EXPECT_EQ(limited({"LitNombreResources"}).standardOutput, absent);
    // log4crc.xml: tracing off.
    fs::remove(iniFile);
    putIni();
    fifo(traceDirectory / "log4crc.xml");
    EXPECT_EQ(limited(kCalls).standardOutput, untraced);
    device(traceDirectory / "log4crc.xml");
    EXPECT_EQ(limited(kCalls).standardOutput, untraced);
    // The trace file: unopenable, so the lines go to standard error.
    fs::remove(traceDirectory / "log4crc.xml");
    putConfig(log4crc());
    fifo(tracePath);
    ProcessOutcome outcome = limited({"LitNombreResources"});
    EXPECT_EQ(outcome.standardOutput, "LitNombreResources code=0x0000 count=2\n");
    EXPECT_NE(outcome.standardError.find("[LitNombreResources] => IN"), std::string::npos);
}

} // namespace
