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

constexpr size_t kReadSize = 8192;
constexpr size_t kEndMarkers = 2;
constexpr size_t kNowhere = SIZE_MAX;

// Character classes, one bit each.
constexpr unsigned char kWhite = 1;         // space, tab, line feed, carriage return
constexpr unsigned char kNameStart = 2;     // letters, "_", bytes 0x80 to 0xFF
constexpr unsigned char kNameCharacter = 4; // name start, digits, "-", "."
constexpr unsigned char kDataStop = 8;      // "<", "&", line feed: character data ends there
constexpr unsigned char kCommentLead = 16;  // removed from the front of a comment's text
constexpr unsigned char kHeldEnd = 32;      // NUL: maybe the end of the bytes held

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
        if (c == 0)
            bits |= kHeldEnd;
        classes[static_cast<size_t>(c)] = bits;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = makeClasses();

bool isIn(int c, unsigned char classes) { return c >= 0 && (kClasses[static_cast<size_t>(c)] & classes) != 0; }

} // namespace

Scanner::Scanner(FILE *stream, Document *document, char *text, size_t textBytes)
    : stream_(stream), document_(document), text_(text), room_(textBytes - kEndMarkers)
{
    text_[0] = text_[1] = '\0';
}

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
    const char *cursor = text_ + from;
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
    return static_cast<unsigned char>(text_[start_ + offset]);
}

bool Scanner::more()
{
    if (atEnd_ || failed_)
        return false;
    if (end_ == room_) {
        // The block is full: the token read so far moves to a new block
        // twice the size, the bytes before it stay where the tree finds them.
        const size_t held = end_ - start_;
        size_t granted = 0;
        char *grown = room_ <= (SIZE_MAX - kEndMarkers) / 2 ? moreText(document_, room_ * 2 + kEndMarkers, granted)
                                                             : nullptr;
        if (!grown) {
            fail("fatal error - scanner input buffer overflow");
            return false;
        }
        memcpy(grown, text_ + start_, held);
        grown[held] = '\0';
        text_ = grown;
        room_ = granted - kEndMarkers;
        start_ = 0;
        end_ = held;
    }
    size_t room = room_ - end_;
    size_t wanted = room < kReadSize ? room : kReadSize;
    for (;;) {
        size_t got = platform().fread(text_ + end_, 1, wanted, stream_);
        if (got > 0) {
            end_ += got;
            consumed_ += got;
            text_[end_] = '\0'; // a value that ends the input ends here
            // No configuration comes near it; a device or an endless file
            // would otherwise be read, and its tree built, without end.
            if (consumed_ > sd_dom_document_limit) {
                fail(kDocumentTooLarge);
                return false;
            }
            // A read gives less than asked only at the end or on a failure:
            // at the end, no read more is needed to learn it.
            if (got < wanted && !platform().ferror(stream_))
                atEnd_ = true;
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

// The byte after those held is always a NUL, which no class but kHeldEnd
// holds: the loops stop there without counting.
size_t Scanner::spanIn(size_t offset, unsigned char classes)
{
    for (;;) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text_);
        size_t i = start_ + offset;
        while (kClasses[bytes[i]] & classes)
            ++i;
        offset = i - start_;
        if (i < end_ || !more())
            return offset;
    }
}

size_t Scanner::spanOut(size_t offset, unsigned char classes)
{
    for (;;) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text_);
        size_t i = start_ + offset;
        for (;;) {
            while (!(kClasses[bytes[i]] & (classes | kHeldEnd)))
                ++i;
            if (bytes[i] != 0 || i >= end_)
                break;
            ++i; // a NUL of the document's own
        }
        offset = i - start_;
        if (i < end_ || !more())
            return offset;
    }
}

size_t Scanner::find(size_t offset, char wanted)
{
    for (;;) {
        if (start_ + offset < end_) {
            const char *from = text_ + start_ + offset;
            if (const void *hit = memchr(from, wanted, end_ - start_ - offset))
                return static_cast<size_t>(static_cast<const char *>(hit) - (text_ + start_));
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
    size_t position = isIn(kind, kWhite) ? spanIn(open + 1, kWhite) : open + 1;
    int c = at(position);
    if (isIn(c, kNameStart)) {
        size_t end = spanIn(position + 1, kNameCharacter);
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
    found = {Rule::Comment, spanIn(cursor + 3, kWhite), body, cursor - body};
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
    found = {Rule::Declaration, spanIn(close + 1, kWhite), 0, 0};
    return true;
}

// A quote, anything but that quote and "&", the same quote: the length, or 0.
// Reads no further than the closing quote or the first "&".
size_t Scanner::matchQuoted()
{
    const char quote = text_[start_];
    size_t offset = 1;
    for (;;) {
        if (start_ + offset < end_) {
            const char *from = text_ + start_ + offset;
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
    size_t white = isIn(first, kWhite) ? spanIn(0, kWhite) : 0;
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
            return {Rule::Close, spanIn(1, kWhite), 0, 0};
        case '"':
        case '\'':
            if (size_t length = matchQuoted())
                return {Rule::Quoted, length, 1, length - 2};
            return {};
        case '?':
            if (at(1) == '>')
                return {Rule::EndDef, spanIn(2, kWhite), 0, 0};
            return {};
        default:
            if (isIn(first, kNameStart)) {
                size_t length = spanIn(1, kNameCharacter);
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
    size_t length = spanOut(1, kDataStop);
    return {Rule::Data, length, 0, length};
}

bool Scanner::next(Token &token)
{
    for (;;) {
        if (failed_)
            return false;
        char *const held = held_;
        if (held)
            *held = heldByte_; // the byte begins this token: read as it was
        int c = at(0);
        if (c < 0) {
            token.kind = TokenKind::EndOfInput;
            token.line = line_;
            return !failed_; // the input's end terminates the value before it
        }
        Match found = match(c);
        if (failed_)
            return false;

        bool produced = true;
        size_t terminator = 0; // where the value ends, when it has one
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
            mode_ = Mode::Tag;
            break;
        case Rule::EndTag:
            token.kind = TokenKind::EndTag;
            mode_ = Mode::Tag;
            break;
        case Rule::Comment:
            while (found.valueLength > 0 &&
                   isIn(static_cast<unsigned char>(text_[start_ + found.valueOffset]), kCommentLead)) {
                ++found.valueOffset;
                --found.valueLength;
            }
            token.kind = TokenKind::Comment;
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
            break;
        case Rule::Quoted:
            token.kind = TokenKind::Value;
            break;
        case Rule::EndDef:
            token.kind = TokenKind::EndDef;
            break;
        case Rule::Data:
            token.kind = TokenKind::Data;
            break;
        }
        if (produced && found.valueOffset + found.valueLength > 0) {
            token.text = text_ + start_ + found.valueOffset;
            token.length = found.valueLength;
            terminator = start_ + found.valueOffset + found.valueLength;
        }
        if (report_) {
            // A token's leading white space is part of it; its line is that of its first other byte.
            size_t lead = 0;
            while (lead < found.length && isIn(static_cast<unsigned char>(text_[start_ + lead]), kWhite))
                ++lead;
            token.line = line_ + linesIn(start_, lead);
            line_ += linesIn(start_, found.length);
        }
        start_ += found.length;
        if (held) {
            *held = '\0'; // past it: the value before is terminated again
            held_ = nullptr;
        }
        if (terminator) {
            if (terminator >= start_) { // the byte after the value begins the next token
                held_ = text_ + terminator;
                heldByte_ = *held_;
            }
            text_[terminator] = '\0';
        }
        if (produced)
            return true;
    }
}

} // namespace xmlreader
