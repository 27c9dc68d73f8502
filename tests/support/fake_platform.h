// A platform table for the support tests, installed for the life of the
// object: a private environment, standard error captured into a string, an
// in-memory input stream for the XML reader, allocations that fail on demand,
// and a formatter that can answer as the old Windows one.
#pragma once

#include <stdio.h>

#include <map>
#include <string>

#include "platform/platform.h"

class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    // The stream that serves `input`.
    FILE *inputStream() const;

    std::map<std::string, std::string> environment;
    std::string standardErrorText;

    std::string input;
    size_t inputPosition = 0;
    size_t largestRead = 0;     // largest byte count asked of one fread
    int readErrorAt = -1;       // the read of this index (0 = first) fails...
    int readErrno = 0;          // ...with this errno
    int reads = 0;

    long allocationsUntilFailure = -1; // the allocation after this many more fails; -1: never
    size_t largestAllocation = static_cast<size_t>(-1); // larger requests fail
    std::string lastOpenMode;

    bool oldFormatter = false;  // vsnprintf answers -1 when the text does not fit
    int formatCalls = 0;

    static FakePlatform *current;

private:
    PlatformCalls calls_;
    const PlatformCalls *previous_;
    bool readError_ = false;
    friend struct FakeCalls;
};

// Two texts compared in a failure message with control characters visible.
std::string visible(const std::string &text);
