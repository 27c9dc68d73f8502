// Priorities: smaller is more severe.
#pragma once

enum {
    LOG4C_PRIORITY_FATAL = 0,
    LOG4C_PRIORITY_ALERT = 100,
    LOG4C_PRIORITY_CRIT = 200,
    LOG4C_PRIORITY_ERROR = 300,
    LOG4C_PRIORITY_WARN = 400,
    LOG4C_PRIORITY_NOTICE = 500,
    LOG4C_PRIORITY_INFO = 600,
    LOG4C_PRIORITY_DEBUG = 700,
    LOG4C_PRIORITY_TRACE = 800,
    LOG4C_PRIORITY_NOTSET = 900,
    LOG4C_PRIORITY_UNKNOWN = 1000,
};

// The name of the priority: index priority / 100 (toward zero), taken as
// unsigned and clamped to 10 ("UNKNOWN").
const char *log4c_priority_to_string(int priority);

// The number of the first name (in table order) that begins `text`, compared
// without regard to case over the name's length; 600 for null or no match.
int log4c_priority_from_string(const char *text);
