/*
 * Unloads the logging library, then resets the global options, rotation values and indentation
 * state to their starting values.
 */
#include "tests/common/logging_reset.h"

#include "logging/inc/config.h"
#include "logging/inc/indent.h"
#include "logging/inc/init.h"

namespace tuxantest {

void resetLogging()
{
    log4c_unload();
    g_log4c_config = {};
    nbmaxfile = 0;
    filesize = 0;
    indent_mark = LOG4C_MARK_PLAIN;
    indent_depth = 0;
}

} // namespace tuxantest
