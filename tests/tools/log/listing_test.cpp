// The listing of calls, as text and as NDJSON.
#include <sstream>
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

// A foreign writer of the shared trace cannot reach the operator's terminal:
// control bytes of its lines are shown as the library escapes its own
// ("\x1B"), accents converted, the library's escapes left as they are.
TEST(LogListing, ControlBytesOfForeignLinesAreEscaped)
{
    using namespace std::string_literals;
    Call call;
    call.name = "LitCheminExe";
    call.code = 0x800F;
    call.errors = {"title \x1B]0;owned\x07 clear\x1B[2J", "nul\0 del\x7F c1\x9D d\xE9tection a\\x0Ab"s};
    CallItem item;
    item.text = "value \x1B[31mred";
    call.items = {item};
    std::ostringstream plain, tree;
    printCall(plain, call, false);
    printCall(tree, call, true);
    LooseError loose;
    loose.priority = "ERROR";
    loose.message = "bell\x07";
    std::ostringstream line;
    printLooseError(line, loose);
    EXPECT_EQ(plain.str().substr(plain.str().find('\n') + 1),
              "    ERROR title \\x1B]0;owned\\x07 clear\\x1B[2J\n"
              "    ERROR nul\\x00 del\\x7F c1\\x9D d\xC3\xA9tection a\\x0Ab\n");
    EXPECT_NE(tree.str().find("    value \\x1B[31mred\n"), std::string::npos) << tree.str();
    EXPECT_NE(line.str().find("ERROR bell\\x07\n"), std::string::npos) << line.str();
    for (const std::string &text : {plain.str(), tree.str(), line.str()})
        for (char c : text)
            EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
}

// With colour, a failed call's code and the ERROR lines stand out; a call
// that succeeded is as without.
TEST(LogListing, ColourMarksFailures)
{
    const Read read = readTrace(trace("error.log"), false);
    std::ostringstream failed, ok, plain;
    printCall(failed, read.calls[0], false, true);
    printCall(plain, read.calls[0], false, false);
    Call good = read.calls[1];
    good.code = 0;
    printCall(ok, good, false, true);
    EXPECT_NE(failed.str().find("\x1B[1;31m0x800F TUXAN_ERR_PAD\x1B[0m"), std::string::npos) << failed.str();
    EXPECT_NE(failed.str().find("\x1B[1;31mERROR\x1B[0m Numero"), std::string::npos) << failed.str();
    EXPECT_EQ(ok.str().find('\x1B'), std::string::npos) << ok.str();
    EXPECT_EQ(plain.str().find('\x1B'), std::string::npos) << plain.str();
}

} // namespace
