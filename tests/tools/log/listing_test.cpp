// The listing of calls as NDJSON.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/common/files.h"
#include "tests/tools/log/recorded.h"
#include "tools/log/listing.h"

using Json = nlohmann::json;
using tuxantest::Read;
using tuxantest::readTrace;

namespace {

std::string trace(const std::string &name) { return tuxantest::recordedTrace(name); }

TEST(LogJson, OneObjectPerCall)
{
    // The steps are not needed here, so the tree is left out; the call's errors are kept all the
    // same.
    const Read read = readTrace(trace("error.log"), false);
    const Json first = Json::parse(callJson(read.calls[0]));
    // The label 1A2C:3F0 is hexadecimal, while the JSON gives plain numbers, 6700 and 1008.
    // Comparing parsed values leaves key order and spacing free, yet an extra or absent key fails.
    EXPECT_EQ(first, Json::parse(R"json({"pid": 6700, "tid": 1008, "call": "LitTableResources",
        "start": "2024-03-05T14:07:09.120", "end": "2024-03-05T14:07:09.126", "durationMs": 6,
        "code": 32783, "codeHex": "0x800F", "codeName": "TUXAN_ERR_PAD",
        "errors": ["Numero de PAD invalide (config/initbri.cpp:124)"], "unfinished": false})json"));
    const Read unfinished = readTrace(trace("unfinished.log"), false);
    const Json open = Json::parse(callJson(unfinished.calls[1]));
    EXPECT_TRUE(open["unfinished"].get<bool>());
    // The object is const, so a lookup cannot add a key: what is unknown must be written as null,
    // not left out.
    EXPECT_TRUE(open["end"].is_null() && open["durationMs"].is_null() && open["code"].is_null());
}

} // namespace
