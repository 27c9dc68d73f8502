// The recorded traces paired into calls: nesting, refusals, torn lines, both layouts.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/common/test_directory.h"
#include "tests/tools/log/recorded.h"
#include "tools/log/listing.h"
#include "tools/log/pairing.h"

using tuxantest::Read;
using tuxantest::readTrace;
using tuxantest::shape;
using tuxantest::tree;

namespace {

std::string trace(const std::string &name) { return tuxantest::recordedTrace(name); }
using Lines = std::vector<std::string>;

TEST(LogPairing, InterleavedProcessesNestedStepsAndTheDoubleExitOfARefusal)
{
    const Read read = readTrace(trace("interleaved.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitConfigSection@2B3D:2B3E 19 0", "DonneNombreRessources@1A2C:3F0 25 0",
                                        "LitTableProtocoles@2B3D:2B3E 4 3"}));
    EXPECT_EQ(tree(read.calls[1]), (Lines{"0:LitNombreResources 11/0", "1:usInitialiser 8/0", "2:usInitNomFichiers 2/0",
                                          "3:Fichier brelo.ini trouve", "1:Nombre de ressource = 5"}));
    EXPECT_EQ(tree(read.calls[0]).front(), "0:usInitialiser 9/0");
    EXPECT_EQ(read.issues.unmatchedExits, 0) << "the second exit line of LitTableProtocoles belongs to it";
    EXPECT_EQ(read.issues.unreadable, 0);
}

TEST(LogPairing, ErrorsBelongToTheirCallAndRefusalsReadAsCodes)
{
    const Read read = readTrace(trace("error.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitTableResources@1A2C:3F0 6 32783", "Bri_LireVersion@1A2C:3F0 1 16384"}));
    EXPECT_EQ(read.calls[0].errors, Lines{"Numero de PAD invalide (config/initbri.cpp:124)"});
    EXPECT_EQ(tree(read.calls[0])[2], "1:ERROR Numero de PAD invalide (config/initbri.cpp:124)");
    ASSERT_EQ(read.loose.size(), 1u);
    EXPECT_EQ(read.loose[0].message, "Fichier log4crc.xml illisible (trace/startup.cpp:40)");
}

TEST(LogPairing, CallsWithoutTheirExitOrTheirEntry)
{
    const Read read = readTrace(trace("unfinished.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitNombreProtocoles@2B3D:2B3E 4 0", "LitCheminExe@1A2C:3F0 unfinished"}));
    EXPECT_EQ(tree(read.calls[1]), Lines{"0:usInitialiser unfinished"});
    EXPECT_EQ(read.issues.unmatchedExits, 2) << "the exits of a call begun before the file";
}

TEST(LogPairing, TornAndForeignLinesAreCountedAndSkipped)
{
    const Read read = readTrace(trace("torn.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitNombreResources@1A2C:3F0 2 0", "LitNombreResources@2B3D:2B3E 2 0"}))
        << "the line written into another is still read";
    EXPECT_EQ(read.issues.unreadable, 3);
    ASSERT_EQ(read.issues.firstUnreadable.size(), 3u);
    EXPECT_EQ(read.issues.firstUnreadable[0].line, 2);
    EXPECT_EQ(read.issues.firstUnreadable[1].line, 3);
    EXPECT_EQ(read.issues.firstUnreadable[2].line, 6) << "the last line, cut short";
}

TEST(LogPairing, BasicLayoutGivesCallsWithoutTimes)
{
    const Read read = readTrace(trace("basic.log"));
    EXPECT_EQ(shape(read.calls), Lines{"LitNombreResources@- - 32781"});
    EXPECT_EQ(read.calls[0].errors.size(), 1u);
    EXPECT_EQ(tree(read.calls[0]).front(), "0:usInitialiser -1/32781");
}

// A trace written while a line's second came from another clock than its
// milliseconds: lines a second early (that clock lagged) or late (the second
// turned before the line was written). A thread's time never goes back inside
// a call, and no duration gains a second.
TEST(LogPairing, SecondsThatSlippedAreSetRight)
{
    const Read read = readTrace(trace("slipped-seconds.log"));
    EXPECT_EQ(shape(read.calls), (Lines{"LitCheminExe@2B3D:2B3D 4 0", "LitNombreResources@1A2C:1A2C 28 0",
                                        "Bri_LireVersion@2B3D:2B3D 1 0", "LitConfigSection@3C4E:3C4E 12 0",
                                        "LitCheminExe@3C4E:3C4E 2 0"}));
    EXPECT_EQ(tree(read.calls[1]).front(), "0:usInitialiser 5/0");
    EXPECT_EQ(tree(read.calls[3]).front(), "0:usInitialiser 4/0");
    ASSERT_TRUE(read.calls[2].start);
    EXPECT_EQ(formatTraceTime(*read.calls[2].start), "05/03/2024 14:07:04.000") << "begun a second later than written";
    EXPECT_EQ(read.issues.retimedLines, 4);
}

