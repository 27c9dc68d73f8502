// Child processes, the process environment and the running program, for
// test programs and the tool (part of tuxan_platform_host, never of the
// product library).
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

struct ProcessRequest {
    std::string program;                                           // path of the program
    std::vector<std::string> arguments;                            // after the program's name
    std::vector<std::pair<std::string, std::string>> setVariables; // name, value
    std::vector<std::string> removedVariables;
    std::string workingDirectory; // empty: the current directory
};

struct ProcessOutcome {
    // The exit code; on Linux 128 + the signal number when a signal ended it.
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs the program to its end with standard input empty, capturing both
// output streams as bytes. 0 when it ran, -1 when it could not be started.
int platform_run_process(const ProcessRequest &request, ProcessOutcome &outcome);

// Sets `name` to `value` in this process (null `value`: removes it), for both
// getenv and GetEnvironmentVariableA. 0 on success, -1 on failure.
int platform_set_variable(const char *name, const char *value);

// Full path of the running program; empty when unknown.
std::string platform_executable_path();

// The current directory as a full path; empty when unknown.
std::string platform_current_directory();

// The string `name` (for example "FileVersion") of the version resource of
// the file at `path`, in its first language; empty when there is none, and
// always empty on Linux, whose libraries carry no version resource.
std::string platform_file_version_string(const char *path, const char *name);

// When standard output is a console, makes it show the UTF-8 the program
// prints, and gives the console its own code page back when the program
// exits. Nothing on Linux, or when the output goes to a file or a pipe (it
// gets the UTF-8 bytes).
void platform_console_output_utf8();

// `path`, in the library's own syntax (backslashes separate directories on
// both systems), as this system spells it: with slashes on Linux, as it is on
// Windows. What a person can paste into an editor or a shell.
std::string platform_native_path(const std::string &path);

// The names of the variables of this process's environment, in its order.
std::vector<std::string> platform_variable_names();

// The name of this machine; empty when unknown.
std::string platform_host_name();

// Whether `stream` is a terminal (a console on Windows), where text may be
// coloured; false for a file or a pipe.
bool platform_is_terminal(FILE *stream);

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

// Changes to the files of one directory, for following a file as it grows
// and rotates.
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

// Runs `work(argument)` on a new thread whose stack is `stackSize` bytes with
// a guard page below it, as a host's small thread stack, and waits for it.
// `belowIntact` tells whether the memory below the guard page kept its bytes
// (Linux; on Windows the system's guard page and the stack probes end the
// process instead, so it is always true there). 0 when the thread ran, -1
// when it could not be made.
int platform_run_on_small_stack(size_t stackSize, void (*work)(void *), void *argument, bool &belowIntact);

// What the process holds, for a host that checks that loading and unloading
// a library again and again keeps nothing: the thread-local-storage slots
// still free (Windows: TlsAlloc indices; Linux: thread-specific keys), and
// the bytes of private memory in use (Windows: committed private bytes;
// Linux: the heap's bytes in use).
int platform_free_thread_slots();
unsigned long long platform_private_bytes();

// ---- The tool's paths: UTF-8 inside, the system's own forms outside ----------

// The program's arguments after its name, in UTF-8: on Windows as the system
// holds them (Unicode), whatever the ANSI code page can show; on Linux argv.
std::vector<std::string> platform_arguments(int argc, char **argv);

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

// Standard output from now on takes bytes as they are: no line end is
// translated (Windows writes text mode's LF as CR LF otherwise).
void platform_binary_standard_output();

// Replaces the content of the file at `path` (UTF-8) by `bytes` in one step:
// they are written to a new file beside it (a name drawn at random, made only
// if it was not there), which then takes its place; the file's mode (Linux)
// or its attributes and security (Windows) are kept. False, with the reason
// in `error` and the file untouched, when any step fails.
bool platform_replace_file(const std::string &path, const std::string &bytes, std::string &error);

// Makes a new directory that only this user may use, under the system's
// temporary directory, named `prefix` and characters drawn at random, never
// one that was there before (mkdtemp). Its path in UTF-8; empty, with the
// reason in `error`, when none can be made.
std::string platform_private_directory(const std::string &prefix, std::string &error);
