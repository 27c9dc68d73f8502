// The XML reader's scanner. At each position it takes the longest text that
// one rule of the current mode matches; of rules matching the same length,
// the one listed first wins. Each match function below is one rule.
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "support/diag.h"
#include "support/helpers.h"
#include "support/xmlreader.h"

namespace xmlreader {

namespace {

constexpr size_t kBufferSize = 16384;
constexpr size_t kReadSize = 8192;
constexpr size_t kEndMarkers = 2;

bool isWhitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes 0x80 to 0xFF are letters, so any single-byte or UTF-8 name passes.
bool isNameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }

bool isNameCharacter(int c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The white space removed from the front of a comment's text.
bool isCommentLead(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

enum class Rule { None, StartTag, EndTag, Comment, Declaration, Whitespace, Slash, Equals, Close, Name, Quoted,
                  EndDef, Data, LineEnd };

} // namespace

Scanner::Scanner(FILE *stream) : stream_(stream), bufferSize_(kBufferSize)
{
    buffer_ = static_cast<char *>(sd_alloc(kBufferSize + kEndMarkers));
    if (!buffer_)
        fail("out of dynamic memory in yy_create_buffer()");
}

Scanner::~Scanner() { platform().free(buffer_); }

// The input cannot be had: said on standard error, and the read fails.
void Scanner::fail(const char *message)
{
    platform_fprintf(platform().standardError(), "%s\n", message);
    failed_ = true;
}

int Scanner::at(size_t offset)
{
    while (start_ + offset >= end_)
        if (atEnd_ || failed_ || !refill())
            return -1;
    return static_cast<unsigned char>(buffer_[start_ + offset]);
}

bool Scanner::refill()
{
    if (start_ > 0) {
        memmove(buffer_, buffer_ + start_, end_ - start_);
        consumed_ += start_;
        end_ -= start_;
        start_ = 0;
    }
    if (end_ == bufferSize_) { // one token fills the buffer
        char *grown = nullptr;
        if (bufferSize_ <= (SIZE_MAX - kEndMarkers) / 2)
            grown = static_cast<char *>(sd_resize(buffer_, bufferSize_ * 2 + kEndMarkers));
        if (!grown) {
            fail("fatal error - scanner input buffer overflow");
            return false;
        }
        buffer_ = grown;
        bufferSize_ *= 2;
    }
    size_t room = bufferSize_ - end_;
    size_t wanted = room < kReadSize ? room : kReadSize;
    for (;;) {
        size_t got = platform().fread(buffer_ + end_, 1, wanted, stream_);
        if (got > 0) {
            end_ += got;
            return true;
        }
        if (!platform().ferror(stream_)) {
            atEnd_ = true;
            return false;
        }
        if (errno != EINTR) {
            fail("input in flex scanner failed");
            return false;
        }
        platform().clearerr(stream_); // interrupted: read again
    }
}

size_t Scanner::whitespaceEnd(size_t offset)
{
    size_t base = consumed_ + start_; // unchanged by refills
    if (base + offset >= runFrom_ && base + offset < runTo_)
        return runTo_ - base;
    size_t position = offset;
    while (isWhitespace(at(position)))
        ++position;
    if (position > offset) {
        runFrom_ = base + offset;
        runTo_ = base + position;
    }
    return position;
}

size_t Scanner::nameLength(size_t offset)
{
    if (!isNameStart(at(offset)))
        return 0;
    size_t position = offset + 1;
    while (isNameCharacter(at(position)))
        ++position;
    return position - offset;
}

// white space, "<", white space, a name
size_t Scanner::matchStartTag(size_t &nameOffset, size_t &length)
{
    size_t position = whitespaceEnd(0);
    if (at(position) != '<')
        return 0;
    position = whitespaceEnd(position + 1);
    length = nameLength(position);
    if (length == 0)
        return 0;
    nameOffset = position;
    return position + length;
}

// white space, "<", white space, "/"
size_t Scanner::matchEndTag()
{
    size_t position = whitespaceEnd(0);
    if (at(position) != '<')
        return 0;
    position = whitespaceEnd(position + 1);
    return at(position) == '/' ? position + 1 : 0;
}

// white space, "<!--", a body without "--" that is not empty and does not end
// with "-", "-->", white space. The body therefore runs to the first "--".
size_t Scanner::matchComment(size_t &bodyOffset, size_t &bodyLength)
{
    size_t position = whitespaceEnd(0);
    if (at(position) != '<' || at(position + 1) != '!' || at(position + 2) != '-' || at(position + 3) != '-')
        return 0;
    size_t body = position + 4;
    size_t cursor = body;
    for (;;) {
        int c = at(cursor);
        if (c < 0)
            return 0;
        if (c == '-' && at(cursor + 1) == '-')
            break;
        ++cursor;
    }
    if (cursor == body || at(cursor + 2) != '>')
        return 0;
    bodyOffset = body;
    bodyLength = cursor - body;
    return whitespaceEnd(cursor + 3);
}

// white space, "<!" or "<?", one character other than "-", anything but ">",
// ">", white space
size_t Scanner::matchDeclaration()
{
    size_t position = whitespaceEnd(0);
    if (at(position) != '<')
        return 0;
    int kind = at(position + 1);
    if (kind != '!' && kind != '?')
        return 0;
    int first = at(position + 2);
    if (first < 0 || first == '-')
        return 0;
    size_t cursor = position + 3;
    for (;;) {
        int c = at(cursor);
        if (c < 0)
            return 0;
        if (c == '>')
            break;
        ++cursor;
    }
    return whitespaceEnd(cursor + 1);
}

// a quote, anything but that quote and "&", the same quote
size_t Scanner::matchQuoted()
{
    int quote = at(0);
    if (quote != '"' && quote != '\'')
        return 0;
    size_t position = 1;
    for (;;) {
        int c = at(position);
        if (c < 0 || c == '&')
            return 0;
        if (c == quote)
            return position + 1;
        ++position;
    }
}

// anything but "<", "&" and a line feed, at least once
size_t Scanner::matchData()
{
    size_t position = 0;
    for (int c = at(0); c >= 0 && c != '<' && c != '&' && c != '\n'; c = at(position))
        ++position;
    return position;
}

// a line feed, or a carriage return and a line feed
size_t Scanner::matchLineEnd()
{
    int c = at(0);
    if (c == '\n')
        return 1;
    return c == '\r' && at(1) == '\n' ? 2 : 0;
}

bool Scanner::copyValue(Token &token, size_t offset, size_t length)
{
    char *text = static_cast<char *>(sd_alloc(length + 1));
    if (!text) {
        sd_error("out of memory");
        failed_ = true;
        return false;
    }
    memcpy(text, buffer_ + start_ + offset, length);
    text[length] = '\0';
    token.text.reset(text);
    return true;
}

bool Scanner::next(Token &token)
{
    token.text.reset();
    for (;;) {
        if (failed_)
            return false;
        int c = at(0);
        if (c < 0) {
            token.kind = TokenKind::EndOfInput;
            return !failed_;
        }

        size_t best = 0;
        Rule rule = Rule::None;
        // Strictly longer only: on equal length the rule listed first stays.
        auto consider = [&](size_t length, Rule candidate) {
            if (length > best) {
                best = length;
                rule = candidate;
            }
        };
        size_t nameOffset = 0, nameSize = 0, bodyOffset = 0, bodySize = 0;
        consider(matchStartTag(nameOffset, nameSize), Rule::StartTag);
        consider(matchEndTag(), Rule::EndTag);
        consider(matchComment(bodyOffset, bodySize), Rule::Comment);
        consider(matchDeclaration(), Rule::Declaration);
        if (mode_ == Mode::Tag) {
            consider(whitespaceEnd(0), Rule::Whitespace);
            consider(c == '/' ? 1 : 0, Rule::Slash);
            consider(c == '=' ? 1 : 0, Rule::Equals);
            consider(c == '>' ? whitespaceEnd(1) : 0, Rule::Close);
            consider(nameLength(0), Rule::Name);
            consider(matchQuoted(), Rule::Quoted);
            consider(c == '?' && at(1) == '>' ? whitespaceEnd(2) : 0, Rule::EndDef);
        } else {
            consider(matchData(), Rule::Data);
            consider(matchLineEnd(), Rule::LineEnd);
        }
        if (failed_)
            return false;

        bool produced = true;
        bool copied = true;
        switch (rule) {
        case Rule::None:
            sd_error("wrong XML input '%c'", c);
            best = 1;
            produced = false;
            break;
        case Rule::StartTag:
            token.kind = TokenKind::Start;
            copied = copyValue(token, nameOffset, nameSize);
            mode_ = Mode::Tag;
            break;
        case Rule::EndTag:
            token.kind = TokenKind::EndTag;
            mode_ = Mode::Tag;
            break;
        case Rule::Comment:
            while (bodySize > 0 && isCommentLead(buffer_[start_ + bodyOffset])) {
                ++bodyOffset;
                --bodySize;
            }
            token.kind = TokenKind::Comment;
            copied = copyValue(token, bodyOffset, bodySize);
            break;
        case Rule::Declaration:
        case Rule::Whitespace:
        case Rule::LineEnd:
            produced = false;
            break;
        case Rule::Slash:
            token.kind = TokenKind::Slash;
            break;
        case Rule::Equals:
            token.kind = TokenKind::Equals;
            break;
        case Rule::Close:
            token.kind = TokenKind::Close;
            mode_ = Mode::Content;
            break;
        case Rule::Name:
            token.kind = TokenKind::Name;
            copied = copyValue(token, 0, best);
            break;
        case Rule::Quoted:
            token.kind = TokenKind::Value;
            copied = copyValue(token, 1, best - 2);
            break;
        case Rule::EndDef:
            token.kind = TokenKind::EndDef;
            break;
        case Rule::Data:
            token.kind = TokenKind::Data;
            copied = copyValue(token, 0, best);
            break;
        }
        if (!copied)
            return false;
        start_ += best;
        if (produced)
            return true;
    }
}

} // namespace xmlreader
