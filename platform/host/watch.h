// Changes to the files of one directory, for following a file as it grows
// and rotates (the tool's `log --follow`; part of tuxan_platform_host, never
// of the product library).
#pragma once

struct PlatformWatch;

// Watches the directory that holds `path` (the file need not exist): a file
// of it written, created, renamed or removed; a directory removed and made
// again under that name is watched from the first wait that finds it. Null
// when the system tells no such change (the caller then looks at the file on
// a timer).
PlatformWatch *platform_watch_open(const char *path);
// Waits until a change is told or `timeoutMilliseconds` pass; true for a
// change. On Windows, which may tell a file's growth late while a writer holds
// it open, a wait ends after at most 50 ms as if a change was told.
bool platform_watch_wait(PlatformWatch *watch, int timeoutMilliseconds);
// Stops watching and frees `watch` (null: nothing).
void platform_watch_close(PlatformWatch *watch);
