// Storage of the process-wide indentation state.
#include "logging/inc/indent.h"

int indent_mark = LOG4C_MARK_PLAIN;
log4c_indent_entry *indent_table = nullptr;
int indent_table_count = 0;
int indent_depth = 0;
char *indent_unit = nullptr;
