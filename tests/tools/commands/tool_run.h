// tuxan run as a program (on win64, tuxan.exe under Wine) in a scratch
// directory of its own, on the bundled examples.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/common/test_directory.h"

namespace tuxantest {

using Json = nlohmann::json;

std::string sourceDirectory();
// The bundled example `name` (under examples/).
std::string example(const std::string &name);
// The recorded trace `name` (under tests/tools/traces/).
std::string recordedTracePath(const std::string &name);
std::string withoutCarriageReturns(std::string text);
std::vector<std::string> linesOf(const std::string &text);
bool contains(const std::string &text, const std::string &part);

struct ToolOutput {
    int status;
    std::string out;
    std::string err;
};

// Each test gets a scratch directory, also made the tool's temporary directory,
// so that what the tool leaves behind can be seen.
class ToolRun : public ::testing::Test {
protected:
    ToolRun();

    ToolOutput tuxan(std::vector<std::string> arguments,
                     std::vector<std::pair<std::string, std::string>> variables = {},
                     const std::string &workingDirectory = "");
    Json tuxanJson(std::vector<std::string> arguments, int expectedStatus,
                   std::vector<std::pair<std::string, std::string>> variables = {});

    // A machine-wide location: <root>/lumentarvio/brelo/brelo.ini and, when
    // given, <root>/Application Data/lumentarvio/brelo/log4crc.xml.
    std::filesystem::path machineWide(const std::string &ini, const std::string &logConfig = "");

    bool toolTempIsEmpty() const { return std::filesystem::is_empty(toolTemp); }

    tuxantest::TestDirectory directory;
    const std::filesystem::path scratch;
    const std::filesystem::path toolTemp;
};

} // namespace tuxantest
