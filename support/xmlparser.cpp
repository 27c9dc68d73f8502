// The XML reader's parser and tree building.
//
// The structure follows the grammar:
//   document          : misc element misc
//   misc              : misc comment | (nothing)
//   comment           : COMMENT
//   element           : START <start action> attribute_seq_opt empty_or_content
//   empty_or_content  : SLASH CLOSE | CLOSE content END name CLOSE
//   content           : content DATA | content element | content comment | (nothing)
//   name              : NAME
//   attribute_seq_opt : attribute_seq_opt attribute | (nothing)
//   attribute         : NAME | NAME EQ VALUE
//
// The parser behaves as the bottom-up parser of that grammar would, in two
// observable ways: it reads the next token only where such a parser needs a
// look-ahead to decide (so tree traces and scanner errors come out in the same
// order), and it counts the entries of that parser's work stack (each shift
// and each reduced rule pushes one entry, a reduction first pops one per
// symbol of its rule). The stack has room for 200 entries, doubles when full
// and may not exceed 10000, which limits nesting to about 2000 elements.
#include <string.h>

#include <utility>

#include "support/diag.h"
#include "support/domnode.h"
#include "support/helpers.h"
#include "support/stack.h"
#include "support/xmlreader.h"

namespace xmlreader {

namespace {

enum Status { kAccepted = 0, kNotAccepted = 1, kTooDeep = 2 };

class WorkStack {
public:
    // False when full at its largest size.
    bool push()
    {
        ++used_;
        if (used_ >= room_) {
            if (room_ >= kLargestRoom)
                return false;
            room_ = room_ * 2 < kLargestRoom ? room_ * 2 : kLargestRoom;
        }
        return true;
    }
    void pop(size_t entries) { used_ -= entries; }

private:
    static constexpr size_t kFirstRoom = 200;
    static constexpr size_t kLargestRoom = 10000;
    size_t room_ = kFirstRoom;
    size_t used_ = 0;
};

class Parser {
public:
    Parser(Scanner &scanner, Document *document, sd_stack *openElements, sd_dom_report *report)
        : scanner_(scanner), document_(document), open_(openElements), report_(report)
    {
    }
    // A refused document goes, with whatever of its tree was built.
    ~Parser()
    {
        if (root_)
            sd_dom_node_delete(root_);
        else if (document_)
            releaseDocument(document_);
    }

    // The status of the document; on acceptance the root is handed over.
    int parseDocument(sd_dom_node **root);

private:
    bool peek(TokenKind &kind);
    bool shift();
    bool reduce(size_t symbols);
    bool fail(Status status);
    bool syntaxError(const char *reason);
    bool outOfMemory();
    void refused(int line, const char *reason);
    void note(const sd_dom_node *node, int line) const
    {
        if (report_ && report_->noted)
            report_->noted(report_->context, node, line);
    }

    bool misc();
    bool element();

    // Tree actions.
    bool startElement();
    bool addAttribute(const Token &name, const char *value);
    bool setContent();
    bool addComment();
    bool endEmptyElement();
    bool endElement(const char *endName);

    // The top of open_, kept at hand.
    sd_dom_node *openElement() const { return open_top_; }
    bool pushOpen(sd_dom_node *node)
    {
        if (sd_stack_push(open_, node) != 0)
            return false;
        open_top_ = node;
        return true;
    }
    void popOpen()
    {
        sd_stack_pop(open_);
        open_top_ = static_cast<sd_dom_node *>(sd_stack_peek(open_));
    }
    // Two tokens, neither copied: the look-ahead, and the one shifted before.
    Token &lookahead_() { return tokens_[look_]; }
    Token &shifted_() { return tokens_[look_ ^ 1]; }

