// Text written piece by piece into a buffer of a known size, for the trace
// facade's messages, the dated layout's lines and the tool's times alike:
// what does not fit is cut (one byte always kept for the NUL), and cut() says
// so. Numbers are written as printf's "%0*lld" and "%llx"/"%llX" write them.
#pragma once

#include <stddef.h>
#include <string.h>

// "00" to "99", each number's two digits.
inline constexpr struct TextDigitPairs {
    char at[200] = {};
    constexpr TextDigitPairs()
    {
        for (int value = 0; value < 100; ++value) {
            at[2 * value] = static_cast<char>('0' + value / 10);
            at[2 * value + 1] = static_cast<char>('0' + value % 10);
        }
    }
} kTextDigitPairs;

class TextWriter {
public:
    // `size` at least 1.
    TextWriter(char *buffer, size_t size) : buffer_(buffer), size_(size) {}

    void bytes(const char *piece, size_t length)
    {
        const size_t room = size_ - 1 - used_;
        if (length > room) {
            length = room;
            cut_ = true;
        }
        memcpy(buffer_ + used_, piece, length);
        used_ += length;
    }
    void character(char c) { bytes(&c, 1); }
    // `piece`, then spaces up to `width` characters (printf's "%-*s").
    void text(const char *piece, size_t width = 0)
    {
        const size_t length = strlen(piece);
        bytes(piece, length);
        if (length < width)
            spaces(width - length);
    }
    void spaces(size_t count)
    {
        const size_t room = size_ - 1 - used_;
        if (count > room) {
            count = room;
            cut_ = true;
        }
        memset(buffer_ + used_, ' ', count);
        used_ += count;
    }
    // In decimal, in at least `width` characters, zeros after the sign.
    void decimal(long long value, size_t width = 1)
    {
        unsigned long long magnitude =
            value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        char digits[24];
        char *const end = digits + sizeof digits;
        char *first = end;
        while (magnitude >= 10) {
            first -= 2;
            memcpy(first, kTextDigitPairs.at + 2 * (magnitude % 100), 2);
            magnitude /= 100;
        }
        if (magnitude > 0 || first == end)
            *--first = static_cast<char>('0' + magnitude);
        const size_t signs = value < 0 ? 1 : 0;
        while (static_cast<size_t>(end - first) + signs < width && first > digits + 1)
            *--first = '0';
        if (value < 0)
            *--first = '-';
        bytes(first, static_cast<size_t>(end - first));
    }
    void hex(unsigned long long value, bool upper)
    {
        const char *const letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[16];
        char *const end = digits + sizeof digits;
        char *first = end;
        do {
            *--first = letters[value & 0xF];
            value >>= 4;
        } while (value != 0);
        bytes(first, static_cast<size_t>(end - first));
    }

    bool cut() const { return cut_; }
    size_t used() const { return used_; }
    // Ends the text with its NUL; the buffer.
    const char *finish()
    {
        buffer_[used_] = '\0';
        return buffer_;
    }

private:
    char *buffer_;
    size_t size_;
    size_t used_ = 0;
    bool cut_ = false;
};
