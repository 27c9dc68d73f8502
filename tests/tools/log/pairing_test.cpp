// The recorded traces paired into calls: nesting, refusals, torn lines, both layouts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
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

} // namespace