    Scanner &scanner_;
    Document *document_; // until the root holds it
    sd_stack *open_;
    sd_dom_report *report_;
    sd_dom_node *open_top_ = nullptr;
    sd_dom_node *root_ = nullptr;
    WorkStack work_;
    Token tokens_[2];
    unsigned look_ = 0;
    bool haveLookahead_ = false;
    // Values kept while the tokens after them are read.
    Token attributeName_;
    Token endName_;
    Document *const tree_ = document_; // the document the nodes are made in
    Status status_ = kAccepted;
    // No callback can change the environment during a read: SD_DEBUG is
    // looked up once, not at each of the tree's traces.
    const bool debug_ = sd_debug_enabled() != 0;
};

bool Parser::fail(Status status)
{
    status_ = status;
    return false;
}

// The first refusal is the one reported.
void Parser::refused(int line, const char *reason)
{
    if (!report_ || report_->errorLine)
        return;
    report_->errorLine = line > 0 ? line : 1;
    platform_snprintf(report_->reason, sizeof report_->reason, "%s", reason);
}

// A token the grammar does not allow where it stands: the look-ahead.
bool Parser::syntaxError(const char *reason)
{
    sd_error("parse error");
    const sd_dom_node *open = openElement();
    if (lookahead_().kind == TokenKind::EndOfInput && open) {
        char reason[sizeof report_->reason];
        platform_snprintf(reason, sizeof reason, "the file ends before </%s>", open->name);
        refused(lookahead_().line, reason);
    } else if (lookahead_().kind == TokenKind::EndOfInput)
        refused(lookahead_().line, "the file ends before its root element");
    else
        refused(lookahead_().line, reason);
    return fail(kNotAccepted);
}

bool Parser::outOfMemory()
{
    sd_error("out of memory");
    refused(scanner_.line(), "out of memory");
    return fail(kNotAccepted);
}

// The look-ahead token, read when not yet read.
bool Parser::peek(TokenKind &kind)
{
    if (!haveLookahead_) {
        if (!scanner_.next(lookahead_()))
            return fail(kNotAccepted); // already reported
        haveLookahead_ = true;
    }
    kind = lookahead_().kind;
    return true;
}

bool Parser::shift()
{
    look_ ^= 1; // the look-ahead is the token shifted; the next is read into the other
    haveLookahead_ = false;
    if (!work_.push()) {
        sd_error("parser stack overflow");
        refused(shifted_().line, "elements nested too deep");
        return fail(kTooDeep);
    }
    return true;
}

// A rule of `symbols` symbols recognised: its entries give way to one.
bool Parser::reduce(size_t symbols)
{
    work_.pop(symbols);
    if (!work_.push()) {
        sd_error("parser stack overflow");
        refused(shifted_().line, "elements nested too deep");
        return fail(kTooDeep);
    }
    return true;
}

// misc : misc comment | (nothing) -- the part before "misc" already reduced.
bool Parser::misc()
{
    for (;;) {
        TokenKind kind;
        if (!peek(kind))
            return false;
        if (kind != TokenKind::Comment)
            return true;
        if (!shift() || !addComment() || !reduce(1) || !reduce(2)) // comment, then misc comment
            return false;
    }
}

int Parser::parseDocument(sd_dom_node **root)
{
    TokenKind kind;
    bool accepted = work_.push()           // the parser's first state
                    && reduce(0) && misc() // misc : (nothing)
                    && peek(kind) && (kind == TokenKind::Start || syntaxError("expected the root element")) && element() && reduce(0) &&
                    misc()       // misc : (nothing)
                    && reduce(3) // document
                    && peek(kind) && (kind == TokenKind::EndOfInput || syntaxError("text or markup after the root element"));
    if (!accepted)
        return status_;
    *root = root_;
    root_ = nullptr;
    return kAccepted;
}

// element, entered with START as the look-ahead. Nested elements are handled
// in this one loop (the open elements are on `open_`), so deep documents need
// no deep native stack.
bool Parser::element()
{
    enum class Place { Open, Attributes, Content, Finished };
    Place place = Place::Open;
    size_t nesting = 0;
    TokenKind kind;
    for (;;) {
        switch (place) {
        case Place::Open: // START <start action>, attribute_seq_opt : (nothing)
            if (!shift() || !startElement() || !reduce(0) || !reduce(0))
                return false;
            ++nesting;
            place = Place::Attributes;
            break;

        case Place::Attributes:
            if (!peek(kind))
                return false;
            if (kind == TokenKind::Name) {
                if (!shift())
                    return false;
                attributeName_ = shifted_();
                if (!peek(kind))
                    return false;
                if (kind == TokenKind::Equals) {
                    if (!shift() || !peek(kind))
                        return false;
                    if (kind != TokenKind::Value)
                        return syntaxError("an attribute value must be in quotes, without '&'");
                    if (!shift() || !addAttribute(attributeName_, shifted_().text) || !reduce(3))
                        return false;
                } else if (!addAttribute(attributeName_, nullptr) || !reduce(1)) {
                    return false;
                }
                if (!reduce(2)) // attribute_seq_opt : attribute_seq_opt attribute
                    return false;
            } else if (kind == TokenKind::Slash) {
                if (!shift() || !peek(kind))
                    return false;
                if (kind != TokenKind::Close)
                    return syntaxError("expected '>' after '/'");
                if (!shift() || !endEmptyElement() || !reduce(2) || !reduce(4)) // empty_or_content, element
                    return false;
                place = Place::Finished;
            } else if (kind == TokenKind::Close) {
                if (!shift() || !reduce(0)) // content : (nothing)
                    return false;
                place = Place::Content;
            } else {
                return syntaxError("unexpected text in a tag");
            }
            break;

        case Place::Content:
            if (!peek(kind))
                return false;
            if (kind == TokenKind::Data) {
                if (!shift() || !setContent() || !reduce(2))
                    return false;
            } else if (kind == TokenKind::Comment) {
                if (!shift() || !addComment() || !reduce(1) || !reduce(2)) // comment, content comment
                    return false;
            } else if (kind == TokenKind::Start) {
                place = Place::Open;
            } else if (kind == TokenKind::EndTag) {
                if (!shift() || !peek(kind))
                    return false;
                if (kind != TokenKind::Name)
                    return syntaxError("an end tag needs a name");
                if (!shift() || !reduce(1)) // name : NAME
                    return false;
                endName_ = shifted_();
                if (!peek(kind))
                    return false;
                if (kind != TokenKind::Close)
                    return syntaxError("expected '>' to close the end tag");
                if (!shift() || !endElement(endName_.text) || !reduce(5) ||
                    !reduce(4)) // empty_or_content, element
                    return false;
                place = Place::Finished;
            } else {
                return syntaxError("unexpected markup in the content of an element");
            }
            break;

        case Place::Finished:
            if (--nesting == 0)
                return true;
            if (!reduce(2)) // content : content element
                return false;
            place = Place::Content;
            break;
        }
    }
}

bool Parser::startElement()
{
    sd_dom_node *parent = openElement();
    sd_dom_node *node = parent ? addElement(tree_, parent->children, shifted_().text)
                               : newDocumentRoot(tree_, shifted_().text);
    if (!node)
        return outOfMemory();
    if (parent) {
        if (debug_)
            sd_debug("START: add child '%s' to node '%s'\n", node->name, parent->name);
    } else {
        if (debug_)
            sd_debug("START: add root'%s'\n", node->name);
        root_ = node;
        document_ = nullptr; // the root holds it
    }
    if (!pushOpen(node))
        return outOfMemory(); // the node already belongs to the tree
    note(node, shifted_().line);
    return true;
}

// An attribute written without "=" has the empty text, the end of its name.
bool Parser::addAttribute(const Token &name, const char *value)
{
    sd_dom_node *owner = openElement();
    sd_dom_node *attribute = addLeaf(tree_, owner->attributes, name.text, value ? value : name.text + name.length);
    if (!attribute)
        return outOfMemory();
    if (debug_)
        sd_debug("ATTR: add atrribute '%s'='%s' to node '%s'\n", attribute->name, attribute->value, owner->name);
    note(attribute, name.line);
    return true;
}

// The last character data of an element is its value.
bool Parser::setContent()
{
    sd_dom_node *owner = openElement();
    if (debug_)
        sd_debug("CONTENT: add cvalue '%s' to node '%s'\n", shifted_().text, owner->name);
    owner->value = const_cast<char *>(shifted_().text);
    return true;
}

// Comments outside the root element are dropped.
bool Parser::addComment()
{
    sd_dom_node *owner = openElement();
    if (!owner)
        return true;
    if (debug_)
        sd_debug("COMMENT: add comment '%s' to node '%s'\n", shifted_().text, owner->name);
    static const char kCommentName[] = "#comment";
    if (!addLeaf(tree_, owner->children, kCommentName, shifted_().text))
        return outOfMemory();
    return true;
}

bool Parser::endEmptyElement()
{
    if (debug_)
        sd_debug("END: simple node '%s'\n", openElement()->name);
    popOpen();
    return true;
}

bool Parser::endElement(const char *endName)
{
    if (debug_)
        sd_debug("END: node '%s'\n", endName);
    const char *openName = openElement()->name;
    if (strcmp(endName, openName) != 0) {
        sd_error("got </%s> instead of </%s>\n", endName, openName);
        if (report_ && !report_->errorLine) {
            report_->errorLine = endName_.line;
            platform_snprintf(report_->reason, sizeof report_->reason, "</%s> closes <%s>", endName, openName);
        }
        return fail(kNotAccepted);
    }
    popOpen();
    return true;
}

} // namespace

} // namespace xmlreader

