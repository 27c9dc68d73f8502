// The program's command line and terminal, for the tool and test programs
// (part of tuxan_platform_host, never of the product library).
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

// The program's arguments after its name, in UTF-8: on Windows as the system
// holds them (Unicode), whatever the ANSI code page can show; on Linux argv.
std::vector<std::string> platform_arguments(int argc, char **argv);

// When standard output or standard error is a console, makes it show the
// UTF-8 the program prints, and gives the console its own code page back when
// the program exits. Nothing on Linux, or when both go to files or pipes (they
// get the UTF-8 bytes).
void platform_console_output_utf8();

// Whether `stream` is a terminal (a console on Windows), where text may be
// coloured; false for a file or a pipe.
bool platform_is_terminal(FILE *stream);

// What this process writes on standard error, the libraries it loaded
// included (every module on the same C run-time shares descriptor 2), sent
// into a new file at `path` (UTF-8; made for this user alone, never one that
// was there) until platform_capture_end, which gives standard error back,
// removes the file and answers the bytes written meanwhile. Null when
// standard error cannot be captured.
struct PlatformCapture;
PlatformCapture *platform_capture_standard_error(const std::string &path);
std::string platform_capture_end(PlatformCapture *capture);
