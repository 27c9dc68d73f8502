// The timeline picture's structure: lanes, bars, density.
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/log/recorded.h"
#include "tools/log/svg.h"

using tuxantest::readTrace;
using tuxantest::timed;

namespace {

std::string trace(const std::string &name) { return tuxantest::recordedTrace(name); }

// Counts the places where `part` begins. Each search resumes one character after the last match,
// so overlapping matches count too. A pattern left open at its end counts every longer form:
// `<rect class="call` takes in both plain and failed bars.
size_t count(const std::string &text, const std::string &part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// Draws two recorded traces in one timeline and reads the picture as text: five bars in two lanes,
// with names, codes, durations and colours looked up as the exact markup written. A change in
// attribute order breaks these searches even when the picture looks the same.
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
    EXPECT_EQ(count(text, "<rect class=\"call"), 5u);
    EXPECT_EQ(count(text, "<g class=\"lane\""), 2u);
    EXPECT_EQ(count(text, "id=\"lane-2B3D-2B3E\""), 1u);
    EXPECT_NE(text.find("<title>LitTableProtocoles 0x0003 ERR_BAD_SIZE, 4 ms"), std::string::npos);
    EXPECT_NE(text.find("<rect class=\"call failed\""), std::string::npos);
    EXPECT_NE(text.find("fill=\"#d62728\" stroke=\"#d62728\" stroke-width=\"2\" vector-effect=\"non-scaling-stroke\">"
                        "<title>LitTableProtocoles"),
              std::string::npos)
        << "failed in red";
    EXPECT_NE(text.find("<title>LitCheminExe unfinished"), std::string::npos);
    EXPECT_EQ(count(text, "<svg "), 1u);
    // The closing tag's six characters and the line feed make the seven compared.
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
}

// 6000 calls, 37 ms apart, go in turn to lanes 1, 2 and 3, so each lane gets 2000. Past some
// number of calls the timeline stops drawing bars and fills cells per stretch of time, which keeps
// the size of the picture from growing with the trace.
TEST(LogTimeline, ThousandsOfCallsBecomeDensity)
{
    Timeline timeline;
    for (int i = 0; i < 6000; ++i)
        timeline.add(timed("LitNombreResources", 1 + i % 3, 1'000'000 + 37LL * i, 20, i % 500 == 0 ? 0x8001 : 0));
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    EXPECT_EQ(count(text, "<rect class=\"call"), 0u);
    const size_t cells = count(text, "<rect class=\"density\"");
    EXPECT_GT(cells, 300u);
    EXPECT_LE(cells, 3u * 1000u) << "bounded by the buckets, whatever the number of calls";
    EXPECT_EQ(count(text, "<g class=\"lane\""), 3u);
    EXPECT_GT(count(text, "vector-effect=\"non-scaling-stroke\" fill-opacity"), 0u) << "failures stay visible";
    EXPECT_LT(text.size(), 1'000'000u);
}

// Calls read without times have no place on the axis: write() reports false when none can be
// drawn, and unplaced() tells how many were left out.
TEST(LogTimeline, NothingToDrawWithoutTimes)
{
    Timeline timeline;
    for (const Call &call : readTrace(trace("basic.log"), false).calls)
        timeline.add(call);
    std::ostringstream svg;
    EXPECT_FALSE(timeline.write(svg));
    EXPECT_EQ(timeline.unplaced(), 1);
}

// The x and width of each call's bar, in order.
std::vector<std::pair<double, double>> bars(const std::string &svg)
{
    // The closing quote after `call` leaves failed bars out. The raw string needs its `re`
    // delimiter because the pattern itself holds a parenthesis followed by a quote, which would
    // end a plain one.
    static const std::regex bar(R"re(<rect class="call" x="([0-9.]+)" y="[0-9.]+" width="([0-9.]+)")re");
    std::vector<std::pair<double, double>> found;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator(); ++it)
        found.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return found;
}

