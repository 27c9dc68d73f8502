// The loader of log4crc.xml: reads the document and walks it, making the
// per-appender depth table, then applying each element of the root in
// document order (categories, appenders, layouts, rolling policies, options).
#include "logging/inc/config.h"
#include "logging/inc/configuration_walk.h"

#include <stdint.h>
#include <string.h>

#include <string_view>

#include "logging/inc/appender.h"
#include "logging/inc/category.h"
#include "logging/inc/indent.h"
#include "logging/inc/layout.h"
#include "logging/inc/loader.h"
#include "logging/inc/rollingpolicy.h"
#include "logging/inc/vocabulary.h"
#include "platform/platform.h"
#include "base/ascii.h"
#include "support/log4crc_values.h"
#include "support/diag.h"
#include "support/domnode.h"
#include "support/hash.h"
#include "support/helpers.h"

namespace {

constexpr const char kNotSet[] = "(not set)";
constexpr int kDefaultMaxSize = 20480;
constexpr int kDefaultMaxNum = 5;

// Records this loader attached to appenders and policies. Their owners never
// release them, so the loader keeps them until the objects are deleted.
struct LoaderRecord {
    void *record;
    void (*release)(void *record);
    LoaderRecord *next;
};
LoaderRecord *g_loaderRecords = nullptr;

void keepRecord(void *record, void (*release)(void *))
{
    auto *kept = static_cast<LoaderRecord *>(sd_alloc_zeroed(1, sizeof(LoaderRecord)));
    if (!kept) {
        // Not tracked: it outlives the objects instead of dangling.
        return;
    }
    kept->record = record;
    kept->release = release;
    kept->next = g_loaderRecords;
    g_loaderRecords = kept;
}

void releaseRollingFile(void *record)
{
    auto *file = static_cast<log4c_rollingfile_udata *>(record);
    platform().free(file->logdir);
    platform().free(file->prefix);
    platform().free(file);
}

void releaseBlock(void *record) { platform().free(record); }

bool equalsIgnoringCase(const char *text, std::string_view expected)
{
    return text && equalsIgnoringAsciiCase(text, expected);
}

// What a diagnostic shows for a value: the value, or "(not set)" when it is
// missing or empty.
const char *shown(const char *value) { return value && value[0] ? value : kNotSet; }

// The indentation unit from its written form, in a block of its own.
char *allocatedIndentationUnit(const char *written)
{
    auto *unit = static_cast<char *>(sd_alloc_zeroed(strlen(written) + 1, 1));
    if (unit)
        indentationUnit(written, unit);
    return unit;
}

// Options

void optionNocleanup(const LogConfigOption &option)
{
    g_log4c_config.nocleanup = configDecimal(option.text);
    if (g_log4c_config.nocleanup)
        sd_debug("deactivating log4c cleanup");
}

void optionBufsize(const LogConfigOption &option)
{
    g_log4c_config.bufsize = log4c_parse_size(option.text);
    if (g_log4c_config.bufsize)
        sd_debug("using fixed buffer size of %d bytes", g_log4c_config.bufsize);
    else
        sd_debug("using dynamic allocated buffer");
}

void optionDebug(const LogConfigOption &option)
{
    if (!option.attribute)
        return;
    g_log4c_config.debug = configDecimal(option.attribute);
    sd_debug("activating log4c debugging. level = %d", g_log4c_config.debug);
}

void optionReread(const LogConfigOption &option)
{
    g_log4c_config.reread = configDecimal(option.text);
    sd_debug("log4crc reread is %d", g_log4c_config.reread);
    if (!g_log4c_config.reread)
        sd_debug("deactivating log4crc reread");
}

void optionNbmaxfile(const LogConfigOption &option)
{
    nbmaxfile = configDecimal(option.text);
    if (!nbmaxfile)
        sd_debug("deactivating log4c nbmaxfile");
}

void optionFilesize(const LogConfigOption &option)
{
    filesize = configDecimal(option.text);
    if (!filesize)
        sd_debug("deactivating log4c filesize");
}

void optionIndentation(const LogConfigOption &option)
{
    if (!option.attribute)
        return;
    // A later option, or a later load, replaces the unit. When the new unit
    // cannot be allocated the previous one stays.
    char *unit = allocatedIndentationUnit(option.attribute);
    if (unit) {
        platform().free(indent_unit);
        indent_unit = unit;
    }
    sd_debug("activating log4c indentation");
}

// The options of log4c_options, in its order.
constexpr void (*kOptionApply[])(const LogConfigOption &option) = {
    optionNocleanup, optionBufsize, optionDebug, optionReread, optionNbmaxfile, optionFilesize, optionIndentation,
};
static_assert(std::size(kOptionApply) == std::size(log4c_options));

void loadRollingFile(const LogConfigAppender &element, log4c_appender *appender)
{
    sd_debug("logdir='%s', prefix='%s', rollingpolicy='%s'", shown(element.logdir), shown(element.prefix),
             shown(element.rollingpolicy));

    if (!element.rollingpolicy) {
        sd_debug("no rollingpolicy name specified--will default");
        return;
    }
    auto *record = static_cast<log4c_rollingfile_udata *>(sd_alloc_zeroed(1, sizeof(log4c_rollingfile_udata)));
    if (!record)
        return;
    record->logdir = element.logdir ? sd_copy_string(element.logdir) : nullptr;
    record->prefix = element.prefix ? sd_copy_string(element.prefix) : nullptr;
    keepRecord(record, releaseRollingFile);

    log4c_rollingpolicy *policy = log4c_rollingpolicy_get(element.rollingpolicy);
    record->policy = policy;
    log4c_appender_set_udata(appender, record);
    log4c_rollingpolicy_init(policy, record);
}

void loadSizeWindow(const LogConfigRollingPolicy &element, log4c_rollingpolicy *policy)
{
    const char *maxsize = element.maxsize;
    const char *maxnum = element.maxnum;
    sd_debug("type='sizewin', maxsize='%s', maxnum='%s', rpolicyname='%s'", shown(maxsize), shown(maxnum),
             shown(policy->name));

    auto *window = static_cast<log4c_sizewin_udata *>(log4c_rollingpolicy_get_udata(policy));
    if (!window) {
        sd_debug("creating new sizewin udata for this policy");
        window = static_cast<log4c_sizewin_udata *>(sd_alloc_zeroed(1, sizeof(log4c_sizewin_udata)));
        if (!window)
            return;
        window->maxsize = kDefaultMaxSize;
        window->maxnum = kDefaultMaxNum;
        keepRecord(window, releaseBlock);
        log4c_rollingpolicy_set_udata(policy, window);
        window->maxsize = log4c_parse_size(maxsize);
        if (window->maxsize == 0) {
            // The text as written, an empty one included; a missing one
            // shows as not set.
            sd_debug("When parsing %s a size of 0 was returned. Default size %d will be used",
                     maxsize ? maxsize : kNotSet, kDefaultMaxSize);
            window->maxsize = kDefaultMaxSize;
        }
        window->maxnum = configDecimal(maxnum);
    } else {
        sd_debug("policy already has a sizewin udata--just updating params");
        window->maxsize = log4c_parse_size(maxsize);
        window->maxnum = configDecimal(maxnum);
        log4c_rollingpolicy_init(policy, log4c_rollingpolicy_get_file_udata(policy));
    }
}

// The library's reader of the walk: makes the objects the file describes.
class Loader final : public LogConfigReader {
public:
    void refuse(LogConfigRefusal why, const char *found) override
    {
        if (why == LogConfigRefusal::rootName)
            sd_error("invalid root name %s", found);
        else
            sd_error("version mismatch: %s != %s", log4c_version, found);
    }

