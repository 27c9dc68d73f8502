// The walk of log4crc.xml: the one reading of its tree.
//
// The walk checks the root and its version, then tells a reader each element
// below the root that the loader reads, in document order, with the
// attributes it reads (the first of each name), and each option of <config>.
// The library's loader is one reader: it builds the categories, appenders,
// layouts and policies. The tool's readers describe the trace files and judge
// the file from the same walk, so that they cannot read it otherwise than the
// library does.
#pragma once

#include <stdint.h>

#include "support/domnode.h"

// Why the walk refused the document.
enum class LogConfigRefusal : uint8_t {
    rootName, // the root element is not <log4c>; `found` is its name
    version,  // the root's version is not 1.2.1; `found` is the version
};

// An element below the root that the loader reads. Each attribute value is
// that of the first attribute of its name, "" when it has none, null when the
// element does not have it.
struct LogConfigCategory {
    const sd_dom_node *element;
    const char *name;
    const char *priority;
    const char *additivity;
    const char *appender;
};

struct LogConfigAppender {
    const sd_dom_node *element;
    const char *name;
    const char *type;
    const char *layout;
    const char *logdir;
    const char *prefix;
    const char *rollingpolicy;
};

struct LogConfigRollingPolicy {
    const sd_dom_node *element;
    const char *name;
    const char *type;
    const char *maxsize;
    const char *maxnum;
};

struct LogConfigLayout {
    const sd_dom_node *element;
    const char *name;
    const char *type;
};

// An option inside <config>: its index in log4c_options, its text (the
// element's, null when it has none), and the attribute it reads (level of
// <debug>, type of <indentation>; null for the others or when absent).
struct LogConfigOption {
    const sd_dom_node *element;
    int index;
    const char *text;
    const char *attribute;
};

// What the walk tells a reader. Only the refusal must be answered; the rest
// is news a reader may leave.
class LogConfigReader {
public:
    virtual void refuse(LogConfigRefusal why, const char *found) = 0;

    // The root was accepted; `cleanup` is its deprecated attribute, or null.
    virtual void accepted(const sd_dom_node &, const char *) {}
    // Before the elements: the number of <category> elements, then the
    // appender each names (null when none), in document order.
    virtual void categoryCount(int) {}
    virtual void categoryAppender(const char *) {}

    virtual void category(const LogConfigCategory &) {}
    virtual void appender(const LogConfigAppender &) {}
    virtual void rollingPolicy(const LogConfigRollingPolicy &) {}
    virtual void layout(const LogConfigLayout &) {}
    virtual void option(const LogConfigOption &) {}

    // What the loader passes over: an element below the root (`config` null)
    // or an option inside <config> it does not know, an attribute it does not
    // read, and an attribute given again (the loader reads `kept`, the first).
    virtual void unknownElement(const sd_dom_node &, const sd_dom_node *) {}
    virtual void unknownAttribute(const sd_dom_node &, const sd_dom_node &) {}
    virtual void repeatedAttribute(const sd_dom_node &, const sd_dom_node &, const sd_dom_node &) {}
    // The walk is over (not told after a refusal).
    virtual void finished() {}

protected:
    ~LogConfigReader() = default;
};

// Walks the tree of a read log4crc.xml through `reader`: true when its root
// is accepted. Throws nothing of its own; a reader's exception passes.
bool log4c_walk_config(const sd_dom_node &root, LogConfigReader &reader);
