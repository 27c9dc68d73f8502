// The logging start-up on an arbitrary log4crc.xml, a few trace lines through
// whatever it configured, then the shutdown: no crash, no UB, no leak, and the
// library always ends stopped.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/sandbox.h"
#include "logging/inc/category.h"
#include "logging/inc/config.h"
#include "logging/inc/indent.h"
#include "logging/inc/init.h"

namespace {

const char *const kConfigName = "log4crc.xml";

void writeConfig(const uint8_t *data, size_t size)
{
    std::string path = sandbox::directory() + "/" + kConfigName;
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sandbox::install();
    sandbox::clear(kConfigName);
    writeConfig(data, size);

    // Every input starts from a library as loaded.
    g_log4c_config = log4c_config{};
    nbmaxfile = 0;
    filesize = 0;
    indent_mark = LOG4C_MARK_PLAIN;
    indent_depth = 0;

    int started = log4c_init(sandbox::directory().c_str(), "ERROR", "TUXAN");
    if (started != 0 && started != -1)
        abort();
    if (log4c_is_initialized() != (started == 0))
        abort();

    log4c_category *trace = log4c_category_get("TUXAN");
    log4c_category_log_entry(trace, LOG4C_PRIORITY_INFO, "[Entree %s %n %999999d]");
    log4c_category_log(trace, LOG4C_PRIORITY_DEBUG, "valeur = %s");
    log4c_category_log(log4c_category_get("root"), LOG4C_PRIORITY_ERROR, "racine");
    log4c_category_log_exit(trace, LOG4C_PRIORITY_INFO, "[Sortie code retour : 0x0]");

    if (log4c_fini() != 0)
        abort();
    // A failed start-up and nocleanup both keep their objects: release them,
    // so that the next input finds empty factories.
    g_log4c_config.nocleanup = 0;
    log4c_init_count = 1;
    log4c_fini();
    if (log4c_is_initialized())
        abort();
    return 0;
}