// A thread whose entries are never closed keeps only its newest: the oldest
// are dropped and counted, and an exit that matches none costs no search
// through them all.
TEST(LogPairing, OpenEntriesOfAThreadAreBounded)
{
    tuxantest::TestDirectory directory("tuxan-open");
    const std::string head = "[1:2] 05/03/2024 14:07:09.120 INFO     TUXAN      ";
    std::string bytes;
    for (int i = 0; i < 100'000; ++i)
        bytes += head + "[LitNombreResources] => IN\r\n";
    for (int i = 0; i < 100'000; ++i)
        bytes += head + "[LitCheminExe code retour : 0x0] <= OUT\r\n";
    const std::string path = directory.write("tuxan.log", bytes).string();
    const Read read = readTrace(path, false);
    EXPECT_EQ(read.issues.droppedEntries, 100'000 - 64);
    EXPECT_EQ(read.issues.unmatchedExits, 100'000);
    // Each entry dropped was a call, handed over unfinished; the newest 64
    // make the one call left open at the end.
    EXPECT_EQ(read.calls.size(), 100'000u - 64 + 1);
    EXPECT_EQ(shape({read.calls.front(), read.calls.back()}),
              (Lines{"LitNombreResources@1:2 unfinished", "LitNombreResources@1:2 unfinished"}));
}

// Values that end as entry and exit marks do are values, shown whole; only
// a call's or a step's own name in brackets is an entry or an exit.
TEST(LogPairing, ValuesEndingLikeMarksAreWhole)
{
    tuxantest::TestDirectory directory("tuxan-marks");
    const std::string head = "[1:2] 05/03/2024 14:07:09.120 DEBUG    TUXAN      ";
    const std::string path = directory
                                 .write("tuxan.log", head + "[LitCheminExe] => IN\r\n" + head +
                                                         "\tChemin = C:\\Brelo => IN\r\n" + head +
                                                         "\tValeur = a <= OUT\r\n" + head +
                                                         "[LitCheminExe code retour : 0x0] <= OUT\r\n")
                                 .string();
    const Read read = readTrace(path);
    ASSERT_EQ(read.calls.size(), 1u);
    EXPECT_EQ(tree(read.calls[0]), (Lines{"0:Chemin = C:\\Brelo => IN", "0:Valeur = a <= OUT"}));
}

// Countless threads that each leave a call open hold no more than the bound
// on all open entries: the calls begun earliest are shown unfinished, and
// counted.
TEST(LogPairing, OpenEntriesOfAllThreadsTogetherAreBounded)
{
    const size_t threads = kMostOpenEntriesInAll + 2'500;
    size_t handed = 0;
    std::vector<unsigned long> firstThreads;
    CallPairer pairer(false, {[&](Call &&call) {
                                  EXPECT_TRUE(call.unfinished);
                                  if (firstThreads.size() < 3)
                                      firstThreads.push_back(*call.threadId);
                                  ++handed;
                              },
                              nullptr});
    char line[128];
    for (size_t i = 0; i < threads; ++i) {
        std::snprintf(line, sizeof line, "[1:%zX] 05/03/2024 14:07:09.120 INFO     TUXAN      [LitCheminExe] => IN",
                      i + 1);
        pairer.line(line, "tuxan.log", static_cast<long long>(i + 1));
    }
    EXPECT_EQ(handed, 2'500u) << "only past the bound";
    EXPECT_EQ(firstThreads, (std::vector<unsigned long>{1, 2, 3})) << "the oldest first";
    EXPECT_EQ(pairer.issues().callsLetGo, 2'500);
    pairer.finish();
    EXPECT_EQ(handed, threads);

    // Threads that open nothing (each writes an exit without its entry) are
    // not all remembered either.
    CallPairer idle(false, {});
    for (size_t i = 0; i < 5 * kMostOpenEntriesInAll; ++i) {
        std::snprintf(line, sizeof line,
                      "[1:%zX] 05/03/2024 14:07:09.120 INFO     TUXAN      [LitCheminExe code retour : 0x0] <= OUT",
                      i + 1);
        idle.line(line, "tuxan.log", static_cast<long long>(i + 1));
    }
    EXPECT_LE(idle.threadsKept(), 2 * kMostOpenEntriesInAll + 1);
    EXPECT_EQ(idle.issues().unmatchedExits, static_cast<long long>(5 * kMostOpenEntriesInAll));
}

// A trace dated before 1970: its first day is the midnight before its first
// line, as for any other date.
TEST(LogPairing, FirstDayOfATraceBefore1970)
{
    CallPairer pairer(false, {});
    pairer.line("[1:2] 31/12/1969 14:07:09.120 INFO     TUXAN      [LitCheminExe] => IN", "tuxan.log", 1);
    EXPECT_EQ(pairer.firstDay(), readTraceTime("31/12/1969"));
}

} // namespace
