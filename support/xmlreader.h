// The XML reader's scanner and the tree's storage, used by its parser
// (xmlparser.cpp) and the DOM unit (domnode.cpp). Private to the support
// library.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string_view>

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

// A token's value lies in the document's own bytes, NUL-terminated there
// once the scanner has read past it (see Scanner::next).
struct Token {
    TokenKind kind = TokenKind::EndOfInput;
    const char *text = ""; // the value of Start, Comment, Name, Value and Data
    size_t length = 0;
    int line = 0; // where the token begins, when the scanner counts lines

    std::string_view view() const { return {text, length}; }
};

class Document;

constexpr char kDocumentTooLarge[] = "fatal error - document larger than 16 MiB";
// The text block of a stream of unknown size: 16384 bytes and the two spare
// bytes after them.
constexpr size_t kFirstTextBlock = 16384 + 2;

// The nodes of a document being read, every one of them in the document's
// arena but the root, whose record is on the heap and holds the document (see
// domnode.cpp). Texts are the document's own bytes. Each returns null or
// false when memory runs out.

// The document of a read about to begin: the arena and its first block of
// text, of `textBytes` bytes (the file's size when known, so that the whole
// document lies in one block), the two spare bytes included; null when either
// cannot be had; `whole` when the block is known to hold all of it.
// Released by releaseDocument until a root holds it.
Document *newDocument(size_t textBytes, bool whole);
void releaseDocument(Document *document);
char *documentText(Document *document);
// A further block of text for a document that outgrew its last, of at least
// `bytes` bytes; null when it cannot be had. The earlier blocks stay: the
// tree's texts lie in them.
char *moreText(Document *document, size_t bytes, size_t &granted);
// The root element named `name`, with its empty lists; it holds `document`.
sd_dom_node *newDocumentRoot(Document *document, const char *name);
// An element (with both lists created empty) or an attribute or comment (no
// lists), appended to `list`, a list of the document.
sd_dom_node *addElement(Document *document, sd_list *list, const char *name);
sd_dom_node *addLeaf(Document *document, sd_list *list, const char *name, const char *value);

// sd_dom_read_stream_reported, the text held in one block of `textBytes`
// bytes and two spare ones when the caller knows it fits (0: not known).
int readDocument(sd_dom_node **root, FILE *stream, sd_dom_report *report, size_t textBytes);

// Turns the bytes of a stream into tokens. Reads at most 8192 bytes at a time
// into the document's text, which keeps every byte read: a token too long
// for the room left continues in a new block twice the size of the last.
// Fails past sd_dom_document_limit bytes.
class Scanner {
public:
    Scanner(FILE *stream, Document *document, char *text, size_t textBytes);
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    // Report lines into `report`: each token's line, the first byte dropped,
    // and the reason the input could not be had. Counting costs a pass over
    // every token, so a plain reading does without.
    void reportTo(sd_dom_report *report) { report_ = report; }
    int line() const { return line_; }

    // The next token into `token`. False when the input could not be read
    // or buffered (the reason is reported).
    //
    // Values are NUL-terminated in place. A value that ends at its token's
    // end (a name, character data) is terminated at once, the byte it
    // overwrites, which begins the next token, kept aside: the next call
    // puts it back while it reads that token and terminates the value again
    // once past it. So every value handed out reads as a C text from then on.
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
        return start_ + offset < end_ ? static_cast<unsigned char>(text_[start_ + offset]) : atSlow(offset);
    }
    int atSlow(size_t offset);
    // More input; false at its end or when it fails. Offsets from the token
    // start stay valid (the token may move to a new block).
    bool more();
    void fail(const char *message);

    // The first offset from `offset` on whose byte is not (spanIn) or is
    // (spanOut) in the classes `classes`; the end of the input when there is
    // none.
    size_t spanIn(size_t offset, unsigned char classes);
    size_t spanOut(size_t offset, unsigned char classes);
    // The offset of the first `wanted` from `offset` on, or kNowhere.
    size_t find(size_t offset, char wanted);

    Match match(int first);
    bool matchMarkup(size_t open, Match &found);
    bool matchComment(size_t open, Match &found);
    bool matchDeclaration(size_t open, Match &found);
    size_t matchQuoted();

    int linesIn(size_t from, size_t length) const;

    FILE *stream_;
    Document *document_;
    sd_dom_report *report_ = nullptr;
    int line_ = 1;  // of the token start, when reporting
    char *text_;    // the block being filled
    size_t room_;   // its usable bytes (two more follow)
    size_t start_ = 0; // token start within the block
    size_t end_ = 0;   // bytes held
    size_t consumed_ = 0; // bytes read from the stream
    char *held_ = nullptr; // the byte a terminator took, put back while its token is read
    char heldByte_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    Mode mode_ = Mode::Tag;
};

} // namespace xmlreader
