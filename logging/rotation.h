// The rotation of the trace files of `stream` appenders: when a file is due,
// and the shift of its numbered "bak" backups, under a lock between the
// processes that write it.
#pragma once

#include <stdio.h>

// Whether the file `path` that `stream` appends to has grown past
// `filesize` while rotation is on (`filesize` and `nbmaxfile` above 0), and
// is not left to grow for now after a rotation that could not be made.
bool rotationDue(const char *path, FILE *stream);

// Rotates `path`, found due, into its backups, under the lock on the file
// between its processes, where it is measured again, since another process
// may have rotated it meanwhile. When the lock is not had in a short time
// the file keeps growing, and for a while the lock is only tried, not waited
// for; when the file cannot be renamed it keeps growing and is left alone for
// a while. A backup that cannot move is reported once (sd_error) and stays.
void rotateDue(const char *path);

// Forgets what rotation keeps of every file (back-offs, faults reported), for
// the unloading of the module.
void rotation_forget();
