// A host that loads the library, makes a call tracing at DEBUG and unloads
// it, again and again: the library keeps nothing once unloaded, neither a
// thread-local-storage slot nor memory, so the host can go on for ever.
//
// LOAD_CYCLES is set by the build (fewer under Wine, whose loads are slow,
// but enough to show the measures flat).
#include <sstream>

#include "robust.h"

namespace {

using namespace robust;

class UnloadTest : public Tree {};

TEST_F(UnloadTest, LoadCallUnloadCyclesKeepNothing)
{
    putIni();
    putConfig(log4crc());
    std::vector<std::string> arguments{"--cycles=" + std::to_string(LOAD_CYCLES), TUXAN_LIBRARY,
                                       "LitNombreResources"};
    ProcessOutcome outcome = run(request(TUXAN_HOST, arguments));
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << outcome.standardError;
    std::istringstream report(withLineFeeds(outcome.standardOutput));
    struct Measure {
        long cycle = 0, slots = 0;
        unsigned long long bytes = 0;
    } early, late;
    std::string word;
    report >> word >> early.cycle >> word >> early.slots >> word >> early.bytes;
    report >> word >> late.cycle >> word >> late.slots >> word >> late.bytes;
    ASSERT_EQ(late.cycle, LOAD_CYCLES) << outcome.standardOutput;
    EXPECT_EQ(late.slots, early.slots) << "slots kept by unloaded copies";
    // A few kilobytes kept per load would be megabytes here.
    EXPECT_LT(late.bytes, early.bytes + (1u << 20)) << "from " << early.bytes << " at cycle " << early.cycle;
    EXPECT_TRUE(fs::exists(tracePath)) << "the calls traced nothing";
}

} // namespace
