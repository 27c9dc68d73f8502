// Child processes and what this process holds, for test programs and the
// tool (part of tuxan_platform_host, never of the product library).
#pragma once

#include <stddef.h>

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

// Full path of the running program; empty when unknown.
std::string platform_executable_path();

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
