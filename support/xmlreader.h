// The XML reader's scanner, used by its parser (xmlparser.cpp). Private to
// the support library.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <memory>

#include "platform/platform.h"

namespace xmlreader {

enum class TokenKind {
    EndOfInput,
    Start,   // "<name": value is the name
    EndTag,  // "</"
    Comment, // value is the comment text
    Slash,
    Equals,
    Close,   // ">"
    Name,
    Value,   // quoted value: value is the text between the quotes
    EndDef,  // "?>": no rule accepts it
    Data,    // character data: value as written
};

// A text in memory from the platform's allocator, released with it.
struct PlatformFree {
    void operator()(char *text) const { platform().free(text); }
};
using OwnedText = std::unique_ptr<char, PlatformFree>;

struct Token {
    TokenKind kind = TokenKind::EndOfInput;
    OwnedText text; // NUL-terminated value, or null for tokens without one
};

// Turns the bytes of a stream into tokens. Reads at most 8192 bytes at a time
// into a 16384-byte buffer that doubles whenever one token does not fit.
class Scanner {
public:
    explicit Scanner(FILE *stream);
    ~Scanner();
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    // False when the input buffer could not be allocated (reported).
    bool ready() const { return buffer_ != nullptr; }

    // The next token into `token`. False when the input could not be read or
    // buffered, or a token value could not be copied (the reason is reported).
    bool next(Token &token);

private:
    enum class Mode { Tag, Content };

    // The byte `offset` places after the token start, or -1 at the end.
    int at(size_t offset);
    bool refill();
    void fail(const char *message);

    size_t whitespaceEnd(size_t offset);
    size_t nameLength(size_t offset);

    size_t matchStartTag(size_t &nameOffset, size_t &length);
    size_t matchEndTag();
    size_t matchComment(size_t &bodyOffset, size_t &bodyLength);
    size_t matchDeclaration();
    size_t matchQuoted();
    size_t matchData();
    size_t matchLineEnd();

    bool copyValue(Token &token, size_t offset, size_t length);

    FILE *stream_;
    char *buffer_ = nullptr;
    size_t bufferSize_;    // usable bytes (two more are allocated)
    size_t start_ = 0;     // token start within the buffer
    size_t end_ = 0;       // bytes held
    size_t consumed_ = 0;  // stream bytes before buffer_[0]
    bool atEnd_ = false;
    bool failed_ = false;
    Mode mode_ = Mode::Tag;
    // The last white-space run measured, in stream positions: tokens that may
    // begin with white space all measure the same run.
    size_t runFrom_ = 0;
    size_t runTo_ = 0;
};

} // namespace xmlreader
