// The summary's figures: percentiles, failures by code, processes.
#include <string>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/tools/log/recorded.h"
#include "tools/log/summary.h"

using Json = nlohmann::json;
using tuxantest::timed;

namespace {

// Feeds made-up calls whose figures can be worked out by hand, then checks them twice: in the JSON
// text, parsed back, and in the printed table. Both are given the same PairingIssues, since those
// counts come from the caller and not from the calls added.
TEST(LogSummary, PercentilesFailuresAndProcesses)
{
    CallSummary summary;
    // Call i starts at i seconds and lasts i ms, so sorted durations are 1 to 100: the median is
    // 50 (not an interpolated 50.5) and p95 is 95. Each tenth call fails, which makes 10 failures.
    for (int i = 1; i <= 100; ++i)
        summary.add(timed("LitTableResources", 7, 1000 * i, i, i % 10 == 0 ? 0x800F : 0));
    summary.add(timed("LitCheminExe", 9, 500, 3, 0x8001));
    PairingIssues issues;
    issues.unreadable = 2;
    issues.droppedEntries = 3;
    issues.retimedLines = 4;
    issues.callsLetGo = 5;
    const Json json = Json::parse(summary.json(issues));
    // LitCheminExe was added last yet comes first in the exports, so their order is not that of
    // adding.
    const Json &table = json["exports"][1];
    EXPECT_EQ(table["call"], "LitTableResources");
    EXPECT_EQ(table["calls"], 100);
    EXPECT_EQ(table["medianMs"], 50);
    EXPECT_EQ(table["p95Ms"], 95);
    EXPECT_EQ(table["longestMs"], 100);
    EXPECT_EQ(table["failures"], Json::parse(R"([{"code": 32783, "codeHex": "0x800F", "codeName": "TUXAN_ERR_PAD",
                                                  "calls": 10}])"));
    EXPECT_EQ(json["exports"][0]["failures"][0]["codeHex"], "0x8001");
    EXPECT_EQ(json["exports"][0]["failures"][0]["calls"], 1);
    EXPECT_EQ(json["processes"][0]["pid"], 7);
    EXPECT_EQ(json["processes"][0]["first"]["start"], "1970-01-01T00:00:01.000");
    // The hundredth call starts at 100,000 ms, hence 1 min 40 s after the epoch.
    EXPECT_EQ(json["processes"][0]["last"]["start"], "1970-01-01T00:01:40.000");
    EXPECT_EQ(json["unreadableLines"], 2);
    EXPECT_EQ(json["droppedEntries"], 3);
    EXPECT_EQ(json["retimedLines"], 4);
    EXPECT_EQ(json["callsLetGo"], 5);

    std::ostringstream text;
    summary.print(text, issues);
    EXPECT_NE(text.str().find("LitTableResources            100      10     50 ms     95 ms    100 ms"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("10 x 0x800F TUXAN_ERR_PAD"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("entries never closed, dropped: 3\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("lines a second off their neighbours, set right: 4\n"), std::string::npos);
    EXPECT_NE(text.str().find("open entries, shown unfinished: 5\n"), std::string::npos) << text.str();
}

} // namespace
