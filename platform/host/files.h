// Files and their paths as the tool names them (UTF-8 inside, the system's
// own forms outside), for the tool and test programs (part of
// tuxan_platform_host, never of the product library).
#pragma once

#include <stdio.h>

#include <string>

// The current directory as a full path; empty when unknown.
std::string platform_current_directory();

// `path`, in the library's own syntax (backslashes separate directories on
// both systems), as this system spells it: with slashes on Linux, as it is on
// Windows. What a person can paste into an editor or a shell.
std::string platform_native_path(const std::string &path);

// `utf8` in the form the library's calls take its paths and text in (the
// ANSI code page on Windows, the bytes themselves on Linux). False when a
// character has no exact form there (`ansi` then holds the system's nearest).
bool platform_ansi_from_utf8(const std::string &utf8, std::string &ansi);
// Text that the library's calls give, in UTF-8.
std::string platform_utf8_from_ansi(const std::string &ansi);

// Opens the file at `path` (UTF-8; backslashes separate directories on both
// systems) as a C stream in `mode`, through the system's Unicode calls; null
// when it cannot be opened.
FILE *platform_open_file(const std::string &path, const char *mode);

// Opens `path` (backslashes separate directories on both systems) for reading
// bytes, a plain C stream; null when it cannot be opened or is not a regular
// file (a FIFO, a device, a directory: refused without waiting on it). While
// it is open, other processes may still rename and delete the file. `identity`
// receives which file it is, a number that stays with the file when it is
// renamed (device and inode; volume and file index on Windows), 0 when unknown.
FILE *platform_open_identified(const char *path, unsigned long long &identity);

// Whether a file so opened may be kept open while the library rotates it
// away: true where removing an open file frees its name at once (Linux);
// false where the name stays taken until the last reader closes it (Windows
// without POSIX deletion, and Wine), so that a reader kept open would make
// the rotation's next rename onto that name fail.
bool platform_open_file_frees_its_name();

// Replaces the content of the file at `path` (UTF-8) by `bytes` in one step:
// they are written to a new file beside it (a name drawn at random, made only
// if it was not there), which then takes its place; the file's mode (Linux)
// or its attributes and security (Windows) are kept. False, with the reason
// in `error` and the file untouched, when any step fails.
bool platform_replace_file(const std::string &path, const std::string &bytes, std::string &error);

// Standard output from now on takes bytes as they are: no line end is
// translated (Windows writes text mode's LF as CR LF otherwise).
void platform_binary_standard_output();

// Makes a new directory that only this user may use, under the system's
// temporary directory, named `prefix` and characters drawn at random, never
// one that was there before (mkdtemp). Its path in UTF-8; empty, with the
// reason in `error`, when none can be made.
std::string platform_private_directory(const std::string &prefix, std::string &error);

// The string `name` (for example "FileVersion") of the version resource of
// the file at `path`, in its first language; empty when there is none, and
// always empty on Linux, whose libraries carry no version resource.
std::string platform_file_version_string(const char *path, const char *name);
