// sd_expand_env on an arbitrary text, capacity and environment, checked
// against the expansion rules written out plainly: when the fully expanded
// text fits the capacity it is the answer, otherwise the text stays as it
// was; it is never written past the capacity and the length returned is
// always that of the text.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/platform.h"
#include "support/helpers.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

std::map<std::string, std::string> &environment()
{
    static std::map<std::string, std::string> variables;
    return variables;
}

// GetEnvironmentVariableA's answers: 0 for an undefined or empty variable;
// the length copied when the value and its NUL fit; else the size needed.
DWORD fakeEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size)
{
    auto found = environment().find(name);
    if (found == environment().end() || found->second.empty())
        return 0;
    const std::string &value = found->second;
    if (value.size() + 1 > size)
        return static_cast<DWORD>(value.size() + 1);
    memcpy(buffer, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
}

// The rules, with no capacity: a reference is replaced when its variable has
// a value of 1 to 259 characters, its name fewer than 260, and the output so
// far plus the value stays below the capacity.
std::string expected(const std::string &text, size_t capacity)
{
    std::string output;
    size_t position = 0;
    while (position < text.size()) {
        size_t percent = text.find('%', position);
        if (percent == std::string::npos) {
            output += text.substr(position);
            break;
        }
        output += text.substr(position, percent - position);
        size_t closing = text.find('%', percent + 1);
        if (closing == std::string::npos) {
            output += text.substr(percent);
            break;
        }
        std::string name = text.substr(percent + 1, closing - percent - 1);
        auto found = environment().find(name);
        bool usable =
            name.size() < 260 && found != environment().end() && !found->second.empty() && found->second.size() < 260;
        if (usable && output.size() + found->second.size() < capacity)
            output += found->second;
        else
            output += text.substr(percent, closing + 1 - percent);
        position = closing + 1;
    }
    return output;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PlatformCalls calls = [] {
        PlatformCalls table = platform_system();
        table.GetEnvironmentVariableA = fakeEnvironmentVariable;
        return table;
    }();
    platform_install(&calls);

    FuzzInput input(data, size);
    size_t capacity = static_cast<size_t>(input.integer(2) % 700);
    environment().clear();
    for (uint64_t count = input.integer(1) % 6; count > 0; --count) {
        std::string name = input.text();
        std::string value = input.text();
        // Long values, up to and past the 260-character buffer, without long inputs.
        uint64_t repeat = input.integer(1);
        if (repeat > 200 && !value.empty())
            value = std::string(repeat + 60, value[0]);
        environment()[name] = value;
    }
    std::string text = input.text();

    if (capacity == 0) {
        // Nothing may be touched; the text's own length comes back.
        std::string copy = text;
        check(sd_expand_env(copy.data(), 0) == text.size() && copy == text);
        return 0;
    }
    // The caller's text fits its capacity.
    if (text.size() >= capacity)
        text.resize(capacity - 1);
    std::unique_ptr<char[]> buffer(new char[capacity]);
    memset(buffer.get(), 0x5A, capacity);
    memcpy(buffer.get(), text.c_str(), text.size() + 1);

    size_t length = sd_expand_env(buffer.get(), capacity);
    check(length < capacity);
    check(strlen(buffer.get()) == length);
    std::string whole = expected(text, capacity);
    std::string answer(buffer.get(), length);
    if (whole.size() < capacity)
        check(answer == whole);
    else
        check(answer == text);
    return 0;
}
