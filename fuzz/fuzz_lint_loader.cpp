// The lint's prediction against the loader on the same bytes of brelo.ini:
// the refusal the lint names (its code), or none, is what the loader returns
// when it reads that file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "config/initbri.h"
#include "config/tables.h"
#include "fuzz/sandbox.h"
#include "platform/host/environment.h"
#include "tools/findings.h"
#include "tools/lint_profile.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = [] {
        sandbox::install();
        // The trace start-up finds no log4crc.xml (its folder lies outside
        // the sandbox): tracing stays off.
        platform_set_variable("ALLUSERSPROFILE", sandbox::directory().c_str());
        return sandbox::directory() + "/brelo.ini";
    }();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    FILE *out = fopen(path.c_str(), "wb");
    check(out != nullptr);
    check(bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    fclose(out);

    uint16_t predicted = 0;
    for (const Finding &finding : lintProfile(bytes, "brelo.ini", FixProofs::left))
        if (finding.code)
            predicted = *finding.code;
    check(copyText(g_config.configPath, sizeof g_config.configPath, path.c_str()));
    const uint16_t loaded = usInitialiser();
    if (loaded != predicted) {
        fprintf(stderr, "the lint predicts 0x%x, the loader returns 0x%x\n", predicted, loaded);
        abort();
    }
    return 0;
}
