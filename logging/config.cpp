// The loader of log4crc.xml: reads the document, checks its root, builds the
// per-appender depth table, then applies each element of the root in document
// order (categories, appenders, layouts, rolling policies, options).
#include "logging/inc/config.h"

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
// In bytes, like the result of log4c_parse_size: a new size window takes it when its maxsize is
// missing or comes to 0. "20KB" gives the same number, 20 << 10 = 20480.
constexpr int kDefaultMaxSize = 20480;
constexpr int kDefaultMaxNum = 5;

// Records this loader attached to appenders and policies. Their owners never
// release them, so the loader keeps them until the objects are deleted.
struct LoaderRecord {
    // The block's type is lost here, so `release` must be the function that matches what `record`
    // really points to.
    void *record;
    void (*release)(void *record);
    LoaderRecord *next;
};
LoaderRecord *g_loaderRecords = nullptr;

// Pushes the record on the front of the list, which then owns it. The caller is not told when the
// list node cannot be allocated and goes on using the record either way.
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

// Frees the two strings copied by loadRollingFile and the record around them. The policy the
// record points to is borrowed and is not released here.
void releaseRollingFile(void *record)
{
    auto *file = static_cast<log4c_rollingfile_udata *>(record);
    platform().free(file->logdir);
    platform().free(file->prefix);
    platform().free(file);
}

// For records that own no further block, such as the size window; it gives the platform's free the
// signature keepRecord expects.
void releaseBlock(void *record) { platform().free(record); }

// Exact and case-sensitive. A null text equals nothing, not even an empty string, so nodes without
// a name or value simply fail to match.
bool equals(const char *text, std::string_view expected) { return text && std::string_view(text) == expected; }

bool equalsIgnoringCase(const char *text, std::string_view expected)
{
    return text && equalsIgnoringAsciiCase(text, expected);
}

// The attribute's node, or null when the element does not have it.
const sd_dom_node *attribute(const sd_dom_node *element, const char *name)
{
    return sd_dom_node_attribute(element, name);
}

// The attribute's value; null when the attribute is missing.
const char *attributeValue(const sd_dom_node *element, const char *name)
{
    const sd_dom_node *node = attribute(element, name);
    return node ? node->value : nullptr;
}

// What a diagnostic shows for a value: the value, or "(not set)" when it is
// missing or empty.
const char *shown(const char *value) { return value && value[0] ? value : kNotSet; }

// The indentation unit from its written form, in a block of its own.
char *allocatedIndentationUnit(const char *written)
{
    // The block is as long as the written form plus its terminator, so this relies on
    // indentationUnit never producing a unit longer than the text it reads.
    auto *unit = static_cast<char *>(sd_alloc_zeroed(strlen(written) + 1, 1));
    if (unit)
        indentationUnit(written, unit);
    // The caller owns the block; null means memory ran out.
    return unit;
}

// Options

void optionNocleanup(const sd_dom_node *option)
{
    g_log4c_config.nocleanup = configDecimal(option->value);
    if (g_log4c_config.nocleanup)
        sd_debug("deactivating log4c cleanup");
}

void optionBufsize(const sd_dom_node *option)
{
    // The result is never negative. 0 makes log4c_category_dispatch allocate for each message; up
    // to 16384 ("16KB") it uses its static blocks, and above that it takes two heap blocks of this
    // size for each message.
    g_log4c_config.bufsize = log4c_parse_size(option->value);
    if (g_log4c_config.bufsize)
        sd_debug("using fixed buffer size of %d bytes", g_log4c_config.bufsize);
    else
        sd_debug("using dynamic allocated buffer");
}

void optionDebug(const sd_dom_node *option)
{
    // This option is read from its "level" attribute, not from the element's text as most of the
    // others are; without the attribute the current level stays.
    const sd_dom_node *level = attribute(option, "level");
    if (!level)
        return;
    g_log4c_config.debug = configDecimal(level->value);
    sd_debug("activating log4c debugging. level = %d", g_log4c_config.debug);
}

