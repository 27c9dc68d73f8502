// The XML reader's scanner, used by its parser (xmlparser.cpp). Private to
// the support library.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "support/domnode.h"

namespace xmlreader {

enum class TokenKind {
    EndOfInput,
    Start,   // "<name": value is the name
    EndTag,  // "</"
    Comment, // value is the comment text
    Slash,
    Equals,
    Close, // ">"
    Name,
    Value,  // quoted value: value is the text between the quotes
    EndDef, // "?>": no rule accepts it
    Data,   // character data: value as written
};

// A token's value: a NUL-terminated text in a buffer from the platform's
// allocator that a token keeps and reuses, so that reading a token costs no
// allocation once the buffer is large enough.
class TokenText {
public:
    TokenText() = default;
    ~TokenText() { platform().free(text_); }
    TokenText(const TokenText &) = delete;
    TokenText &operator=(const TokenText &) = delete;

    // False when the buffer cannot be grown (the old text then stays).
    bool assign(const char *text, size_t length);
    const char *c_str() const { return text_; }
    std::string_view view() const { return {text_, length_}; }
    void swap(TokenText &other)
    {
        std::swap(text_, other.text_);
        std::swap(length_, other.length_);
        std::swap(capacity_, other.capacity_);
    }

private:
    char *text_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0; // bytes of text_, the NUL included
};

struct Token {
    TokenKind kind = TokenKind::EndOfInput;
    TokenText text; // the value of Start, Comment, Name, Value and Data
    int line = 0;   // where the token begins, when the scanner counts lines

    void swap(Token &other)
    {
        std::swap(kind, other.kind);
        text.swap(other.text);
        std::swap(line, other.line);
    }
};

// The nodes of a document being read. The root keeps the document's arena
// (see domnode.cpp), where every other node, text, list and list cell of the
// tree is made; deleting the root releases them all at once. Each returns
// null or false when memory runs out.

// A root element named `name`, with its empty lists.
sd_dom_node *newDocumentRoot(std::string_view name);
// A node of the document of `root`: `name`, `value` when given, and with
// `withLists` both lists created empty.
sd_dom_node *newDocumentNode(sd_dom_node *root, std::string_view name, const std::string_view *value, bool withLists);
// Appends `node` to `list`, a list of the document of `root`.
bool appendDocumentNode(sd_dom_node *root, sd_list *list, sd_dom_node *node);
// The value of `node`, a node of the document of `root`, becomes a copy of
// `value` (the earlier one stays in the arena until the tree goes).
bool setDocumentValue(sd_dom_node *root, sd_dom_node *node, std::string_view value);

// The most bytes a document may have: reading stops past it, as on a read error.
constexpr size_t kDocumentLimit = 16u << 20;
constexpr char kDocumentTooLarge[] = "fatal error - document larger than 16 MiB";

// Turns the bytes of a stream into tokens. Reads at most 8192 bytes at a time
// into a 16384-byte buffer that doubles whenever one token does not fit; fails
// past kDocumentLimit bytes.
class Scanner {
public:
    explicit Scanner(FILE *stream);
    ~Scanner();
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    // False when the input buffer could not be allocated (reported).
    bool ready() const { return buffer_ != nullptr; }

    // Report lines into `report`: each token's line, the first byte dropped,
    // and the reason the input could not be had. Counting costs a pass over
    // every token, so a plain reading does without.
    void reportTo(sd_dom_report *report) { report_ = report; }
    int line() const { return line_; }

    // The next token into `token`, its value into the token's own buffer.
    // False when the input could not be read or buffered, or a token value
    // could not be copied (the reason is reported).
    bool next(Token &token);

private:
    enum class Mode { Tag, Content };
    enum class Rule {
        None,
        StartTag,
        EndTag,
        Comment,
        Declaration,
        Whitespace,
        Slash,
        Equals,
        Close,
        Name,
        Quoted,
        EndDef,
        Data,
        LineEnd
    };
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

    int linesIn(size_t from, size_t length) const;

    FILE *stream_;
    sd_dom_report *report_ = nullptr;
    int line_ = 1; // of the token start, when reporting
    char *buffer_ = nullptr;
    size_t bufferSize_; // usable bytes (two more are allocated)
    size_t start_ = 0;  // token start within the buffer
    size_t end_ = 0;    // bytes held
    size_t consumed_ = 0; // bytes read from the stream
    bool atEnd_ = false;
    bool failed_ = false;
    Mode mode_ = Mode::Tag;
};

} // namespace xmlreader
