// The Linux private-profile reader on an arbitrary file, with an arbitrary
// section, key, default and buffer size (null section and key included): it
// never writes outside the buffer, answers a length that fits it, and gives
// the same answer inside a reading session as outside one.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/sandbox.h"
#include "platform/linux/profile.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// In the fuzzer's scratch directory, which it removes at exit.
const std::string &profilePath()
{
    static const std::string path = [] {
        sandbox::install();
        return sandbox::directory() + "/profile.ini";
    }();
    return path;
}

struct Answer {
    DWORD length;
    std::string bytes;
    UINT integer;
};

// Reads once into a buffer of exactly `size` bytes, so that any write past it
// is an overflow the sanitizer sees (a one-byte guard stands in for size 0).
Answer read(const char *section, const char *key, const char *defaultText, DWORD size, INT defaultValue)
{
    size_t allocated = size ? size : 1;
    std::unique_ptr<char[]> buffer(new char[allocated]);
    memset(buffer.get(), 0x5A, allocated);
    DWORD length = linux_profile_string(section, key, defaultText, buffer.get(), size, profilePath().c_str());
    if (size == 0) {
        check(length == 0 && buffer[0] == 0x5A);
        return {0, {}, linux_profile_int(section, key, defaultValue, profilePath().c_str())};
    }
    check(length < size);
    check(buffer[length] == '\0');
    if (section && key)
        check(strlen(buffer.get()) == length); // a value has no NUL inside
    return {length, std::string(buffer.get(), length + 1),
            linux_profile_int(section, key, defaultValue, profilePath().c_str())};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    uint64_t shape = input.integer(1);
    DWORD bufferSize = static_cast<DWORD>(input.integer(2) % 1200);
    INT defaultValue = static_cast<INT>(input.integer(4));
    std::string section = input.text();
    std::string key = input.text();
    std::string defaultText = input.text();
    std::string_view file = input.rest();

    FILE *out = fopen(profilePath().c_str(), "wb");
    if (!out)
        abort();
    check(file.empty() || fwrite(file.data(), 1, file.size(), out) == file.size());
    fclose(out);

    const char *sectionArgument = shape & 1 ? nullptr : section.c_str();
    const char *keyArgument = shape & 2 ? nullptr : key.c_str();
    const char *defaultArgument = shape & 4 ? nullptr : defaultText.c_str();

    Answer direct = read(sectionArgument, keyArgument, defaultArgument, bufferSize, defaultValue);
    linux_profile_session_begin(profilePath().c_str());
    Answer inSession = read(sectionArgument, keyArgument, defaultArgument, bufferSize, defaultValue);
    linux_profile_session_end();
    check(direct.length == inSession.length && direct.bytes == inSession.bytes && direct.integer == inSession.integer);
    return 0;
}
