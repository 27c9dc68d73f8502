// Start-up and shutdown of the logging library: registers the built-in types,
// loads "<directory>\log4crc.xml", installs the named appenders on "root";
// shutdown releases the indentation state and, unless told not to, every
// object of the four factories.
#include "logging/inc/init.h"

#include <string.h>

#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "logging/inc/config.h"
#include "logging/inc/factory.h"
#include "logging/inc/indent.h"
#include "logging/inc/layout.h"
#include "logging/inc/loader.h"
#include "logging/inc/rollingpolicy.h"
#include "logging/inc/vocabulary.h"
#include "logging/rotation.h"
#include "platform/platform.h"
#include "support/locations.h"
#include "support/trust.h"
#include "support/diag.h"
#include "support/helpers.h"

int log4c_init_count = 0;

namespace {

constexpr size_t kDirectorySize = 261; // at most 260 characters
constexpr size_t kPathSize = 255;      // at most 254 characters

// Whether a bounded format of `length` characters fitted its buffer.
bool fits(int length, size_t size) { return length >= 0 && static_cast<size_t>(length) < size; }

enum class ConfigFileState { Unopenable, Empty, NotEmpty };

// An empty file is refused before loading; a file that cannot be opened
// passes, the load reports it.
ConfigFileState configFileState(const char *path)
{
    FILE *file = platform().fopen(path, "r");
    if (!file)
        return ConfigFileState::Unopenable;
    char first;
    bool empty = platform().fread(&first, 1, 1, file) == 0;
    platform().fclose(file);
    return empty ? ConfigFileState::Empty : ConfigFileState::NotEmpty;
}

void installOnRoot(const char *appenderName)
{
    if (appenderName)
        log4c_category_set_appender(log4c_category_get(log4c_root_category), log4c_appender_get(appenderName));
}

int failStart()
{
    log4c_init_count = 0;
    sd_debug("]");
    return -1;
}

void deleteFactory(sd_factory *&factory)
{
    if (factory) {
        sd_factory_delete(factory);
        factory = nullptr;
    }
}

// The categories, appenders, layouts and rolling policies, in this order, and
// the records the loader attached to them.
void deleteObjects()
{
    ++log4c_category_generation;
    deleteFactory(log4c_category_factory);
    deleteFactory(log4c_appender_factory);
    deleteFactory(log4c_layout_factory);
    deleteFactory(log4c_rollingpolicy_factory);
    log4c_release_loader_records();
}

void releaseIndentation()
{
    platform().free(indent_unit);
    indent_unit = nullptr;
    // The count goes with the array: an absent table has no entries, so no
    // later lookup walks a released array.
    platform().free(indent_table);
    indent_table = nullptr;
    indent_table_count = 0;
}

} // namespace

int log4c_init(const char *directory, const char *firstAppender, const char *secondAppender)
{
    sd_debug("log4c_init[");
    if (log4c_init_count != 0) {
        sd_debug("log4c already initialized ]");
        return 0;
    }
    log4c_init_count = 1;
    sd_debug("intializing default types: appenders, layouts, rollingpolicies");
    for (const log4c_layout_type *type : log4c_builtin_layout_types)
        log4c_layout_type_set(type);
    for (const log4c_appender_type *type : log4c_builtin_appender_types)
        log4c_appender_type_set(type);

    // A directory or a path that does not fit its buffer is refused whole:
    // cut, it would name another directory.
    if (!directory) {
        sd_error("no configuration directory given");
        return failStart();
    }
    char expanded[kDirectorySize] = {};
    switch (expandConfiguredPath(directory, expanded, sizeof expanded)) {
    case PathExpansion::kExpanded:
        break;
    case PathExpansion::kTooLong: {
        size_t directoryLength = strlen(directory);
        sd_error("configuration directory of %d characters is too long (at most %d)",
                 directoryLength > 99999 ? 99999 : static_cast<int>(directoryLength),
                 static_cast<int>(kDirectorySize - 1));
        return failStart();
    }
    case PathExpansion::kUnexpanded:
        // Unexpanded, it would name a directory under the current one.
        sd_error("configuration directory %s cannot be expanded", expanded);
        return failStart();
    }

    char basePath[kPathSize];
    char filePath[kPathSize];
    if (!fits(platform_snprintf(basePath, sizeof basePath, "%s\\log4crc", expanded), sizeof basePath) ||
        !fits(platform_snprintf(filePath, sizeof filePath, "%s.xml", basePath), sizeof filePath)) {
        sd_error("configuration path %s\\log4crc.xml is too long (at most %d characters)", expanded,
                 static_cast<int>(kPathSize - 1));
        return failStart();
    }

    const ConfigFileState fileState = configFileState(filePath);
    // A file that another user could have put or changed there is not read:
    // its appenders would write where that user chose. Tracing stays off, as
    // for a file that cannot be loaded.
    if (fileState != ConfigFileState::Unopenable &&
        !configFileTrusted(filePath, ConfigFileKind::kLoggingConfiguration)) {
        log4c_init_count = 0;
        return -1;
    }
    if (fileState == ConfigFileState::Empty) {
        // This refusal closes no diagnostic frame.
        sd_error("file %s empty", filePath);
        log4c_init_count = 0;
        return -1;
    }
    sd_debug("checking for conf file at '%s'", basePath);
    // The check feeds nothing but its diagnostic: without SD_ERROR it is
    // skipped, which spares every retry of a missing file a system call.
    if (sd_error_enabled() && platform().access(basePath, 4) != 0) {
        time_t changeTime;
        if (sd_stat_ctime(basePath, &changeTime) != 0)
            sd_error("sd_stat_ctime %s failed", basePath);
    }

    // The same path as above, formed from the directory in one step.
    platform_snprintf(filePath, sizeof filePath, "%s\\log4crc.xml", expanded);
    // A file that would not open a moment ago fails the load the same way:
    // its reader opens it alike and gives up, changing nothing. Unless a
    // diagnostic of the load's own would show, that open is not repeated; so
    // a start-up retried at every call without a trace configuration costs
    // one look-up of the file. (A file that appears between the two opens is
    // then seen by the next call.)
    const bool loadCanOnlyFail = fileState == ConfigFileState::Unopenable && !sd_debug_enabled() && !sd_error_enabled();
    int result = 0;
    if (loadCanOnlyFail || log4c_load_config(filePath) == -1) {
        sd_error("loading %s failed", filePath);
        log4c_init_count = 0;
        result = -1;
    } else {
        sd_debug("loading %s succeeded", filePath);
    }

    installOnRoot(firstAppender);
    installOnRoot(secondAppender);
    sd_debug("]");
    return result;
}

int log4c_is_initialized(void) { return log4c_init_count == 1 ? 1 : 0; }

int log4c_fini(void)
{
    releaseIndentation();

    sd_debug("log4c_fini[");
    if (g_log4c_config.nocleanup) {
        sd_debug("not cleaning up--nocleanup specified in conf");
    } else if (log4c_init_count == 0) {
        sd_debug("not cleaning up--log4c not initialized");
    } else {
        --log4c_init_count;
        sd_debug("cleaning up category, appender, layout androllingpolicy instances");
        deleteObjects();
    }
    sd_debug("]");
    return 0;
}

void log4c_unload(void)
{
    releaseIndentation();
    rotation_forget();
    deleteObjects();
    log4c_layout_types_release();
    log4c_appender_types_release();
    log4c_rollingpolicy_types_release();
    log4c_init_count = 0;
}
