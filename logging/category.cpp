// Categories: the dotted-name tree, thresholds, and dispatch of a logged
// message to the one nearest appender.
#include "logging/inc/category.h"

#include <limits.h>
#include <string.h>

#include "logging/inc/appender.h"
#include "logging/inc/config.h"
#include "logging/inc/factory.h"
#include "logging/inc/indent.h"
#include "logging/inc/vocabulary.h"
#include "logging/registry.h"
#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"

namespace {

constexpr const char *kRootName = log4c_root_category;
constexpr size_t kNameSize = 260; // names of at most 259 characters
constexpr size_t kDynamicScratchSize = 512;
// Fixed-mode blocks up to this size are the two static blocks below, which
// need no heap and no room on a host thread's stack (callers serialise every
// dispatch); larger configured sizes take the two blocks from the heap.
constexpr size_t kFixedStaticLimit = 16 * 1024;
char g_fixedMessage[kFixedStaticLimit];
char g_fixedScratch[kFixedStaticLimit];

constexpr const sd_factory_ops *kCategoryFactoryOps =
    &kFactoryOps<log4c_category, log4c_category_new, log4c_category_delete, log4c_category_print>;

bool reachesAppender(const log4c_category *category)
{
    for (; category; category = category->parent)
        if (category->appender)
            return true;
    return false;
}

uint64_t currentTimestamp()
{
    FILETIME now = {};
    sd_current_time(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Hands the event to the appender of the nearest category, walking up only
// through additive categories.
void deliver(const log4c_category *category, log4c_event *event)
{
    for (; category; category = category->parent) {
        if (category->appender) {
            log4c_appender_append(category->appender, event);
            return;
        }
        if (!category->additive)
            return;
    }
}

void fillEvent(log4c_event *event, const log4c_category *category, const log4c_location *location, int priority,
               const char *message)
{
    event->category = category->name;
    event->priority = priority;
    event->message = message;
    event->rendered = nullptr;
    event->timestamp = currentTimestamp();
    event->location = location;
}

void dispatchDynamic(const log4c_category *category, const log4c_location *location, int priority, const char *text)
{
    char *scratch = static_cast<char *>(sd_alloc(kDynamicScratchSize));
    // The whole text, as formatting it with "%s" would give.
    char *message = sd_copy_string(text ? text : "(null)");
    if (scratch && message) {
        log4c_event event = {};
        event.buffer = {kDynamicScratchSize, 0, scratch};
        fillEvent(&event, category, location, priority, message);
        deliver(category, &event);
    }
    platform().free(message);
    platform().free(scratch);
}

// Formats `text` into `message` (bufsize bytes) and delivers it with the
// scratch block `scratch` (bufsize bytes).
void dispatchFixed(const log4c_category *category, const log4c_location *location, int priority, const char *text,
                   size_t bufsize, char *message, char *scratch)
{
    platform_snprintf(message, bufsize, "%s", text);
    size_t length = strlen(text);
    if (length >= bufsize)
        sd_error("truncating message of %d bytes (bufsize = %d)", length > INT_MAX ? INT_MAX : static_cast<int>(length),
                 static_cast<int>(bufsize));
    log4c_event event = {};
    event.buffer = {bufsize, bufsize, scratch};
    fillEvent(&event, category, location, priority, message);
    deliver(category, &event);
}

void dispatchFixedOnHeap(const log4c_category *category, const log4c_location *location, int priority, const char *text,
                         size_t bufsize)
{
    char *message = static_cast<char *>(sd_alloc(bufsize));
    char *scratch = static_cast<char *>(sd_alloc(bufsize));
    if (message && scratch)
        dispatchFixed(category, location, priority, text, bufsize, message, scratch);
    platform().free(scratch);
    platform().free(message);
}

void logWithMark(const log4c_category *category, int priority, const char *message, int mark)
{
    if (log4c_category_chained_priority(category) < priority)
        return;
    indent_mark = mark;
    static const log4c_location location = {"category.cpp", 0, "(nil)", nullptr};
    log4c_category_dispatch(category, &location, priority, message);
}

log4c_category *existing(const char *name)
{
    sd_hash_entry *entry = log4c_category_factory ? sd_hash_find(log4c_category_factory->instances, name) : nullptr;
    return entry ? static_cast<log4c_category *>(entry->data) : nullptr;
}

// The parent of the category called `name` (its own copy, cut at its dots
// here and whole again on return), made with every missing ancestor when
// needed. The name is cut at each dot from the last until an ancestor exists;
// then the missing ones are made from the highest down, each finding its own
// parent, made just before, in one look-up. No prefix is copied but into the
// name of the category it makes, and nothing recurses deeper than one level.
// Null when memory runs out.
log4c_category *ancestorOf(char *name)
{
    char *lastDot = strrchr(name, '.');
    if (!lastDot)
        return log4c_category_get(kRootName);
    const size_t length = strlen(name);
    const size_t parentLength = static_cast<size_t>(lastDot - name);
    *lastDot = '\0';
    log4c_category *parent = existing(name);
    while (!parent) {
        char *higher = strrchr(name, '.');
        if (!higher)
            break;
        *higher = '\0';
        parent = existing(name);
    }
    if (!parent)
        parent = log4c_category_get(name);
    for (size_t end = strlen(name); parent && end < parentLength; end = strlen(name)) {
        name[end] = '.';
        parent = log4c_category_get(name);
    }
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '\0')
            name[i] = '.';
    return parent;
}

} // namespace

unsigned log4c_category_generation = 0;

log4c_category *log4c_category_get(const char *name)
{
    if (!name)
        return nullptr;
    // Longer names are no category a configuration can use, and each one
    // would bring as many ancestors as it has dots.
    size_t length = strnlen(name, kNameSize);
    if (length >= kNameSize) {
        sd_error("category name of more than %d characters is refused", static_cast<int>(kNameSize - 1));
        return nullptr;
    }
    sd_factory *factory = factoryOnFirstUse(log4c_category_factory, "log4c_category_factory", kCategoryFactoryOps);
    return static_cast<log4c_category *>(sd_factory_get(factory, name));
}

log4c_category *log4c_category_new(const char *name)
{
    if (!name)
        return nullptr;
    auto *category = static_cast<log4c_category *>(sd_alloc_zeroed(1, sizeof(log4c_category)));
    if (!category)
        return nullptr;
    category->name = sd_copy_string(name);
    if (!category->name) {
        platform().free(category);
        return nullptr;
    }
    category->priority = LOG4C_PRIORITY_NOTSET;
    category->additive = 1;
    if (strcmp(name, kRootName) == 0)
        return category;

    log4c_category *parent = ancestorOf(category->name);
    if (!parent) { // out of memory: a category never goes without its ancestors
        log4c_category_delete(category);
        return nullptr;
    }
    category->parent = parent;
    return category;
}

void log4c_category_delete(log4c_category *category)
{
    if (!category)
        return;
    platform().free(category->name);
    platform().free(category);
}

void log4c_category_print(const log4c_category *category, FILE *stream)
{
    if (!category || !stream)
        return;
    platform_fprintf(stream, "{ name:'%s' priority:%s additive:%d appender:'%s' parent:'%s' }", category->name,
                     log4c_priority_to_string(category->priority), category->additive,
                     log4c_appender_get_name(category->appender), category->parent ? category->parent->name : "(nil)");
}

int log4c_category_set_priority(log4c_category *category, int priority)
{
    if (!category)
        return LOG4C_PRIORITY_INFO;
    int previous = category->priority;
    category->priority = priority;
    ++log4c_category_generation;
    return previous;
}

int log4c_category_set_additivity(log4c_category *category, int additive)
{
    if (!category)
        return -1;
    int previous = category->additive;
    category->additive = additive;
    return previous;
}

log4c_appender *log4c_category_set_appender(log4c_category *category, log4c_appender *appender)
{
    if (!category)
        return nullptr;
    log4c_appender *previous = category->appender;
    category->appender = appender;
    return previous;
}

int log4c_category_chained_priority(const log4c_category *category)
{
    if (!category)
        return LOG4C_PRIORITY_INFO;
    while (category->priority == LOG4C_PRIORITY_NOTSET && category->parent)
        category = category->parent;
    return category->priority;
}

void log4c_category_dispatch(const log4c_category *category, const log4c_location *location, int priority,
                             const char *message)
{
    if (!category || !reachesAppender(category))
        return;
    // An absent message is logged as the C runtimes print a null "%s".
    const char *text = message ? message : "(null)";
    int bufsize = g_log4c_config.bufsize;
    if (bufsize <= 0)
        dispatchDynamic(category, location, priority, text);
    else if (static_cast<size_t>(bufsize) <= kFixedStaticLimit)
        dispatchFixed(category, location, priority, text, static_cast<size_t>(bufsize), g_fixedMessage, g_fixedScratch);
    else
        dispatchFixedOnHeap(category, location, priority, text, static_cast<size_t>(bufsize));
}

void log4c_category_log(const log4c_category *category, int priority, const char *message)
{
    logWithMark(category, priority, message, LOG4C_MARK_PLAIN);
}

void log4c_category_log_entry(const log4c_category *category, int priority, const char *message)
{
    logWithMark(category, priority, message, LOG4C_MARK_ENTRY);
}

void log4c_category_log_exit(const log4c_category *category, int priority, const char *message)
{
    logWithMark(category, priority, message, LOG4C_MARK_EXIT);
}
