// The whole `tuxan lint` run on arbitrary bytes, as brelo.ini or as
// log4crc.xml (the kind told by the file's first bytes, as the tool tells
// it): its exit status is 1 exactly when a finding is an error (0 else), each
// line number it prints exists in the file, and its JSON parses and holds the
// same findings.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.h"
#include "fuzz/sandbox.h"
#include "tools/commands/command.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// The run's exit status, with what it wrote to standard output and error.
int lint(const std::string &path, bool json, std::string &out, std::string &err)
{
    Options options;
    options.command = "lint";
    options.files = {path};
    options.json = json;
    options.colour = "never";
    std::ostringstream outText, errText;
    std::streambuf *const outBefore = std::cout.rdbuf(outText.rdbuf());
    std::streambuf *const errBefore = std::cerr.rdbuf(errText.rdbuf());
    const int status = kLintCommand.run(options);
    std::cout.rdbuf(outBefore);
    std::cerr.rdbuf(errBefore);
    out = outText.str();
    err = errText.str();
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sandbox::install();
    FuzzInput input(data, size);
    const bool asXml = input.flag();
    const std::string bytes(input.rest());
    const std::string path = sandbox::directory() + (asXml ? "/log4crc.xml" : "/brelo.ini");
    sandbox::clear("");
    FILE *file = fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fclose(file);
    const int lines = profileLines(bytes);

    std::string out, err;
    const int status = lint(path, false, out, err);
    // "FILE:LINE: severity: ..." or "FILE: severity: ...", one a line.
    const std::string prefix = path + ":";
    bool error = false;
    std::istringstream printed(err);
    for (std::string line; std::getline(printed, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue; // the continuation of a message that held a line end
        size_t at = prefix.size();
        if (at < line.size() && line[at] >= '0' && line[at] <= '9') {
            const long number = strtol(line.c_str() + at, nullptr, 10);
            check(number >= 1 && number <= lines);
        }
        error = error || line.find(": error: ") != std::string::npos;
    }
    check(status == (error ? 1 : 0));

    const int jsonStatus = lint(path, true, out, err);
    check(jsonStatus == status);
    const nlohmann::json document = nlohmann::json::parse(out, nullptr, false);
    check(!document.is_discarded() && document.contains("findings") && document["findings"].is_array());
    bool jsonError = false;
    for (const nlohmann::json &finding : document["findings"]) {
        jsonError = jsonError || finding.value("severity", "") == "error";
        if (finding.contains("line") && finding["line"].is_number_integer() && finding["line"].get<long>() != 0)
            check(finding["line"].get<long>() >= 1 && finding["line"].get<long>() <= lines);
    }
    check(jsonError == error);
    return 0;
}
