#include "tests/support/fake_platform.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include <vector>

FakePlatform *FakePlatform::current = nullptr;

namespace {

// Only the addresses of these two matter: they serve as stream identities to compare against and
// must never reach a real stdio function.
int inputMarker;
int errorMarker;

FILE *marker(int &object) { return reinterpret_cast<FILE *>(&object); }

std::string format(const char *text, va_list args)
{
    // vsnprintf consumes the list it is given, so measuring and writing each take a copy and the
    // caller's args stays unread.
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, text, measure);
    va_end(measure);
    if (length < 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    va_list copy;
    va_copy(copy, args);
    vsnprintf(buffer.data(), buffer.size(), text, copy);
    va_end(copy);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

} // namespace

struct FakeCalls {
    static FakePlatform &fake() { return *FakePlatform::current; }

    // The size limit is tested first, so a request refused for its size does not use up the
    // countdown.
    static bool allocationFails(size_t size)
    {
        FakePlatform &f = fake();
        if (size > f.largestAllocation)
            return true;
        if (f.allocationsUntilFailure < 0)
            return false;
        // With 2, two requests succeed and the third fails. The decrement then leaves -1, so the
        // failure happens once and later requests succeed.
        return f.allocationsUntilFailure-- == 0;
    }
    static void *fakeMalloc(size_t size) { return allocationFails(size) ? nullptr : malloc(size); }
    static void *fakeCalloc(size_t count, size_t size)
    {
        return allocationFails(count * size) ? nullptr : calloc(count, size);
    }
    static void *fakeRealloc(void *block, size_t size) { return allocationFails(size) ? nullptr : realloc(block, size); }

    static char *fakeGetenv(const char *name)
    {
        auto found = fake().environment.find(name);
        // The pointer leads into the map's own string, so it holds only until that entry is
        // changed or erased. A variable defined as empty yields "", not null.
        return found == fake().environment.end() ? nullptr : const_cast<char *>(found->second.c_str());
    }

    // As Windows answers: 0 for missing or empty, the size needed (buffer
    // untouched) when the value does not fit.
    static DWORD environmentVariable(LPCSTR name, LPSTR buffer, DWORD size)
    {
        auto found = fake().environment.find(name);
        if (found == fake().environment.end())
            return 0;
        const std::string &value = found->second;
        if (value.empty()) {
            if (size > 0)
                buffer[0] = '\0';
            return 0;
        }
        // "abc" with size 3 answers 4, terminator included; with size 4 it is copied and the
        // answer is 3, terminator excluded.
        if (value.size() >= size)
            return static_cast<DWORD>(value.size() + 1);
        memcpy(buffer, value.c_str(), value.size() + 1);
        return static_cast<DWORD>(value.size());
    }

    static FILE *standardError() { return marker(errorMarker); }

    static int fakeVfprintf(FILE *stream, const char *text, va_list args)
    {
        if (stream != marker(errorMarker))
            return vfprintf(stream, text, args);
        std::string written = format(text, args);
        fake().standardErrorText += written;
        return static_cast<int>(written.size());
    }

    static size_t fakeFread(void *buffer, size_t size, size_t count, FILE *stream)
    {
        if (stream != marker(inputMarker))
            return fread(buffer, size, count, stream);
        FakePlatform &f = fake();
        size_t wanted = size * count;
        if (wanted > f.largestRead)
            f.largestRead = wanted;
        // The index advances on failure too, so the error strikes one read. The input position
        // stays put, and a later read resumes at the same byte.
        if (f.reads++ == f.readErrorAt) {
            f.readError_ = true;
            errno = f.readErrno;
            return 0;
        }
        size_t left = f.input.size() - f.inputPosition;
        size_t given = wanted < left ? wanted : left;
        memcpy(buffer, f.input.data() + f.inputPosition, given);
        f.inputPosition += given;
        // Whole items are counted, as fread does: 10 bytes left, read as 3 items of 4, copies 10
        // and returns 2.
        return size ? given / size : 0;
    }
    static int fakeFerror(FILE *stream)
    {
        return stream == marker(inputMarker) ? fake().readError_ : ferror(stream);
    }
    static void fakeClearerr(FILE *stream)
    {
        if (stream == marker(inputMarker))
            fake().readError_ = false;
        else
            clearerr(stream);
    }
    static FILE *fakeFopen(const char *path, const char *mode)
    {
        fake().lastOpenMode = mode;
        return platform_system().fopen(path, mode);
    }

    // msvcrt's old answer: the count without a terminator when the text fills
    // the buffer exactly, -1 (buffer filled, no terminator) when it is longer.
    static int fakeVsnprintf(char *buffer, size_t size, const char *text, va_list args)
    {
        // Counted in both modes; format() calls the C function directly and adds nothing here.
        fake().formatCalls++;
        if (!fake().oldFormatter)
            return vsnprintf(buffer, size, text, args);
        std::string formatted = format(text, args);
        if (formatted.size() < size) {
            memcpy(buffer, formatted.c_str(), formatted.size() + 1);
            return static_cast<int>(formatted.size());
        }
        memcpy(buffer, formatted.data(), size);
        // With size 4, "abc" returned 3 above, "abcd" returns 4 unterminated, and "abcde" returns
        // -1 after storing "abcd".
        return formatted.size() == size ? static_cast<int>(size) : -1;
    }
};

FakePlatform::FakePlatform() : calls_(platform_system())
{
    // Set before the table is installed, since the replacements dereference it.
    current = this;
    calls_.malloc = FakeCalls::fakeMalloc;
    calls_.calloc = FakeCalls::fakeCalloc;
    calls_.realloc = FakeCalls::fakeRealloc;
    calls_.getenv = FakeCalls::fakeGetenv;
    calls_.GetEnvironmentVariableA = FakeCalls::environmentVariable;
    calls_.standardError = FakeCalls::standardError;
    calls_.vfprintf = FakeCalls::fakeVfprintf;
    calls_.fread = FakeCalls::fakeFread;
    calls_.ferror = FakeCalls::fakeFerror;
    calls_.clearerr = FakeCalls::fakeClearerr;
    calls_.fopen = FakeCalls::fakeFopen;
    calls_.vsnprintf = FakeCalls::fakeVsnprintf;
    previous_ = platform_install(&calls_);
}

FakePlatform::~FakePlatform()
{
    // The earlier table goes back first, so no replacement is still installed when current becomes
    // null.
    platform_install(previous_);
    current = nullptr;
}

FILE *FakePlatform::inputStream() const { return marker(inputMarker); }

std::string visible(const std::string &text)
{
    std::string shown;
    // Unsigned, so that byte 0xE9 prints as \xE9 rather than as a sign-extended negative number.
    for (unsigned char c : text) {
        if (c == '\n')
            shown += "\\n\n";
        else if (c < 0x20 || c >= 0x7F) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", c);
            shown += code;
        } else
            shown += static_cast<char>(c);
    }
    return shown;
}
