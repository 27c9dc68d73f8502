// The XML reader's scanner. At each position it takes the longest text that
// one rule of the current mode matches; of rules matching the same length,
// the one listed first wins.
//
// The rules are tried by the byte at the token start, since at most one of
// each group can match there: the markup rules ("<" after optional white
// space) are mutually exclusive by the bytes after "<", and whenever one
// matches it is longer than the white space, character data or line end that
// could match at the same place (those stop at or before that "<"). The other
// rules of a mode each begin with a byte of their own. Every rule reads
// exactly as far as it must to decide, so reads happen as the rules demand.
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include <array>

#include "support/diag.h"
#include "support/helpers.h"
#include "support/xmlreader.h"

namespace xmlreader {

namespace {

constexpr size_t kBufferSize = 16384;
constexpr size_t kReadSize = 8192;
constexpr size_t kEndMarkers = 2;
constexpr size_t kNowhere = SIZE_MAX;

// Character classes, one bit each.
constexpr unsigned char kWhite = 1;         // space, tab, line feed, carriage return
constexpr unsigned char kNameStart = 2;     // letters, "_", bytes 0x80 to 0xFF
constexpr unsigned char kNameCharacter = 4; // name start, digits, "-", "."
constexpr unsigned char kDataStop = 8;      // "<", "&", line feed: character data ends there
constexpr unsigned char kCommentLead = 16;  // removed from the front of a comment's text

constexpr std::array<unsigned char, 256> makeClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        // Bytes 0x80 to 0xFF are letters, so any single-byte or UTF-8 name passes.
        bool nameStart = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        unsigned char bits = 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            bits |= kWhite;
        if (nameStart)
            bits |= kNameStart | kNameCharacter;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            bits |= kNameCharacter;
        if (c == '<' || c == '&' || c == '\n')
            bits |= kDataStop;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            bits |= kCommentLead;
        classes[static_cast<size_t>(c)] = bits;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = makeClasses();

bool isIn(int c, unsigned char classes) { return c >= 0 && (kClasses[static_cast<size_t>(c)] & classes) != 0; }

} // namespace

Scanner::Scanner(FILE *stream) : stream_(stream), bufferSize_(kBufferSize)
{
    buffer_ = static_cast<char *>(sd_alloc(kBufferSize + kEndMarkers));
    if (!buffer_)
        fail("out of dynamic memory in yy_create_buffer()");
}

Scanner::~Scanner() { platform().free(buffer_); }

// The input cannot be had: the read fails, and says why through the
// diagnostics (a host's standard error hears of it only when SD_ERROR asks).
void Scanner::fail(const char *message)
{
    sd_error("%s", message);
    failed_ = true;
    if (report_ && !report_->errorLine) {
        report_->errorLine = line_;
        platform_snprintf(report_->reason, sizeof report_->reason, "%s", message);
    }
}

int Scanner::linesIn(size_t from, size_t length) const
{
    int lines = 0;
    const char *cursor = buffer_ + from;
    const char *end = cursor + length;
    while (cursor < end) {
        const void *hit = memchr(cursor, '\n', static_cast<size_t>(end - cursor));
        if (!hit)
            break;
        ++lines;
        cursor = static_cast<const char *>(hit) + 1;
    }
    return lines;
}

int Scanner::atSlow(size_t offset)
{
    while (start_ + offset >= end_)
        if (!more())
            return -1;
    return static_cast<unsigned char>(buffer_[start_ + offset]);
}

bool Scanner::more() { return !atEnd_ && !failed_ && refill(); }

bool Scanner::refill()
{
    if (start_ > 0) {
        memmove(buffer_, buffer_ + start_, end_ - start_);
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
            consumed_ += got;
            // No configuration comes near it; a device or an endless file
            // would otherwise be read, and its tree built, without end.
            if (consumed_ > kDocumentLimit) {
                fail(kDocumentTooLarge);
                return false;
            }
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

size_t Scanner::span(size_t offset, unsigned char classes, bool member)
{
    for (;;) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(buffer_);
        size_t i = start_ + offset;
        while (i < end_ && ((kClasses[bytes[i]] & classes) != 0) == member)
            ++i;
        offset = i - start_;
        if (i < end_ || !more())
            return offset;
    }
}

size_t Scanner::find(size_t offset, char wanted)
{
    for (;;) {
        if (start_ + offset < end_) {
            const char *from = buffer_ + start_ + offset;
            if (const void *hit = memchr(from, wanted, end_ - start_ - offset))
                return static_cast<size_t>(static_cast<const char *>(hit) - (buffer_ + start_));
            offset = end_ - start_;
        }
        if (!more())
            return kNowhere;
    }
}

// "<" at `open`, white space before it: start tag, end tag, comment or
// declaration.
bool Scanner::matchMarkup(size_t open, Match &found)
{
    int kind = at(open + 1);
    if (kind == '!' || kind == '?') {
        // A comment has "-" where a declaration may not, so at most one matches.
        if (kind == '!' && at(open + 2) == '-')
            return matchComment(open, found);
        return matchDeclaration(open, found);
    }
    size_t position = isIn(kind, kWhite) ? span(open + 1, kWhite, true) : open + 1;
    int c = at(position);
    if (isIn(c, kNameStart)) {
        size_t end = span(position + 1, kNameCharacter, true);
        found = {Rule::StartTag, end, position, end - position};
        return true;
    }
    if (c == '/') {
        found = {Rule::EndTag, position + 1, 0, 0};
        return true;
    }
    return false;
}

// "<!--", a body without "--" that is not empty and does not end with "-",
// "-->", white space. The body therefore runs to the first "--".
bool Scanner::matchComment(size_t open, Match &found)
{
    if (at(open + 3) != '-')
        return false;
    size_t body = open + 4;
    size_t cursor = body;
    for (;;) {
        cursor = find(cursor, '-');
        if (cursor == kNowhere)
            return false;
        if (at(cursor + 1) == '-')
            break;
        ++cursor;
    }
    if (cursor == body || at(cursor + 2) != '>')
        return false;
    found = {Rule::Comment, span(cursor + 3, kWhite, true), body, cursor - body};
    return true;
}

// "<!" or "<?", one character other than "-", anything but ">", ">", white
// space
bool Scanner::matchDeclaration(size_t open, Match &found)
{
    int first = at(open + 2);
    if (first < 0 || first == '-')
        return false;
    size_t close = find(open + 3, '>');
    if (close == kNowhere)
        return false;
    found = {Rule::Declaration, span(close + 1, kWhite, true), 0, 0};
    return true;
}

// A quote, anything but that quote and "&", the same quote: the length, or 0.
// Reads no further than the closing quote or the first "&".
size_t Scanner::matchQuoted()
{
    const char quote = buffer_[start_];
    size_t offset = 1;
    for (;;) {
        if (start_ + offset < end_) {
            const char *from = buffer_ + start_ + offset;
            size_t held = end_ - start_ - offset;
            const char *close = static_cast<const char *>(memchr(from, quote, held));
            size_t before = close ? static_cast<size_t>(close - from) : held;
            if (memchr(from, '&', before))
                return 0;
            if (close)
                return offset + before + 1;
            offset += held;
        }
        if (!more())
            return 0;
    }
}

Scanner::Match Scanner::match(int first)
{
    size_t white = isIn(first, kWhite) ? span(0, kWhite, true) : 0;
    Match found;
    if ((white > 0 || first == '<') && at(white) == '<' && matchMarkup(white, found))
        return found;

    if (mode_ == Mode::Tag) {
        if (white > 0)
            return {Rule::Whitespace, white, 0, 0};
        switch (first) {
        case '/':
            return {Rule::Slash, 1, 0, 0};
        case '=':
            return {Rule::Equals, 1, 0, 0};
        case '>':
            return {Rule::Close, span(1, kWhite, true), 0, 0};
        case '"':
        case '\'':
            if (size_t length = matchQuoted())
                return {Rule::Quoted, length, 1, length - 2};
            return {};
        case '?':
            if (at(1) == '>')
                return {Rule::EndDef, span(2, kWhite, true), 0, 0};
            return {};
        default:
            if (isIn(first, kNameStart)) {
                size_t length = span(1, kNameCharacter, true);
                return {Rule::Name, length, 0, length};
            }
            return {};
        }
    }

    // Content mode. A line end beats the one-byte character data "\r".
    if (first == '\n')
        return {Rule::LineEnd, 1, 0, 0};
    if (first == '\r' && at(1) == '\n')
        return {Rule::LineEnd, 2, 0, 0};
    if (isIn(first, kDataStop))
        return {};
    size_t length = span(1, kDataStop, false);
    return {Rule::Data, length, 0, length};
}

bool TokenText::assign(const char *text, size_t length)
{
    if (length >= capacity_) {
        // Grown to the next power of two, so that few tokens grow it.
        size_t capacity = capacity_ ? capacity_ : 64;
        while (capacity <= length && capacity <= SIZE_MAX / 2)
            capacity *= 2;
        if (capacity <= length)
            return false;
        char *grown = static_cast<char *>(sd_resize(text_, capacity));
        if (!grown)
            return false;
        text_ = grown;
        capacity_ = capacity;
    }
    memcpy(text_, text, length);
    text_[length] = '\0';
    length_ = length;
    return true;
}

bool Scanner::copyValue(Token &token, size_t offset, size_t length)
{
    if (!token.text.assign(buffer_ + start_ + offset, length)) {
        sd_error("out of memory");
        failed_ = true;
        return false;
    }
    return true;
}

bool Scanner::next(Token &token)
{
    for (;;) {
        if (failed_)
            return false;
        int c = at(0);
        if (c < 0) {
            token.kind = TokenKind::EndOfInput;
            token.line = line_;
            return !failed_;
        }
        Match found = match(c);
        if (failed_)
            return false;

        bool produced = true;
        bool copied = true;
        switch (found.rule) {
        case Rule::None:
            sd_error("wrong XML input '%c'", c);
            if (report_ && !report_->skippedLine) {
                report_->skippedLine = line_;
                report_->skippedByte = c;
            }
            found.length = 1;
            produced = false;
            break;
        case Rule::StartTag:
            token.kind = TokenKind::Start;
            copied = copyValue(token, found.valueOffset, found.valueLength);
            mode_ = Mode::Tag;
            break;
        case Rule::EndTag:
            token.kind = TokenKind::EndTag;
            mode_ = Mode::Tag;
            break;
        case Rule::Comment:
            while (found.valueLength > 0 &&
                   isIn(static_cast<unsigned char>(buffer_[start_ + found.valueOffset]), kCommentLead)) {
                ++found.valueOffset;
                --found.valueLength;
            }
            token.kind = TokenKind::Comment;
            copied = copyValue(token, found.valueOffset, found.valueLength);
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
            copied = copyValue(token, found.valueOffset, found.valueLength);
            break;
        case Rule::Quoted:
            token.kind = TokenKind::Value;
            copied = copyValue(token, found.valueOffset, found.valueLength);
            break;
        case Rule::EndDef:
            token.kind = TokenKind::EndDef;
            break;
        case Rule::Data:
            token.kind = TokenKind::Data;
            copied = copyValue(token, found.valueOffset, found.valueLength);
            break;
        }
        if (!copied)
            return false;
        if (report_) {
            // A token's leading white space is part of it; its line is that of its first other byte.
            size_t lead = 0;
            while (lead < found.length && isIn(static_cast<unsigned char>(buffer_[start_ + lead]), kWhite))
                ++lead;
            token.line = line_ + linesIn(start_, lead);
            line_ += linesIn(start_, found.length);
        }
        start_ += found.length;
        if (produced)
            return true;
    }
}

} // namespace xmlreader
