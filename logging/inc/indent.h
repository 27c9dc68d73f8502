// The indentation state shared by the `dated` layout, the `stream` appender
// and the configuration loader. One set per process; callers serialise.
#pragma once

struct log4c_indent_entry {
    char name[260]; // an appender name, or empty
    int depth;
};

// Kind of the event being dispatched: 0 plain, 1 entry, 2 exit.
extern int indent_mark;
// One entry per distinct appender named by a category, then empty entries.
extern log4c_indent_entry *indent_table;
extern int indent_table_count;
// Depth of the file the current event goes to.
extern int indent_depth;
// Text written once per level of depth; null: no indentation.
extern char *indent_unit;