    void accepted(const sd_dom_node &, const char *cleanup) override
    {
        if (cleanup) {
            sd_debug("attribute \"cleanup\" is deprecated");
            g_log4c_config.nocleanup = configDecimal(cleanup) == 0 ? 1 : 0;
        }
    }

    // The depth table: grown by the number of categories in this document,
    // then cleared and filled with each appender that a category names, once.
    void categoryCount(int categories) override
    {
        int64_t wanted = static_cast<int64_t>(indent_table_count) + categories;
        if (wanted > INT32_MAX)
            wanted = indent_table_count; // cannot grow further: keep what there is
        if (wanted <= 0)
            return;
        if (wanted != indent_table_count || !indent_table) {
            void *grown = sd_resize(indent_table, static_cast<size_t>(wanted) * sizeof(log4c_indent_entry));
            if (grown) {
                indent_table = static_cast<log4c_indent_entry *>(grown);
                indent_table_count = static_cast<int>(wanted);
            } else {
                // Out of memory: the table keeps its size, so the count stays
                // that of the entries actually held.
                sd_error("cannot grow the depth table to %d entries", static_cast<int>(wanted));
                if (!indent_table)
                    return;
            }
        }
        for (int i = 0; i < indent_table_count; ++i) {
            indent_table[i].name[0] = '\0';
            indent_table[i].depth = 0;
        }
        // The names kept so far, found by hashing, so that many categories
        // load in time linear in their number; without memory for it, by a walk.
        kept_ = sd_hash_new(0, nullptr);
        filling_ = true;
    }

    void categoryAppender(const char *name) override
    {
        if (!filling_ || !name || filled_ >= indent_table_count)
            return;
        size_t length = strlen(name);
        if (length >= sizeof indent_table[0].name) {
            // Cutting it would give the depth of this appender to another one
            // whose name is the cut text; such an appender keeps no depth.
            sd_error("appender name of %d characters is too long to keep its depth",
                     static_cast<int>(length > INT32_MAX ? INT32_MAX : length));
            return;
        }
        // An empty name is never kept: an empty entry is a free one.
        if (length == 0 || isKept(name))
            return;
        log4c_indent_entry &entry = indent_table[filled_++];
        memcpy(entry.name, name, length + 1);
        if (kept_ && !sd_hash_put(kept_, entry.name, &entry)) {
            sd_hash_delete(kept_);
            kept_ = nullptr;
        }
    }

