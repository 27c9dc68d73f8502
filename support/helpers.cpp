// Memory and text helpers, the clock, and %NAME% expansion of paths.
#include "support/helpers.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <string_view>

#include "platform/platform.h"

namespace {

// A request for 0 bytes asks for 1, so that null always means "out of memory".
size_t atLeastOne(size_t size) { return size ? size : 1; }

// The formatter answers with an int: a text it cannot measure is longer than
// any buffer it could fill.
constexpr size_t kLargestFormatBuffer = static_cast<size_t>(INT_MAX) + 1;
constexpr size_t kFirstFormatBuffer = 1024;

// Variable names and values live in buffers of this many characters.
constexpr size_t kEnvBufferSize = 260;

// The value of the variable named by `name` into `value`; its length, or 0
// when it is undefined, empty, or does not fit. A name that does not fit the
// lookup buffer names no variable.
size_t environmentValue(std::string_view name, char (&value)[kEnvBufferSize])
{
    if (name.size() >= kEnvBufferSize)
        return 0;
    char lookup[kEnvBufferSize];
    memcpy(lookup, name.data(), name.size());
    lookup[name.size()] = '\0';
    DWORD length = platform().GetEnvironmentVariableA(lookup, value, sizeof value);
    // A result of the buffer size or more is the size needed: nothing was copied.
    if (length == 0 || length >= kEnvBufferSize)
        return 0;
    return length;
}

// The expanded text, built in a work area of `capacity` + 1 bytes. Counts
// every character it is given but stores only what fits before the last byte
// of the caller's capacity, so an overlong result is detected, never written.
struct ExpansionOutput {
    char *area;
    size_t capacity;
    size_t length = 0;

    void append(std::string_view piece)
    {
        if (length < capacity - 1) {
            size_t room = capacity - 1 - length;
            size_t stored = piece.size() < room ? piece.size() : room;
            memcpy(area + length, piece.data(), stored);
        }
        length += piece.size();
    }
};

} // namespace

void *sd_alloc_zeroed(size_t count, size_t size)
{
    if (count != 0 && size > SIZE_MAX / count)
        return nullptr;
    if (count == 0 || size == 0)
        return platform().calloc(1, 1);
    return platform().calloc(count, size);
}

void *sd_alloc(size_t size) { return platform().malloc(atLeastOne(size)); }

// realloc of 0 bytes may release the block and answer null; asking for one
// byte keeps "null means the old block is still valid" true.
void *sd_resize(void *block, size_t size) { return platform().realloc(block, atLeastOne(size)); }

char *sd_copy_string(const char *text)
{
    if (!text)
        return nullptr;
    size_t size = strlen(text) + 1;
    char *copy = static_cast<char *>(sd_alloc(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

char *sd_format_alloc(const char *format, va_list args)
{
    if (!format)
        return nullptr;
    size_t size = kFirstFormatBuffer;
    char *buffer = static_cast<char *>(sd_alloc_zeroed(1, size));
    if (!buffer)
        return nullptr;
    for (;;) {
        // Every attempt formats from the first argument again.
        va_list attempt;
        va_copy(attempt, args);
        int needed = platform().vsnprintf(buffer, size, format, attempt);
        va_end(attempt);

        size_t next;
        if (needed < 0) {
            // The old Windows answer: too small, length unknown. Doubling stops
            // at the largest text an int can describe (a C99 formatter answers
            // negative only for an encoding error, which no size mends).
            if (size >= kLargestFormatBuffer)
                break;
            next = size * 2;
        } else if (static_cast<size_t>(needed) < size) {
            return buffer;
        } else {
            next = static_cast<size_t>(needed) + 1;
        }
        char *grown = static_cast<char *>(sd_resize(buffer, next));
        if (!grown)
            break;
        buffer = grown;
        size = next;
    }
    platform().free(buffer);
    return nullptr;
}

int sd_current_time(FILETIME *now)
{
    if (now)
        platform().GetSystemTimeAsFileTime(now);
    return 0;
}

int sd_stat_ctime(const char *, time_t *) { return -1; }

namespace {

// sd_expand_env, telling in `whole` whether every reference was replaced.
size_t expand(char *text, size_t capacity, bool &whole)
{
    whole = true;
    if (!text)
        return 0;
    if (capacity == 0)
        return strlen(text);

    // Only the capacity is ours to read; a text not terminated within it is
    // cut to fit, so that it always ends inside the buffer.
    const char *end = static_cast<const char *>(memchr(text, '\0', capacity));
    size_t inputLength = end ? static_cast<size_t>(end - text) : capacity - 1;
    text[inputLength] = '\0';
    if (capacity == SIZE_MAX)
        return inputLength;

    // Without a '%' there is nothing to expand (a trace file's name is
    // expanded at every line).
    if (!memchr(text, '%', inputLength))
        return inputLength;
    char *area = static_cast<char *>(sd_alloc_zeroed(capacity + 1, 1));
    if (!area) {
        whole = false;
        return inputLength;
    }

    std::string_view input(text, inputLength);
    // substr without its range check, whose exception the library never
    // links: every position here lies within the input.
    auto piece = [&input](size_t from, size_t count = std::string_view::npos) {
        return std::string_view(input.data() + from, count < input.size() - from ? count : input.size() - from);
    };
    ExpansionOutput output{area, capacity};
    size_t position = 0;
    while (position < input.size()) {
        size_t percent = input.find('%', position);
        if (percent == std::string_view::npos) {
            output.append(piece(position));
            break;
        }
        output.append(piece(position, percent - position));
        size_t closing = input.find('%', percent + 1);
        if (closing == std::string_view::npos) {
            output.append(piece(percent)); // no closing '%': kept as written
            break;
        }
        std::string_view reference = piece(percent, closing + 1 - percent);
        char value[kEnvBufferSize];
        size_t valueLength = environmentValue(std::string_view(reference.data() + 1, reference.size() - 2), value);
        if (valueLength > 0 && output.length + valueLength < capacity) {
            output.append(std::string_view(value, valueLength));
        } else {
            output.append(reference);
            whole = false;
        }
        position = closing + 1;
    }

    // A replaced value can still leave too little room for the text after it.
    // A truncated path would name another place; the text then stays as
    // written, whole, rather than half expanded.
    size_t length = inputLength;
    if (output.length < capacity) {
        area[output.length] = '\0';
        memcpy(text, area, output.length + 1);
        length = output.length;
    } else {
        whole = false;
    }
    platform().free(area);
    return length;
}

// A path that does not depend on the current directory: a drive and its
// root, a UNC or root path.
bool isAbsolute(const char *path)
{
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (separator(path[0]))
        return true;
    bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' && separator(path[2]);
}

} // namespace

size_t sd_expand_env(char *text, size_t capacity)
{
    bool whole;
    return expand(text, capacity, whole);
}

int sd_expand_path(char *text, size_t capacity)
{
    if (!text || capacity == 0)
        return -1;
    bool whole;
    expand(text, capacity, whole);
    return whole || isAbsolute(text) ? 0 : -1;
}

bool sd_path_is_absolute(const char *path) { return path && isAbsolute(path); }
