// The names of a trace file's backups, for the library's rotation and the
// tool alike.
#pragma once

#include <stddef.h>

// Backups of a trace file are numbered 1 to kMaxBackups: the number is one
// digit of the name.
constexpr int kMaxBackups = 9;

// Backup `number` (1 to kMaxBackups) of the log file `path` into `name` (`nameSize`
// bytes): the five characters from the last "." of the path become the digit
// and ".bak", the rest of the path stays where it was. False, `name` left as
// it was, when the number is out of range, the path has no ".", or the name
// would not fit in `nameSize` bytes or in 259 characters.
bool backupName(const char *path, int number, char *name, size_t nameSize);