// Three bursts two minutes apart: the idle minutes are cut to marked breaks,
// so the bursts' calls are drawn wide enough to see, in their order.
TEST(LogTimeline, IdleStretchesAreCutToMarkedBreaks)
{
    const long long start = *readTraceTime("05/03/2024 14:07:09.000");
    Timeline timeline;
    // Bursts begin 60 s apart. In each, four 20 ms calls start every 30 ms, so the last ends at
    // 110 ms and the idle stretch lasts 59,890 ms, shown as 59 s because it is cut down to whole
    // seconds.
    for (long long burst : {0LL, 60'000LL, 120'000LL})
        for (int i = 0; i < 4; ++i)
            timeline.add(timed("LitNombreResources", 1, start + burst + 30LL * i, 20, 0));
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    EXPECT_EQ(count(text, "<g class=\"break\">"), 2u);
    EXPECT_NE(text.find(">59 s</text>"), std::string::npos) << "each break tells the idle stretch";
    EXPECT_NE(text.find("<title>idle 59 s, 05/03/2024 14:07:09."), std::string::npos);
    const auto drawn = bars(text);
    // Fatal on a mismatch, since drawn.back() below needs at least one bar.
    ASSERT_EQ(drawn.size(), 12u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_GT(drawn[i].second, 20.0) << "bar " << i << " (a 20 ms call over two minutes drew 0.2 px)";
        if (i > 0) {
            EXPECT_GT(drawn[i].first, drawn[i - 1].first + drawn[i - 1].second) << "bar " << i;
        }
    }
    EXPECT_LT(drawn.back().first + drawn.back().second, 120 + 1100 + 1.0) << "within the plot";

    // Calls back to back leave no idle stretch to cut.
    Timeline busy;
    // Each call ends at the very millisecond the next one starts.
    for (int i = 0; i < 100; ++i)
        busy.add(timed("LitNombreResources", 1, start + 1'000LL * i, 1'000, 0));
    std::ostringstream busySvg;
    ASSERT_TRUE(busy.write(busySvg));
    EXPECT_EQ(count(busySvg.str(), "<g class=\"break\">"), 0u);
}

// Every failed call carries its code on the picture, bars or density alike,
// and the legend names each code seen with its calls.
TEST(LogTimeline, FailedCallsLabelledAndTheCodesSeenInTheLegend)
{
    Timeline timeline;
    for (const Call &call : readTrace(trace("error.log"), false).calls)
        timeline.add(call);
    for (const Call &call : readTrace(trace("interleaved.log"), false).calls)
        timeline.add(call);
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    // The two traces hold five calls, three of them failed. Labels close right after the code
    // while legend entries go on with its name, so the two searches cannot count each other's
    // texts.
    EXPECT_EQ(count(text, "<text class=\"code\""), 3u);
    for (const char *label : {">0x800F</text>", ">0x4000</text>", ">0x0003</text>"})
        EXPECT_EQ(count(text, label), 1u) << label;
    for (const char *entry : {">0x0000 TUXAN_OK: 2 calls</text>", ">0x0003 ERR_BAD_SIZE: 1 call</text>",
                              ">0x4000 G_ERRPARAM: 1 call</text>", ">0x800F TUXAN_ERR_PAD: 1 call</text>"})
        EXPECT_EQ(count(text, entry), 1u) << entry;

    // Twelve calls fail, at every 500th index. Those in one lane are 1500 calls, or 55.5 s, apart,
    // far enough for each to keep its own label.
    Timeline dense;
    for (int i = 0; i < 6000; ++i)
        dense.add(timed("LitNombreResources", 1 + i % 3, 1'000'000 + 37LL * i, 20, i % 500 == 0 ? 0x8001 : 0));
    std::ostringstream denseSvg;
    ASSERT_TRUE(dense.write(denseSvg));
    EXPECT_EQ(count(denseSvg.str(), "<text class=\"code\""), 12u) << "failures stay named in busy lanes";
    EXPECT_EQ(count(denseSvg.str(), ">0x8001 TUXAN_ERR_NO_FILE: 12 calls</text>"), 1u);
}

