// The trace text escape on arbitrary bytes: escaping then unescaping gives
// the text back, the escaped form holds no control character, text that
// needs no escape is left byte for byte, and a form cut to a small buffer
// holds only whole escapes, so that it reads back as the start of the text.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/trace_text.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

struct Escaped {
    std::string form; // as written
    std::string back; // read back
};

// The form of `text` written into `size` bytes, and what it reads back as.
Escaped escaped(const std::string &text, size_t size)
{
    std::vector<char> out(size + 1, '\x55');
    const size_t length = escapeTraceText(text.c_str(), out.data(), size);
    check(out[size] == '\x55'); // never past its buffer
    if (size == 0) {
        check(length == 0);
        return {};
    }
    check(length < size && out[length] == '\0' && strlen(out.data()) == length);
    Escaped result{std::string(out.data(), length), {}};
    for (unsigned char c : result.form)
        check(!isControl(c));
    const size_t back = unescapeTraceText(out.data());
    check(back <= length);
    result.back.assign(out.data(), back);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const size_t cut = static_cast<size_t>(input.integer(2));
    const std::string text = input.text();   // NUL-free: the escape takes C texts
    const size_t room = 4 * text.size() + 1; // every byte as a four-character escape

    const Escaped whole = escaped(text, room);
    check(whole.back == text);
    bool control = false;
    for (unsigned char c : text)
        control = control || isControl(c);
    const bool needs = traceTextNeedsEscape(text.c_str());
    check(!control || needs);
    check(needs == (whole.form != text));

    // Cut short: what was written reads back as a start of the text.
    const Escaped start = escaped(text, cut % (room + 1));
    check(text.compare(0, start.back.size(), start.back) == 0);
    check(whole.form.compare(0, start.form.size(), start.form) == 0);
    return 0;
}
