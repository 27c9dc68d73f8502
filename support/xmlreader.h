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
    enum class Rule { None, StartTag, EndTag, Comment, Declaration, Whitespace, Slash, Equals, Close, Name, Quoted,
                      EndDef, Data, LineEnd };
    // The rule that matched at the token start: its length, and where its
    // value lies (offsets from the token start).
    struct Match {
        Rule rule = Rule::None;
        size_t length = 0;
        size_t valueOffset = 0;
        size_t valueLength = 0;
    };

    // The byte `offset` places after the token start, or -1 at the end.
    int at(size_t offset)
    {
        return start_ + offset < end_ ? static_cast<unsigned char>(buffer_[start_ + offset]) : atSlow(offset);
    }
    int atSlow(size_t offset);
    // More input into the buffer; false at its end or when it fails. Offsets
    // from the token start stay valid.
    bool more();
    bool refill();
    void fail(const char *message);

    // The first offset from `offset` on whose byte is (`member`) or is not in
    // the classes `classes`; the end of the input when there is none.
    size_t span(size_t offset, unsigned char classes, bool member);
    // The offset of the first `wanted` from `offset` on, or kNowhere.
    size_t find(size_t offset, char wanted);

    Match match(int first);
    bool matchMarkup(size_t open, Match &found);
    bool matchComment(size_t open, Match &found);
    bool matchDeclaration(size_t open, Match &found);
    size_t matchQuoted();

    bool copyValue(Token &token, size_t offset, size_t length);

    FILE *stream_;
    char *buffer_ = nullptr;
    size_t bufferSize_;    // usable bytes (two more are allocated)
    size_t start_ = 0;     // token start within the buffer
    size_t end_ = 0;       // bytes held
    bool atEnd_ = false;
    bool failed_ = false;
    Mode mode_ = Mode::Tag;
};

} // namespace xmlreader
