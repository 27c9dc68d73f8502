// The indentation state shared by the `dated` layout, the `stream` appender
// and the configuration loader. One set per process; callers serialise.
#pragma once

struct log4c_indent_entry {
    char name[260]; // an appender name, or empty
    int depth;
};

// The values of indent_mark.
enum {
    LOG4C_MARK_PLAIN = 0,
    LOG4C_MARK_ENTRY = 1, // entry into an operation: log4c_entry_mark
    LOG4C_MARK_EXIT = 2,  // exit from an operation: log4c_exit_mark
};

// What the dated layout writes after the message of an entry and of an exit.
inline constexpr char log4c_entry_mark[] = " => IN";
inline constexpr char log4c_exit_mark[] = " <= OUT";

// Kind of the event being dispatched, one of the marks above.
extern int indent_mark;
// One entry per distinct appender named by a category, then empty entries.
extern log4c_indent_entry *indent_table;
extern int indent_table_count;
// Depth of the file the current event goes to.
extern int indent_depth;
// Text written once per level of depth; null: no indentation.
extern char *indent_unit;
