// What log4crc.xml makes of the library's trace: the file the category TUXAN
// writes to, the other files named, the rotation options, and the lines a run
// of the tool added.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "logging/inc/configuration_walk.h"
#include "logging/inc/priority.h"
#include "tools/log/line.h"

struct TraceFile {
    std::string appender; // the appender name, as configured
    std::string type;     // "stream", "stream2", or what the file says
    std::string layout;   // the layout name
    std::string path;     // the file it writes: the name, expanded for "stream"
    bool writes = true;   // false for a type that writes nothing
    long size = -1;       // -1 when absent
    struct Backup {
        int number;
        std::string path;
        long size;
    };
    std::vector<Backup> backups; // the numbered backups that exist
};

struct TraceSetup {
    std::string directory;  // expanded trace configuration directory
    std::string configFile; // <directory>\log4crc.xml
    long configSize = -1;   // -1 when absent
    bool accepted = false;  // read, with root log4c and version 1.2.1 or none
    std::string problem;    // why the library will not start tracing, when it can tell
    bool untrusted = false; // another user could have put or changed log4crc.xml: the library leaves it unread
    int nbmaxfile = 0;
    int filesize = 0;
    std::optional<std::string> indentation;
    std::optional<TraceFile> tuxan; // where the category TUXAN writes, when accepted and it writes somewhere
    std::vector<TraceFile> files;   // every appender a category names, in order
    // The category TUXAN as the loader leaves it: the priority it writes up
    // to (its own, else the root category's; "NOTSET" lets everything
    // through), and whether it has an appender of its own. Without one, an
    // additive TUXAN writes through the root category's appender TUXAN, and
    // one that is not additive writes nowhere.
    std::string priority = "NOTSET";
    bool ownAppender = false;
    bool additive = true;
};

// The category TUXAN as the loader leaves it, from the categories the walk
// tells in order: its priority (its own, else the root category's), its
// additivity (when given as one of the two words), and its own appender.
class TraceCategory {
public:
    void apply(const LogConfigCategory &category);
    // The priority it writes up to, "NOTSET" letting everything through.
    std::string priority() const;
    const sd_dom_node *first() const { return first_; } // its first element; null when none
    bool additive() const { return additive_; }
    // Its own appender, or the root category's: the start-up's appender TUXAN,
    // whatever the file gives root. None when it has none and is not additive.
    std::optional<std::string> appender() const;
    bool ownAppender() const { return own_.has_value(); }

private:
    const sd_dom_node *first_ = nullptr;
    int priority_ = LOG4C_PRIORITY_NOTSET;
    int rootPriority_ = LOG4C_PRIORITY_NOTSET;
    bool additive_ = true;
    std::optional<std::string> own_;
};

// Reads log4crc.xml from the trace configuration directory in force.
TraceSetup inspectTraceSetup();

// The indentation unit that the library builds from its written form.
std::string indentationText(const char *written);

// Backup `number` (1 to 9) of the log file `path`, by the library's rule; none
// when it cannot be formed.
std::optional<std::string> backupName(const std::string &path, int number);

// The lines this process added to a trace file while the capture ran. Lines
// of the `dated` layout carry the process id; the others count when they lie
// past the mark. With rotation on, the file may have moved into its backups
// any number of times, so the backups are read as well.
class TraceCapture {
public:
    TraceCapture(std::string path, bool rotating);
    std::vector<TraceLine> newLines() const;

private:
    std::string path;
    bool rotating;
    long start;
};

// The failing check of a failed load: the first ERROR line of the run and the
// section being read when it was written.
struct FailedCheck {
    std::optional<std::string> errorLine; // the ERROR message, "(file:line)" included
    std::optional<std::string> section;   // e.g. "Canal1.PAD1.LAD2"
};
FailedCheck findFailedCheck(const std::vector<TraceLine> &lines);
