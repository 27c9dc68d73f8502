// The lint passes on arbitrary bytes, as brelo.ini or as log4crc.xml (told
// apart as the tool tells them, or forced): every finding names the file, a
// kind and a line of it, at most one is the loader's refusal (an error with
// its code), and both the printed findings and their JSON can be written.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/sandbox.h"
#include "platform/profile/encoding.h"
#include "tools/findings.h"
#include "tools/lint_logconfig.h"
#include "tools/lint_profile.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

int xmlLines(std::string_view bytes)
{
    int lines = 1;
    for (char c : bytes)
        lines += c == '\n';
    return lines;
}

void checkFindings(const Findings &findings, const std::string &shown, int lines)
{
    int refusals = 0;
    for (const Finding &finding : findings) {
        check(finding.file == shown && !finding.kind.empty() && !finding.message.empty());
        check(finding.line >= 0 && finding.line <= lines);
        if (finding.code) {
            ++refusals;
            check(finding.severity == Severity::error);
        }
    }
    check(refusals <= 1);
    std::ostringstream printed;
    printFindings(printed, findings);
    check(!printed.str().empty() || findings.empty());
    (void)findingsJson(findings).dump(); // throws on text that is not UTF-8
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sandbox::install();
    FuzzInput input(data, size);
    const uint64_t how = input.integer(1);
    const std::string bytes(input.rest());
    const bool xml = how & 1 ? looksLikeLogConfig("brelo.ini", bytes) : how & 2;

    if (!xml) {
        const std::string shown = "brelo.ini";
        const Findings findings = lintProfile(bytes, shown);
        checkFindings(findings, shown, profileLines(profile_decoded(bytes)));
        return 0;
    }
    const std::string path = sandbox::directory() + "/log4crc.xml";
    FILE *out = fopen(path.c_str(), "wb");
    check(out != nullptr);
    check(bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    fclose(out);
    const std::string shown = "log4crc.xml";
    checkFindings(lintLogConfig(path, shown), shown, xmlLines(bytes));
    return 0;
}
