// Internals of the configuration loader shared with the start-up and tests.
#pragma once

// The size syntax: a decimal number, times 2^10, 2^20 or 2^30 when the text
// ends in "KB", "MB" or "GB". 0 for no number or one of 0 or less; sizes of
// 2 GB and more give the largest 32-bit value.
int log4c_parse_size(const char *text);

// Releases the rolling-file and size-window records that loads attached to
// appenders and policies. Called once their objects are deleted.
void log4c_release_loader_records(void);