void optionReread(const sd_dom_node *option)
{
    g_log4c_config.reread = configDecimal(option->value);
    sd_debug("log4crc reread is %d", g_log4c_config.reread);
    if (!g_log4c_config.reread)
        sd_debug("deactivating log4crc reread");
}

void optionNbmaxfile(const sd_dom_node *option)
{
    nbmaxfile = configDecimal(option->value);
    if (!nbmaxfile)
        sd_debug("deactivating log4c nbmaxfile");
}

void optionFilesize(const sd_dom_node *option)
{
    // Read as a plain decimal, not through log4c_parse_size, so a "KB" or "MB" suffix does not
    // multiply the number here as it does for bufsize.
    filesize = configDecimal(option->value);
    if (!filesize)
        sd_debug("deactivating log4c filesize");
}

void optionIndentation(const sd_dom_node *option)
{
    // Without a "type" attribute the present unit stays, whereas an attribute with no value still
    // replaces it, with the unit made from an empty text.
    const sd_dom_node *type = attribute(option, "type");
    if (!type)
        return;
    // A later option, or a later load, replaces the unit. When the new unit
    // cannot be allocated the previous one stays.
    char *unit = allocatedIndentationUnit(type->value ? type->value : "");
    if (unit) {
        // The old unit is freed only once its successor exists, so indent_unit never points to a
        // freed block.
        platform().free(indent_unit);
        indent_unit = unit;
    }
    sd_debug("activating log4c indentation");
}

// The options of log4c_options, in its order.
constexpr void (*kOptionApply[])(const sd_dom_node *option) = {
    optionNocleanup, optionBufsize, optionDebug, optionReread, optionNbmaxfile, optionFilesize, optionIndentation,
};
// This compares the counts, not the order. loadConfig calls entry i for the name at index i, so a
// new option must go into both tables at the same position.
static_assert(std::size(kOptionApply) == std::size(log4c_options));

// Element handlers

void loadConfig(const sd_dom_node *element)
{
    // Children that match no option name, comments included, are passed over without a message. A
    // repeated option is applied again, so the last one in the document wins.
    for (sd_list_node *it = sd_list_first(element->children); it; it = sd_list_next(it)) {
        const auto *option = static_cast<const sd_dom_node *>(it->data);
        for (size_t i = 0; i < std::size(log4c_options); ++i) {
            if (equals(option->name, log4c_options[i].name))
                kOptionApply[i](option);
        }
    }
}

// Changes just the settings whose attributes are present. On a later load, an attribute that has
// been removed from the document leaves the category with its earlier value.
void loadCategory(const sd_dom_node *element)
{
    const sd_dom_node *name = attribute(element, "name");
    if (!name) {
        sd_error("attribute \"name\" is missing");
        return;
    }
    // Makes the category and its missing ancestors on first use. Null means a name of 260
    // characters or more, or no memory; the rest of the element is then skipped.
    log4c_category *category = log4c_category_get(name->value ? name->value : "");
    if (!category)
        return;

    if (const sd_dom_node *priority = attribute(element, "priority"))
        log4c_category_set_priority(category, log4c_priority_from_string(priority->value));

    if (const sd_dom_node *additivity = attribute(element, "additivity")) {
        // Either word is accepted in any ASCII case. Any other value is reported and leaves the
        // additivity as it was.
        if (equalsIgnoringCase(additivity->value, log4c_word::notAdditive))
            log4c_category_set_additivity(category, 0);
        else if (equalsIgnoringCase(additivity->value, log4c_word::additive))
            log4c_category_set_additivity(category, 1);
        else
            sd_error("additivity value is invalid : %s", additivity->value ? additivity->value : "");
    }

    if (const sd_dom_node *appender = attribute(element, "appender"))
        log4c_category_set_appender(category, log4c_appender_get(appender->value ? appender->value : ""));
}