// Failed calls stay visible at any zoom (a minimum width, and an outline
// whose width the zoom leaves alone); their labels never meet in a lane
// (those that would are counted in the one before) nor pass the right edge.
TEST(LogTimeline, FailuresStandOutAndTheirLabelsNeitherMeetNorPassTheEdge)
{
    const long long start = *readTraceTime("05/03/2024 14:07:09.000");
    Timeline timeline;
    // This call sets the span at 10 s, about 0.11 px per ms over 1100 px. The 40 failures that
    // follow lie within 39 ms, some 4 px, less than one label's width, so their labels must merge.
    // The last failure ends right at the plot's edge, where a label has no room on its right.
    timeline.add(timed("LitCheminExe", 1, start, 10'000, 0));
    for (int i = 0; i < 40; ++i)
        timeline.add(timed("LitTableResources", 2, start + 5'000 + i, 0, 0x8011));
    timeline.add(timed("LitTableResources", 2, start + 9'999, 1, 0x800F));
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();

    const std::regex fontSize(R"re(<g class="failures" font-size="([0-9.]+)")re");
    std::smatch size;
    ASSERT_TRUE(std::regex_search(text, size, fontSize));
    // The size is read from the picture, so the width estimate below follows a change of font
    // size.
    const double em = std::stod(size[1]);
    const std::regex label(R"re(<text class="code" x="([0-9.]+)" y="([0-9.]+)">(0x[0-9A-F]{4})(?: \+([0-9]+))?</text>)re");
    // Labels of one lane share the same y, whose text serves as the key; only lane 2 has failures,
    // so one key is expected.
    std::map<std::string, std::vector<std::pair<double, std::string>>> byLane;
    long long counted = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), label); it != std::sregex_iterator(); ++it) {
        const std::smatch &m = *it;
        const std::string shown = m[3].str() + (m[4].matched ? " +" + m[4].str() : "");
        byLane[m[2]].emplace_back(std::stod(m[1]), shown);
        // A label stands for its own call plus those it hides: "0x8011 +39" would count as 40.
        counted += 1 + (m[4].matched ? std::stoll(m[4]) : 0);
    }
    EXPECT_EQ(counted, 41) << "every failure named or counted";
    ASSERT_EQ(byLane.size(), 1u);
    const auto &labels = byLane.begin()->second;
    EXPECT_GE(labels.size(), 2u);
    // A digit is at most 0.64 em wide in the common sans-serif fonts.
    for (size_t i = 0; i < labels.size(); ++i) {
        // A ten-character label such as "0x8011 +39" is taken to reach 6.4 em to the right of its
        // x. The comparison with the next label relies on labels being written from left to right.
        const double right = labels[i].first + 0.64 * em * static_cast<double>(labels[i].second.size());
        EXPECT_LE(right, 120 + 1100) << labels[i].second << " passes the plot's edge";
        if (i + 1 < labels.size()) {
            EXPECT_LE(right, labels[i + 1].first) << labels[i].second << " meets " << labels[i + 1].second;
        }
    }
    const std::regex failedBar(R"re(<rect class="call failed" x="[0-9.]+" y="[0-9.]+" width="([0-9.]+)")re");
    size_t failedBars = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), failedBar); it != std::sregex_iterator(); ++it) {
        // By time alone, the calls of 0 ms would have no width at all.
        EXPECT_GE(std::stod((*it)[1]), 5.0);
        ++failedBars;
    }
    // Only labels merge; each failed call keeps its own bar.
    EXPECT_EQ(failedBars, 41u);
}

// Where the trace rotated, the time axis says so: a line at the first call of
// each file after the first read, named.
TEST(LogTimeline, RotationsAreMarked)
{
    const long long start = *readTraceTime("05/03/2024 14:07:09.000");
    Timeline timeline;
    const char *files[] = {"/logs/tuxan2.bak", "/logs/tuxan1.bak", "/logs/tuxan.log"};
    // Three calls per file: the file changes at i = 3, 300 ms after the start, and again at i = 6,
    // so three files give two marks.
    for (int i = 0; i < 9; ++i) {
        Call call = timed("LitCheminExe", 1, start + 100LL * i, 10, 0);
        // Each call gets its own string object, even within one file, so a rotation has to be told
        // by the path's text and not by comparing pointers.
        call.file = std::make_shared<const std::string>(files[i / 3]);
        timeline.add(call);
    }
    std::ostringstream svg;
    ASSERT_TRUE(timeline.write(svg));
    const std::string text = svg.str();
    EXPECT_EQ(count(text, "<g class=\"rotation\">"), 2u);
    EXPECT_NE(text.find("<title>rotation: tuxan2.bak then tuxan1.bak, from 05/03/2024 14:07:09.300</title>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(">rotated: tuxan.log</text>"), std::string::npos);
}

} // namespace
