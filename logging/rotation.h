// The rotation of the trace files of `stream` appenders: when a file is due,
// and the shift of its numbered "bak" backups, under a lock between the
// processes that write it.
#pragma once

#include <stdio.h>

// Whether the file that `stream` appends to has grown past `filesize` while
// rotation is on (`filesize` and `nbmaxfile` above 0).
bool rotationDue(FILE *stream);

// Rotates `path`, found due, into its backups: under the lock of its
// processes, where it is measured again, since another process may have
// rotated it meanwhile.
void rotateDue(const char *path);