// Builds one record that the appender holds as its udata and the policy receives at its
// initialisation, so both work from the same logdir and prefix.
void loadRollingFile(const sd_dom_node *element, log4c_appender *appender)
{
    const char *logdir = attributeValue(element, "logdir");
    const char *prefix = attributeValue(element, "prefix");
    const sd_dom_node *policyName = attribute(element, "rollingpolicy");
    sd_debug("logdir='%s', prefix='%s', rollingpolicy='%s'", shown(logdir), shown(prefix),
             shown(policyName ? policyName->value : nullptr));

    // Without a policy name no record is made: a logdir or prefix on the element is shown in the
    // debug output but not kept, and the appender's udata is untouched.
    if (!policyName) {
        sd_debug("no rollingpolicy name specified--will default");
        return;
    }
    auto *record = static_cast<log4c_rollingfile_udata *>(sd_alloc_zeroed(1, sizeof(log4c_rollingfile_udata)));
    if (!record)
        return;
    // Copies, because the document tree these strings belong to is deleted at the end of
    // log4c_load_config.
    record->logdir = logdir ? sd_copy_string(logdir) : nullptr;
    record->prefix = prefix ? sd_copy_string(prefix) : nullptr;
    // A second load gives the appender a new record. The replaced one stays on the loader's list
    // and is freed with the others by log4c_release_loader_records.
    keepRecord(record, releaseRollingFile);

    log4c_rollingpolicy *policy = log4c_rollingpolicy_get(policyName->value ? policyName->value : "");
    // Set before the initialisation below, which is handed the record and must find it complete.
    record->policy = policy;
    log4c_appender_set_udata(appender, record);
    log4c_rollingpolicy_init(policy, record);
}

void loadAppender(const sd_dom_node *element)
{
    const sd_dom_node *name = attribute(element, "name");
    if (!name) {
        sd_error("attribute \"name\" is missing");
        return;
    }
    sd_debug("appender_load[name='%s'", shown(name->value));
    log4c_appender *appender = log4c_appender_get(name->value ? name->value : "");

    const sd_dom_node *type = attribute(element, "type");
    if (type) {
        sd_debug("appender type is '%s'", shown(type->value));
        log4c_appender_set_type(appender, log4c_appender_type_get(type->value));
        // Decided by the written type name, in any ASCII case, and not by the type object that the
        // look-up returned.
        if (equalsIgnoringCase(type->value, "rollingfile"))
            loadRollingFile(element, appender);
    }

    if (const sd_dom_node *layout = attribute(element, "layout"))
        log4c_appender_set_layout(appender, log4c_layout_get(layout->value ? layout->value : ""));
    sd_debug("]");
}

void loadLayout(const sd_dom_node *element)
{
    const sd_dom_node *name = attribute(element, "name");
    if (!name) {
        sd_error("attribute \"name\" is missing");
        return;
    }
    log4c_layout *layout = log4c_layout_get(name->value ? name->value : "");
    if (const sd_dom_node *type = attribute(element, "type"))
        log4c_layout_set_type(layout, log4c_layout_type_get(type->value));
}

// Gives the policy a size window on first sight and updates that same window afterwards. Updating
// in place matters because the policy and the loader's list both hold its address.
void loadSizeWindow(const sd_dom_node *element, log4c_rollingpolicy *policy)
{
    const char *maxsize = attributeValue(element, "maxsize");
    const char *maxnum = attributeValue(element, "maxnum");
    sd_debug("type='sizewin', maxsize='%s', maxnum='%s', rpolicyname='%s'", shown(maxsize), shown(maxnum),
             shown(policy->name));

    // Udata already on the policy is taken to be a size window; nothing here checks its type.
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
        // Zero stands for a missing, unreadable or non-positive size as well as a written "0"; all
        // of them get the default.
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
        // Initialises the policy again with the file record it already has, so that the changed
        // limits are taken up.
        log4c_rollingpolicy_init(policy, log4c_rollingpolicy_get_file_udata(policy));
    }
}