    void category(const LogConfigCategory &element) override
    {
        endDepthTable();
        if (!element.name) {
            sd_error("attribute \"name\" is missing");
            return;
        }
        log4c_category *category = log4c_category_get(element.name);
        if (!category)
            return;

        if (element.priority)
            log4c_category_set_priority(category, log4c_priority_from_string(element.priority));

        if (element.additivity) {
            if (equalsIgnoringCase(element.additivity, log4c_word::notAdditive))
                log4c_category_set_additivity(category, 0);
            else if (equalsIgnoringCase(element.additivity, log4c_word::additive))
                log4c_category_set_additivity(category, 1);
            else
                sd_error("additivity value is invalid : %s", element.additivity);
        }

        if (element.appender)
            log4c_category_set_appender(category, log4c_appender_get(element.appender));
    }

    void appender(const LogConfigAppender &element) override
    {
        endDepthTable();
        if (!element.name) {
            sd_error("attribute \"name\" is missing");
            return;
        }
        sd_debug("appender_load[name='%s'", shown(element.name));
        log4c_appender *appender = log4c_appender_get(element.name);

        if (element.type) {
            sd_debug("appender type is '%s'", shown(element.type));
            log4c_appender_set_type(appender, log4c_appender_type_get(element.type));
            if (equalsIgnoringCase(element.type, "rollingfile"))
                loadRollingFile(element, appender);
        }

        if (element.layout)
            log4c_appender_set_layout(appender, log4c_layout_get(element.layout));
        sd_debug("]");
    }

    void rollingPolicy(const LogConfigRollingPolicy &element) override
    {
        endDepthTable();
        sd_debug("rollingpolicy_load[");
        if (!element.name) {
            sd_error("attribute \"name\" is missing");
            return;
        }
        log4c_rollingpolicy *policy = log4c_rollingpolicy_get(element.name);
        if (!policy) {
            sd_debug("]");
            return;
        }
        if (element.type) {
            log4c_rollingpolicy_set_type(policy, log4c_rollingpolicy_type_get(element.type));
            if (equalsIgnoringCase(element.type, "sizewin"))
                loadSizeWindow(element, policy);
        }
        sd_debug("]");
    }

    void layout(const LogConfigLayout &element) override
    {
        endDepthTable();
        if (!element.name) {
            sd_error("attribute \"name\" is missing");
            return;
        }
        log4c_layout *layout = log4c_layout_get(element.name);
        if (element.type)
            log4c_layout_set_type(layout, log4c_layout_type_get(element.type));
    }

    void option(const LogConfigOption &option) override
    {
        endDepthTable();
        kOptionApply[option.index](option);
    }

    void finished() override { endDepthTable(); }

    ~Loader() { endDepthTable(); }

private:
    bool isKept(const char *name) const
    {
        if (kept_)
            return sd_hash_find(kept_, name) != nullptr;
        for (int i = 0; i < filled_; ++i)
            if (strcmp(indent_table[i].name, name) == 0)
                return true;
        return false;
    }

    void endDepthTable()
    {
        sd_hash_delete(kept_);
        kept_ = nullptr;
        filling_ = false;
    }

    sd_hash *kept_ = nullptr;
    bool filling_ = false;
    int filled_ = 0;
};

} // namespace

int log4c_parse_size(const char *text)
{
    int64_t number = configDecimal(text);
    if (number <= 0)
        return 0;
    size_t length = strlen(text);
    if (length > 0 && text[length - 1] == 'B') {
        char unit = length > 1 ? text[length - 2] : '\0';
        if (unit == 'G')
            number <<= 30;
        else if (unit == 'K')
            number <<= 10;
        else if (unit == 'M')
            number <<= 20;
        else
            sd_debug("Wrong suffix parsing size in bytes for string %s, ignoring suffix", text);
    }
    // Sizes of 2 GB and more do not fit the 32-bit values that hold them:
    // they stop at the largest one.
    if (number > INT32_MAX)
        number = INT32_MAX;
    sd_debug("Parsed size parameter %s to value %ld", text, static_cast<long>(number));
    return static_cast<int>(number);
}

void log4c_release_loader_records(void)
{
    while (g_loaderRecords) {
        LoaderRecord *kept = g_loaderRecords;
        g_loaderRecords = kept->next;
        kept->release(kept->record);
        platform().free(kept);
    }
}

int log4c_load_config(const char *path)
{
    sd_debug("parsing file '%s'\n", path ? path : "(null)");
    if (!path)
        return -1;
    ++log4c_category_generation;

    sd_dom_node *tree = sd_dom_node_new(nullptr, nullptr);
    if (!tree)
        return -1;
    if (sd_dom_read_file(tree, path) != 0) {
        sd_dom_node_delete(tree);
        return -1;
    }
    Loader loader;
    const bool accepted = log4c_walk_config(*tree, loader);
    sd_dom_node_delete(tree);
    return accepted ? 0 : -1;
}
