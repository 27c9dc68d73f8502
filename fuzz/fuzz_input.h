// Splits a fuzzer's input into the values a target needs: small integers and
// NUL-free texts taken from the front, the rest kept as one block of bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    // An unsigned integer of `bytes` bytes (little-endian); 0 once exhausted.
    uint64_t integer(size_t bytes)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes && size_ > 0; ++i) {
            value |= static_cast<uint64_t>(*data_) << (8 * i);
            ++data_;
            --size_;
        }
        return value;
    }

    bool flag() { return integer(1) & 1; }

    // A text up to the next NUL byte (consumed) or the end of the input.
    std::string text()
    {
        const void *nul = memchr(data_, 0, size_);
        size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data_) : size_;
        std::string value(reinterpret_cast<const char *>(data_), length);
        size_t used = nul ? length + 1 : length;
        data_ += used;
        size_ -= used;
        return value;
    }

    // Everything not taken yet.
    std::string_view rest() const { return {reinterpret_cast<const char *>(data_), size_}; }

private:
    const uint8_t *data_;
    size_t size_;
};

// Lines as the profile rules count them: LF, CR LF and a lone CR each end one
// (the most any of the readers counts).
inline int profileLines(std::string_view text)
{
    int lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}
