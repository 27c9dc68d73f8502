// The timeline picture's structure: lanes, bars, density.
#include <string>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/log/recorded.h"
#include "tools/log/svg.h"

using tuxantest::readTrace;
using tuxantest::timed;

namespace {

std::string trace(const std::string &name) { return tuxantest::recordedTrace(name); }

size_t count(const std::string &text, const std::string &part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST(LogTimeline, OneBarPerCallInALanePerThread)
{
    Timeline timeline;
    for (const Call &call : readTrace(trace("interleaved.log"), false).calls)
        timeline.add(call);
    for (const Call &call : readTrace(trace("unfinished.log"), false).calls)
        timeline.add(call);
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    EXPECT_EQ(count(text, "<rect class=\"call\""), 5u);
    EXPECT_EQ(count(text, "<g class=\"lane\""), 2u);
    EXPECT_EQ(count(text, "id=\"lane-2B3D-2B3E\""), 1u);
    EXPECT_NE(text.find("<title>LitTableProtocoles 0x0003 ERR_BAD_SIZE, 4 ms"), std::string::npos);
    EXPECT_NE(text.find("fill=\"#d62728\"><title>LitTableProtocoles"), std::string::npos) << "failed in red";
    EXPECT_NE(text.find("<title>LitCheminExe unfinished"), std::string::npos);
    EXPECT_EQ(count(text, "<svg "), 1u);
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
}

TEST(LogTimeline, ThousandsOfCallsBecomeDensity)
{
    Timeline timeline;
    for (int i = 0; i < 6000; ++i)
        timeline.add(timed("LitNombreResources", 1 + i % 3, 1'000'000 + 37LL * i, 20, i % 500 == 0 ? 0x8001 : 0));
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    EXPECT_EQ(count(text, "<rect class=\"call\""), 0u);
    const size_t cells = count(text, "<rect class=\"density\"");
    EXPECT_GT(cells, 300u);
    EXPECT_LE(cells, 3u * 1000u) << "bounded by the buckets, whatever the number of calls";
    EXPECT_EQ(count(text, "<g class=\"lane\""), 3u);
    EXPECT_GT(count(text, "fill=\"#d62728\" fill-opacity"), 0u) << "failures stay visible";
    EXPECT_LT(text.size(), 1'000'000u);
}

TEST(LogTimeline, NothingToDrawWithoutTimes)
{
    Timeline timeline;
    for (const Call &call : readTrace(trace("basic.log"), false).calls)
        timeline.add(call);
    std::ostringstream svg;
    EXPECT_FALSE(timeline.write(svg));
    EXPECT_EQ(timeline.unplaced(), 1);
}

} // namespace