namespace xmlreader {

int readDocument(sd_dom_node **root, FILE *stream, sd_dom_report *report, size_t textBytes)
{
    if (report) {
        report->errorLine = 0;
        report->reason[0] = '\0';
        report->skippedLine = 0;
        report->skippedByte = -1;
    }
    if (!root || !stream)
        return kNotAccepted;
    // Whole in one block when its size is known, two spare bytes after it.
    const bool whole = textBytes > 0 && textBytes <= sd_dom_document_limit + 1;
    const size_t bytes = whole ? textBytes + 2 : kFirstTextBlock;
    Document *document = newDocument(bytes, whole);
    if (!document) {
        sd_error("%s", "out of dynamic memory in yy_create_buffer()"); // as the scanner's other input failures
        if (report) {
            report->errorLine = 1;
            platform_snprintf(report->reason, sizeof report->reason, "%s", "out of dynamic memory in yy_create_buffer()");
        }
        return kNotAccepted;
    }
    sd_stack *openElements = sd_stack_new(0);
    if (!openElements) {
        releaseDocument(document);
        sd_error("out of memory");
        return kNotAccepted;
    }
    int status;
    {
        Scanner scanner(stream, document, documentText(document), bytes);
        scanner.reportTo(report);
        Parser parser(scanner, document, openElements, report);
        status = parser.parseDocument(root);
    }
    sd_stack_delete(openElements, nullptr); // its items belong to the tree
    return status;
}

} // namespace xmlreader

int sd_dom_read_stream(sd_dom_node **root, FILE *stream) { return xmlreader::readDocument(root, stream, nullptr, 0); }

int sd_dom_read_stream_reported(sd_dom_node **root, FILE *stream, sd_dom_report *report)
{
    return xmlreader::readDocument(root, stream, report, 0);
}