void loadRollingPolicy(const sd_dom_node *element)
{
    sd_debug("rollingpolicy_load[");
    const sd_dom_node *name = attribute(element, "name");
    if (!name) {
        sd_error("attribute \"name\" is missing");
        return;
    }
    log4c_rollingpolicy *policy = log4c_rollingpolicy_get(name->value ? name->value : "");
    // loadSizeWindow reads the policy's name directly, so a null policy must not get past this
    // point.
    if (!policy) {
        sd_debug("]");
        return;
    }
    if (const sd_dom_node *type = attribute(element, "type")) {
        // The type is set first because loadSizeWindow may initialise the policy.
        log4c_rollingpolicy_set_type(policy, log4c_rollingpolicy_type_get(type->value));
        if (equalsIgnoringCase(type->value, "sizewin"))
            loadSizeWindow(element, policy);
    }
    sd_debug("]");
}

// The loaders of log4c_elements, in its order.
constexpr void (*kElementLoad[])(const sd_dom_node *element) = {
    loadCategory, loadAppender, loadRollingPolicy, loadLayout, loadConfig,
};
static_assert(std::size(kElementLoad) == std::size(log4c_elements));

// The depth table: grown by the number of categories in this document, then
// cleared and filled with each appender that a category names, once.
void buildIndentTable(const sd_dom_node *root)
{
    // An upper bound on the entries needed: categories that name no appender, or share one, are
    // counted too.
    int categories = 0;
    for (sd_list_node *it = sd_list_first(root->children); it; it = sd_list_next(it)) {
        if (equals(static_cast<const sd_dom_node *>(it->data)->name, "category"))
            ++categories;
    }
    // Summed in 64 bits so that the comparison with INT32_MAX sees the true total. With 3 entries
    // held and 4 categories in the document, 7 are wanted.
    int64_t wanted = static_cast<int64_t>(indent_table_count) + categories;
    if (wanted > INT32_MAX)
        wanted = indent_table_count; // cannot grow further: keep what there is
    // Reached when there is neither an entry nor a category, so there is nothing to allocate or
    // clear.
    if (wanted <= 0)
        return;
    if (wanted != indent_table_count || !indent_table) {
        void *grown = sd_resize(indent_table, static_cast<size_t>(wanted) * sizeof(log4c_indent_entry));
        if (grown) {
            // The block may have moved, so pointers to entries taken before this are no longer
            // valid. The stream appender looks its entry up afresh for each event.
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
    // Covers the old entries and the added ones, whose memory has not been set yet. It also means
    // that each load starts the call depths again from zero.
    for (int i = 0; i < indent_table_count; ++i) {
        indent_table[i].name[0] = '\0';
        indent_table[i].depth = 0;
    }

    // The names kept so far, found by hashing, so that many categories load
    // in time linear in their number; without memory for it, by a walk.
    sd_hash *kept = sd_hash_new(0, nullptr);
    // Entries 0 to filled - 1 are in use; the rest keep the empty name that marks them free.
    int filled = 0;
    // `kept` is captured by reference: once the hash is dropped in the loop below, later calls
    // walk the table instead.
    auto isKept = [&](const char *name) {
        if (kept)
            return sd_hash_find(kept, name) != nullptr;
        for (int i = 0; i < filled; ++i)
            if (strcmp(indent_table[i].name, name) == 0)
                return true;
        return false;
    };
    // The bound on `filled` matters when the table could not grow: the appenders that come later
    // in the document then have no entry.
    for (sd_list_node *it = sd_list_first(root->children); it && filled < indent_table_count; it = sd_list_next(it)) {
        const auto *element = static_cast<const sd_dom_node *>(it->data);
        if (!equals(element->name, "category"))
            continue;
        const sd_dom_node *appender = attribute(element, "appender");
        if (!appender)
            continue;
        const char *name = appender->value ? appender->value : "";
        size_t length = strlen(name);
        if (length >= sizeof indent_table[0].name) {
            // Cutting it would give the depth of this appender to another one
            // whose name is the cut text; such an appender keeps no depth.
            sd_error("appender name of %d characters is too long to keep its depth",
                     static_cast<int>(length > INT32_MAX ? INT32_MAX : length));
            continue;
        }
        // An empty name is never kept: an empty entry is a free one.
        if (length == 0 || isKept(name))
            continue;
        // Categories naming "a", "b" and "a" fill two entries, as the third is found by isKept.
        log4c_indent_entry &entry = indent_table[filled++];
        memcpy(entry.name, name, length + 1);
        // The key lies in the table itself, which does not move during this loop. If a name cannot
        // be added, the hash would miss it and let a duplicate in, so it is dropped; the walk
        // still sees this entry.
        if (kept && !sd_hash_put(kept, entry.name, &entry)) {
            sd_hash_delete(kept);
            kept = nullptr;
        }
    }
    sd_hash_delete(kept);
}

} // namespace

// Turns "10KB" into 10 << 10 = 10240 and "3GB", which is 3221225472, into the limit 2147483647.
// Text without a positive number gives 0, which callers treat as no size given.
int log4c_parse_size(const char *text)
{
    // Held in 64 bits so that even the largest 32-bit number stays below 2^61 when shifted by 30.
    int64_t number = configDecimal(text);
    // This return also comes before strlen, so a missing attribute, passed as null, relies on
    // configDecimal answering it with 0.
    if (number <= 0)
        return 0;
    size_t length = strlen(text);
    // The suffix counts only with a capital B at the very end: "10K" and "10kb" both stay 10.
    // "12B" has the digit 2 in the unit's place, so it is reported and stays 12.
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

// Releases the newest record first. Appenders and policies still point to these records, so it
// must run after their last use; a second call finds an empty list.
void log4c_release_loader_records(void)
{
    while (g_loaderRecords) {
        LoaderRecord *kept = g_loaderRecords;
        g_loaderRecords = kept->next;
        kept->release(kept->record);
        platform().free(kept);
    }
}

// Returns 0 once the document has been applied and -1 when it is refused. All refusals come before
// the first setting is changed, while a faulty element later on is reported and does not change
// the result.
int log4c_load_config(const char *path)
{
    sd_debug("parsing file '%s'\n", path ? path : "(null)");
    if (!path)
        return -1;
    // The counter that log4c_category_set_priority also raises. It goes up before the file is
    // read, so it changes even when the load then fails.
    ++log4c_category_generation;

    // An empty node for the reader to fill: after a successful read it is the root element itself.
    // Each return from here on must delete it.
    sd_dom_node *tree = sd_dom_node_new(nullptr, nullptr);
    if (!tree)
        return -1;
    if (sd_dom_read_file(tree, path) != 0) {
        sd_dom_node_delete(tree);
        return -1;
    }
    if (!equals(tree->name, log4c_root_element)) {
        sd_error("invalid root name %s", tree->name ? tree->name : "");
        sd_dom_node_delete(tree);
        return -1;
    }
    if (const sd_dom_node *version = attribute(tree, "version")) {
        // Compared as text, not as a number, so a different spelling of the same version is
        // refused. A document without the attribute is accepted.
        if (!equals(version->value, log4c_version)) {
            sd_error("version mismatch: %s != %s", log4c_version, version->value ? version->value : "");
            sd_dom_node_delete(tree);
            return -1;
        }
    }
    if (const sd_dom_node *cleanup = attribute(tree, "cleanup")) {
        sd_debug("attribute \"cleanup\" is deprecated");
        // The sense is reversed: cleanup="0" sets nocleanup to 1. A nocleanup option in the
        // document is applied later and overrides this.
        g_log4c_config.nocleanup = configDecimal(cleanup->value) == 0 ? 1 : 0;
    }

    buildIndentTable(tree);

    // Elements with unknown names are passed over. Where two elements set the same thing on the
    // same object, the later one wins.
    for (sd_list_node *it = sd_list_first(tree->children); it; it = sd_list_next(it)) {
        const auto *element = static_cast<const sd_dom_node *>(it->data);
        for (size_t i = 0; i < std::size(log4c_elements); ++i) {
            if (equals(element->name, log4c_elements[i].name))
                kElementLoad[i](element);
        }
    }
    // Names and values in the tree end here, so a handler must copy any text it wants to keep.
    sd_dom_node_delete(tree);
    return 0;
}
