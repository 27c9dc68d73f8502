// Linux: paths with backslashes, and C streams with msvcrt's text mode.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

// `path` with every backslash turned into a slash.
std::string linux_path(const char *path);

// fopen with Windows semantics: backslashes separate directories, and a mode
// without "b" is text mode ("\n" written as "\r\n"; "\r\n" read as "\n",
// Ctrl-Z ends the data). Only a regular file is opened, without blocking on
// a FIFO or a device; a file opened for writing or appending never through a
// symbolic link, and never when it has another hard link. Those refusals set
// errno to EACCES.
FILE *linux_fopen(const char *path, const char *mode) noexcept;

// The status of the regular file the calling thread opened last, when that
// open was for reading only and `path` (converted) is its path: a reader that
// follows the open may take it instead of a stat of its own. Every open on
// the thread replaces it, it is given once, and not at all past a second.
bool linux_take_read_status(const char *path, struct stat &status);

// The same status without giving it up, and when the path was a symbolic
// link, `link` pointing at a status that tells the link's owner (st_uid
// alone), else null.
bool linux_peek_read_status(const char *path, struct stat &status, const struct stat *&link);

// writeText of the platform table: an unbuffered stream of linux_fopen with
// nothing pending is written straight through its descriptor, in one
// write(2) of the translated bytes; any other stream through fwrite.
int linux_write_text(FILE *stream, const char *text) noexcept;

// streamSize of the platform table: an append stream of linux_fopen with
// nothing pending is measured without the stream's layers (from its open's
// status when nothing was done with it since); any other through fseeko.
long long linux_stream_size(FILE *stream) noexcept;

// fopenAppend of the platform table: linux_fopen(path, "a"), but the stream
// may be one that linux_fclose kept (its buffering then as it was left).
FILE *linux_fopen_append(const char *path) noexcept;

// fclose of the platform table: a stream of linux_fopen_append with nothing
// pending that nothing but this layer has moved is closed and kept (its
// descriptor closed, errors cleared when it is taken again), for the next
// linux_fopen_append to take instead of making a stream of its own; any other
// is closed as fclose closes it.
int linux_fclose(FILE *stream) noexcept;

// Closes for good the streams kept by linux_fclose, and keeps none from then
// on: at unload, which must leave nothing behind.
void linux_stream_release() noexcept;

// A record lock for writing on the one byte at `offset` of the file open on
// `fd` (which must be open for writing), owned by the open file itself, not by
// the process (so that no other descriptor's close lets go of it), and held
// off by, and holding off, the record locks of other processes, those a Wine
// server takes for a Windows build's byte-range locks included. Tried once:
// false when not had, with errno set (EAGAIN or EACCES: held by another).
// Let go of when the open file's last descriptor closes.
bool linux_record_lock(int fd, uint64_t offset) noexcept;

// Milliseconds of the monotonic clock, for waits and back-offs.
uint64_t linux_milliseconds() noexcept;
