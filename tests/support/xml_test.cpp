// The DOM tree and the XML reader: inputs against a printed form of the tree,
// or against the failure and what it wrote on standard error.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "support/domnode.h"
#include "tests/common/fake_platform.h"
#include "tests/common/files.h"
#include "tests/common/test_directory.h"

namespace {

using tuxantest::FakePlatform;
using tuxantest::visible;

// name='value'[attribute='value' ...]{child child ...}
std::string printed(const sd_dom_node *node)
{
    // A node made by sd_dom_node_new(nullptr, nullptr) has no name until something replaces it,
    // and it prints as "(none)" instead of building a string from null.
    std::string text = node->name ? node->name : "(none)";
    if (node->value)
        text += "='" + std::string(node->value) + "'";
    // Both lists can be null, as in a node created with 0 as the last argument, or present and
    // empty. Either way no brackets are printed, so "<a></a>" and "<a/>" both print as "a".
    if (node->attributes && node->attributes->count) {
        text += "[";
        for (sd_list_node *item = sd_list_first(node->attributes); item; item = sd_list_next(item)) {
            auto *attribute = static_cast<const sd_dom_node *>(item->data);
            // The item that is the list's first gets no separator, the later ones get a blank.
            // Name and value are used without a null check, so an attribute needs both; one
            // written without a value reads as an empty text and prints as c=''.
            text += std::string(item == node->attributes->first ? "" : " ") + attribute->name + "='" +
                    attribute->value + "'";
        }
        text += "]";
    }
    // Children print by recursion, one call per level of the tree, so the deepest tree accepted in
    // NestingLimit takes 1999 nested calls. Braces appear for a node with children alone, which
    // depthOf relies on.
    if (node->children && node->children->count) {
        text += "{";
        for (sd_list_node *item = sd_list_first(node->children); item; item = sd_list_next(item))
            text += std::string(item == node->children->first ? "" : " ") +
                    printed(static_cast<const sd_dom_node *>(item->data));
        text += "}";
    }
    return text;
}

// What one read left behind, held as copies so that a test can compare it after the tree is
// deleted.
struct ReadResult {
    int status;
    std::string tree; // printed root, or empty
    std::string standardError;
};

// Runs the reader once on the given text. The environment and the failures that a test set on the
// fake beforehand stay in force; the input, its position and the standard error text start afresh,
// so one fake can serve many reads.
ReadResult read(FakePlatform &fake, const std::string &input)
{
    fake.input = input;
    fake.inputPosition = 0;
    fake.clearStandardError();
    // Starts as null, so that the check after a refused read shows that no tree, not even part of
    // one, was handed out.
    sd_dom_node *root = nullptr;
    int status = sd_dom_read_stream(&root, fake.inputStream());
    // The tree is printed into a string of its own here, because the root is deleted before the
    // result is returned.
    ReadResult result{status, root ? printed(root) : std::string(), fake.standardErrorText()};
    // This covers every refusal, status 1 as well as status 2 for nesting that is too deep. It is
    // an EXPECT, so the function still goes on to the delete and returns a result for the caller
    // to compare.
    if (status != 0) {
        EXPECT_EQ(root, nullptr);
    }
    // After a refused read this passes null, which the delete has to accept.
    sd_dom_node_delete(root);
    return result;
}

// One input and its outcome. The status is not stored: a tree means 0 and a null tree means 1.
// Errors are independent of that, since a character can be refused and reported while the document
// is still accepted, as in "<a:b/>".
struct Case {
    const char *input;
    const char *tree;   // expected printed root; null when refused
    const char *errors; // expected standard error with SD_ERROR set
};

// Also written to disk by the ReadFile test. The comments outside the root leave no trace in the
// tree, while the inner one becomes a #comment child whose text loses its leading blank and keeps
// the trailing one.
const char kConfigurationFile[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                  "<!DOCTYPE log4c SYSTEM \"\">\n"
                                  "<!-- before the root -->\n"
                                  "<log4c version=\"1.2.4\">\n"
                                  "\t<config>\n"
                                  "\t\t<bufsize>0</bufsize>\n"
                                  "\t\t<nocleanup>0</nocleanup>\n"
                                  "\t</config>\n"
                                  "\n"
                                  "    <!-- inner -->\n"
                                  "    <category name=\"root\" priority=\"notice\"/>\n"
                                  "    <appender name=\"TUXAN\" type=\"stream\" layout=\"dated\"/>\n"
                                  "</log4c>\n"
                                  "<!-- after the root -->\n";

// A node keeps its last run of character data, and a line end closes a run. In "<a>x\n  y</a>" the
// value is first "x", then "  y" replaces it. Blanks right after a tag are skipped, but those
// after a line end inside text stay, hence "x  " for "<a>  x  </a>" and "  y" here. A refused "&"
// or "<" splits a run in the same way: "1 < 2" ends as " 2".
const Case kCases[] = {
    {kConfigurationFile,
     "log4c[version='1.2.4']{config{bufsize='0' nocleanup='0'} #comment='inner ' "
     "category[name='root' priority='notice'] appender[name='TUXAN' type='stream' layout='dated']}",
     ""},
    // Attributes and quotes.
    {"<a b='1' c/>", "a[b='1' c='']", ""},
    {"<a b='say \"hi\"' c=\"it's\"/>", "a[b='say \"hi\"' c='it's']", ""},
    {"<a b=''/>", "a[b='']", ""},
    {"<a b=2/>", nullptr, "[ERROR] wrong XML input '2'\n[ERROR] parse error\n"},
    {"<a b=\"x&y\"/>", nullptr, "[ERROR] wrong XML input '\"'\n[ERROR] parse error\n"},
    {"<a:b/>", "a[b='']", "[ERROR] wrong XML input ':'\n"},
    {"<a b-1.c_d='v'/>", "a[b-1.c_d='v']", ""},
    // Character data and white space.
    {"<a>x<b/>y</a>", "a='y'{b}", ""},
    {"<a>  x  </a>", "a='x  '", ""},
    {"<a>\n</a>", "a", ""},
    {"<a>x\n  y</a>", "a='  y'", ""},
    {"<a>x\r\ny</a>", "a='y'", ""},
    {"<a>x\ry</a>", "a='x\ry'", ""},
    {"< a ></ a >", "a", ""},
    {"<a\n\tb = 'v'\n/>", "a[b='v']", ""},
    {"<a>x &amp; y</a>", "a='amp; y'", "[ERROR] wrong XML input '&'\n"},
    {"<a>1 < 2</a>", "a=' 2'", "[ERROR] wrong XML input '<'\n"},
    // Comments, declarations, CDATA.
    {"<a>x\n<!-- c --></a>", "a='x'{#comment='c '}", ""},
    {"<a><!--\n\t c\n--></a>", "a{#comment='c\n'}", ""},
    {"<a><!----></a>", "a='!---->'", "[ERROR] wrong XML input '<'\n"},
    {"<a><!-- a--b --></a>", "a='!-- a--b -->'", "[ERROR] wrong XML input '<'\n"},
    {"<a><!-- c ---></a>", "a='!-- c --->'", "[ERROR] wrong XML input '<'\n"},
    {"<a><![CDATA[x]]></a>", "a", ""},
    {"<?xml version=\"1.0\"?><!-- x --><a/><!-- y -->", "a", ""},
    {"<a>\n<?pi x?>\n<b/></a>", "a{b}", ""},
    // Names: case, letters beyond ASCII, byte-order mark.
    {"<\xC3\xA9l\xE9ment v='\xE9t\xE9'>caf\xE9</\xC3\xA9l\xE9ment>", "\xC3\xA9l\xE9ment='caf\xE9'[v='\xE9t\xE9']", ""},
    {"<A></a>", nullptr, "[ERROR] got </a> instead of </A>\n\n"},
    {"<a><b>x</c></a>", nullptr, "[ERROR] got </c> instead of </b>\n\n"},
    {"\xEF\xBB\xBF<a/>", nullptr, "[ERROR] parse error\n"},
    // Documents that are not one root element.
    {"", nullptr, "[ERROR] parse error\n"},
    {"  \n ", nullptr, "[ERROR] parse error\n"},
    {"<!-- only -->", nullptr, "[ERROR] parse error\n"},
    {"<a/><b/>", nullptr, "[ERROR] parse error\n"},
    {"<a/>x", nullptr, "[ERROR] parse error\n"},
    {"<a>", nullptr, "[ERROR] parse error\n"},
    {"<a></>", nullptr, "[ERROR] parse error\n"},
    {"<a ?>", nullptr, "[ERROR] parse error\n"},
    {"<a><!-- c --></a", nullptr, "[ERROR] parse error\n"},
};

TEST(XmlReader, InputsAndTheirTrees)
{
    FakePlatform fake;
    // Turns on the [ERROR] lines; SilentWithoutTheVariables shows that a refusal writes nothing
    // without it.
    fake.environment["SD_ERROR"] = "1";
    for (const Case &c : kCases) {
        ReadResult result = read(fake, c.input);
        // The three checks are EXPECTs that carry the input, so one failing row is identified and
        // the rest of the table still runs.
        EXPECT_EQ(result.status, c.tree ? 0 : 1) << visible(c.input);
        EXPECT_EQ(result.tree, c.tree ? c.tree : "") << visible(c.input);
        EXPECT_EQ(result.standardError, c.errors) << visible(c.input);
    }
}

TEST(XmlReader, TracesInDocumentOrderWithScannerErrors)
{
    FakePlatform fake;
    fake.environment["SD_ERROR"] = "1";
    fake.environment["SD_DEBUG"] = "1";
    // One document that reaches each kind of trace line. The comment before the root gives no
    // COMMENT line, as it is dropped before there is a node to hold it.
    ReadResult result = read(fake, "<!-- dropped --><a k=\"v\" f 2>x &amp;<b/><!-- c --></a>");
    EXPECT_EQ(result.status, 0);
    // The trace below shows two values given to 'a', "x " and then "amp;"; the second replaces the
    // first, so the tree holds just "amp;".
    EXPECT_EQ(result.tree, "a='amp;'[k='v' f='']{b #comment='c '}");
    // The attribute f is recognised only once the token after it is read,
    // and "x " before the "&" that follows it is refused.
    EXPECT_EQ(visible(result.standardError), visible("[DEBUG] START: add root'a'\n\n"
                                                     "[DEBUG] ATTR: add atrribute 'k'='v' to node 'a'\n\n"
                                                     "[ERROR] wrong XML input '2'\n"
                                                     "[DEBUG] ATTR: add atrribute 'f'='' to node 'a'\n\n"
                                                     "[DEBUG] CONTENT: add cvalue 'x ' to node 'a'\n\n"
                                                     "[ERROR] wrong XML input '&'\n"
                                                     "[DEBUG] CONTENT: add cvalue 'amp;' to node 'a'\n\n"
                                                     "[DEBUG] START: add child 'b' to node 'a'\n\n"
                                                     "[DEBUG] END: simple node 'b'\n\n"
                                                     "[DEBUG] COMMENT: add comment 'c ' to node 'a'\n\n"
                                                     "[DEBUG] END: node 'a'\n\n"));

    // The same fake, with both variables still set. A refused document is traced up to the fault,
    // and the END line names the tag that was read, 'c', before it is compared with the open 'b'.
    result = read(fake, "<a><b>x</c></a>");
    EXPECT_EQ(visible(result.standardError), visible("[DEBUG] START: add root'a'\n\n"
                                                     "[DEBUG] START: add child 'b' to node 'a'\n\n"
                                                     "[DEBUG] CONTENT: add cvalue 'x' to node 'b'\n\n"
                                                     "[DEBUG] END: node 'c'\n\n"
                                                     "[ERROR] got </c> instead of </b>\n\n"));
}

TEST(XmlReader, SilentWithoutTheVariables)
{
    FakePlatform fake;
    // The table above expects two [ERROR] lines for this same input. Without the variables the
    // refusal is told by the status alone.
    ReadResult result = read(fake, "<a b=2/>");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "");
}

// Builds depth elements inside one another: nested(3, true) gives "<e><e><e/></e></e>". The loops
// add depth - 1 pairs around the innermost element, so a depth of 0 gives one element, like 1.
std::string nested(size_t depth, bool innermostEmpty)
{
    std::string text;
    for (size_t i = 1; i < depth; ++i)
        text += "<e>";
    // The two forms make the same tree but weigh differently on the parser: at the limit the start
    // and end tag pair needs room that the empty element does not.
    text += innermostEmpty ? "<e/>" : "<e></e>";
    for (size_t i = 1; i < depth; ++i)
        text += "</e>";
    return text;
}

// Levels of "e{e{...e}}".
size_t depthOf(const std::string &tree)
{
    // Starts at 1 for the root, which has no brace before it: "e{e{e}}" has two braces and three
    // levels. The count holds for a chain where each node has at most one child.
    size_t levels = 1;
    for (char c : tree)
        levels += c == '{';
    return levels;
}

// Pins the exact edge of the parser's stack. 1999 levels fit if the innermost element is written
// "<e/>" and overflow if it is "<e></e>"; 1998 fit both ways and 2000 neither way.
TEST(XmlReader, NestingLimit)
{
    struct Depth {
        size_t depth;
        bool innermostEmpty;
        // 2 stands for the stack overflow, which callers can tell from the 1 of a parse error.
        int status;
    };
    const Depth cases[] = {
        {1998, true, 0}, {1998, false, 0}, {1999, true, 0}, {1999, false, 2},
        {2000, true, 2}, {2000, false, 2}, {5000, true, 2},
    };
    FakePlatform fake;
    fake.environment["SD_ERROR"] = "1";
    for (const Depth &c : cases) {
        ReadResult result = read(fake, nested(c.depth, c.innermostEmpty));
        EXPECT_EQ(result.status, c.status) << c.depth << (c.innermostEmpty ? " empty" : "");
        if (c.status == 0) {
            EXPECT_EQ(depthOf(result.tree), c.depth); // "e{e{...e}}": one brace per level
            EXPECT_EQ(result.standardError, "");
        } else {
            // The whole text is compared, so no "parse error" line may follow the overflow, not
            // even at 5000 levels.
            EXPECT_EQ(result.standardError, "[ERROR] parser stack overflow\n");
        }
    }
}

TEST(XmlReader, TokensLongerThanTheBuffer)
{
    FakePlatform fake;
    // An attribute value, a comment and a text, each longer than the 8192 bytes of a single read,
    // so all three kinds of token have to be pieced together from several reads.
    std::string text(40000, 't'), comment(20000, 'c'), value(70000, 'v');
    ReadResult result = read(fake, "<a v='" + value + "'><!-- " + comment + "-->" + text + "</a>");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.tree, "a='" + text + "'[v='" + value + "']{#comment='" + comment + "'}");
    // The document has 130,020 bytes. At no more than 8192 a read that takes at least 16 reads, so
    // the count below confirms that the input came in pieces.
    EXPECT_LE(fake.largestRead, 8192u);
    EXPECT_GT(fake.reads, 12);
}

TEST(XmlReader, InputFailuresAreReportedAndRefused)
{
    struct Failure {
        long allocationsUntilFailure;
        size_t largestAllocation;
        int readErrorAt;
        const char *message;
    };
    const Failure cases[] = {
        {0, SIZE_MAX, -1, "out of dynamic memory in yy_create_buffer()\n"},
        {-1, 20000, -1, "fatal error - scanner input buffer overflow\n"},
        {-1, SIZE_MAX, 0, "input in flex scanner failed\n"},
        {-1, SIZE_MAX, 3, "input in flex scanner failed\n"},
    };
    // Said through the diagnostics: a host's standard error hears nothing of
    // them unless SD_ERROR asks.
    for (const Failure &c : cases)
        for (bool errorOn : {false, true}) {
            FakePlatform fake;
            fake.errorOn = errorOn;
            fake.allocationsUntilFailure = c.allocationsUntilFailure;
            fake.largestAllocation = c.largestAllocation;
            fake.readErrorAt = c.readErrorAt;
            fake.readErrno = EIO;
            ReadResult result = read(fake, "<a>" + std::string(40000, 'x') + "</a>");
            EXPECT_EQ(result.status, 1) << c.message;
            EXPECT_EQ(result.standardError, errorOn ? std::string("[ERROR] ") + c.message : "") << c.message;
        }

    FakePlatform fake; // an interrupted read is read again
    fake.readErrorAt = 1;
    fake.readErrno = EINTR;
    ReadResult result = read(fake, "<a>" + std::string(20000, 'x') + "</a>");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
}

TEST(XmlReader, DocumentsPastSixteenMebibytesAreRefused)
{
    // Elements with little text, so the tree stays small while the input grows.
    std::string element = "<category name='c'/>" + std::string(1004, ' ');
    std::string body;
    while (body.size() + element.size() + 16 <= (16u << 20))
        body += element;
    std::string document = "<log4c>" + body;
    document += std::string((16u << 20) - document.size() - 8, ' ') + "</log4c>";
    ASSERT_EQ(document.size(), 16u << 20);
    FakePlatform fake;
    EXPECT_EQ(read(fake, document).status, 0);
    ReadResult result = read(fake, document + " ");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "") << "nothing on standard error unless SD_ERROR asks";
    fake.errorOn = true;
    result = read(fake, document + " ");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "[ERROR] fatal error - document larger than 16 MiB\n");

    // In a file the bound is that of its bytes, before CR LF becomes LF: the
    // same document with a thousand of its blanks turned into CR LF pairs
    // reads as fewer bytes, and is refused all the same.
    tuxantest::TestDirectory directory;
    const std::string path = (directory.root / "large.xml").string();
    std::string crlf = document;
    for (size_t at = 7, pairs = 0; pairs < 1000; at += 1025, ++pairs) { // each pair one byte more
        ASSERT_EQ(crlf[at + 100], ' ');
        crlf.replace(at + 100, 1, "\r\n");
    }
    tuxantest::writeFile(path, crlf);
    sd_dom_node *node = sd_dom_node_new(nullptr, nullptr);
    fake.clearStandardError();
    EXPECT_EQ(sd_dom_read_file(node, path.c_str()), -1);
    EXPECT_EQ(fake.standardErrorText(), "[ERROR] fatal error - document larger than 16 MiB\n");
    fake.errorOn = false;
    fake.clearStandardError();
    EXPECT_EQ(sd_dom_read_file(node, path.c_str()), -1);
    EXPECT_EQ(fake.standardErrorText(), "");
    tuxantest::writeFile(path, crlf.substr(0, crlf.size() - 1008) + "</log4c>");
    EXPECT_EQ(sd_dom_read_file(node, path.c_str()), 0) << "exactly the bound is read";
    sd_dom_node_delete(node);
}

// Whichever allocation fails, the read is refused and releases all it holds
// (the sanitizer build reports leaks). The second document outgrows the
// first block of its tree's arena.
TEST(XmlReader, EveryAllocationFailureIsRefusedCleanly)
{
    std::string many = "<a>", manyTree = "a{";
    for (int i = 0; i < 2000; ++i) {
        many += "<b x='1'/>";
        manyTree += i ? " b[x='1']" : "b[x='1']";
    }
    many += "</a>";
    manyTree += "}";
    const struct {
        std::string input;
        std::string tree; // printed when nothing fails
        long allocations; // at least this many, each made to fail once
    } cases[] = {
        {"<!-- c --><a k='v' f>x<b><!-- in --></b><c/>y</a>", "a='y'[k='v' f='']{b{#comment='in '} c}", 4},
        {many, manyTree, 6},
    };
    for (const auto &c : cases) {
        FakePlatform fake;
        long allocation = 0;
        for (;; ++allocation) {
            fake.allocationsUntilFailure = allocation;
            ReadResult result = read(fake, c.input);
            if (fake.allocationsUntilFailure >= 0) { // nothing failed: all allocations passed
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(result.tree, c.tree);
                break;
            }
            EXPECT_EQ(result.status, 1) << "allocation " << allocation;
        }
        EXPECT_GT(allocation, c.allocations);
    }
}

TEST(DomNode, CreateFindAndReplace)
{
    FakePlatform fake;
    // With 0 as the last argument the node gets no lists, and the attribute lookup has to cope
    // with the null list; sd_dom_node_new below makes them.
    sd_dom_node *bare = sd_dom_node_create("n", nullptr, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->children, nullptr);
    EXPECT_EQ(bare->attributes, nullptr);
    EXPECT_EQ(sd_dom_node_attribute(bare, "x"), nullptr);
    sd_dom_node_delete(bare);

    sd_dom_node *element = sd_dom_node_new("e", "v");
    ASSERT_NE(element->children, nullptr);
    sd_dom_node *lower = sd_dom_node_create("name", "1", 0);
    sd_dom_node *upper = sd_dom_node_create("Name", "2", 0);
    sd_dom_node *again = sd_dom_node_create("name", "3", 0);
    // The order matters: "name" occurs twice, with lower before again, and the lookups below
    // expect the first match. They also compare case and the whole name, so "nam" finds nothing.
    for (sd_dom_node *attribute : {upper, lower, again})
        sd_list_append(element->attributes, attribute);
    EXPECT_EQ(sd_dom_node_attribute(element, "name"), lower);
    EXPECT_EQ(sd_dom_node_attribute(element, "Name"), upper);
    EXPECT_EQ(sd_dom_node_attribute(element, "nam"), nullptr);
    EXPECT_EQ(sd_dom_node_attribute(element, ""), nullptr);
    EXPECT_EQ(sd_dom_node_attribute(element, nullptr), nullptr);
    EXPECT_EQ(sd_dom_node_attribute(nullptr, "name"), nullptr);
    sd_list_append(element->children, sd_dom_node_new("child", nullptr));

    sd_dom_node *target = sd_dom_node_new(nullptr, nullptr);
    EXPECT_EQ(target->name, nullptr);
    sd_dom_node_replace(target, element); // takes over the subtree; element's record is gone
    // Both attributes called "name" survive, in the order of the list. Deleting target releases
    // them and the child along with it.
    EXPECT_EQ(printed(target), "e='v'[Name='2' name='1' name='3']{child}");
    sd_dom_node_delete(target);
    sd_dom_node_delete(nullptr);

    // Stops the creation after 0, 1, 2 and 3 allocations. Each time the result has to be null and
    // not a node that lacks a part.
    for (long failing = 0; failing < 4; ++failing) { // record, name, value, lists
        fake.allocationsUntilFailure = failing;
        EXPECT_EQ(sd_dom_node_create("n", "v", 1), nullptr) << failing;
    }
}

// A node taken out of a read tree with sd_dom_node_replace shares the
// tree's document, which stays until both are deleted: the target reads
// whole after the tree's root is gone, and the sanitizer build reports a
// use after release or a leak. Taking one over allocates nothing, so it
// cannot fail.
TEST(DomNode, ReplaceWithAReadNode)
{
    FakePlatform fake;
    const struct {
        const char *input;  // the root's first child is taken over
        const char *target; // the target printed afterwards
    } cases[] = {
        {"<a><b x='1'>t<c/></b></a>", "b='t'[x='1']{c}"},
        {"<a><!-- c --></a>", "#comment='c '"},
    };
    for (const auto &c : cases) {
        fake.input = c.input;
        fake.inputPosition = 0;
        sd_dom_node *root = nullptr;
        ASSERT_EQ(sd_dom_read_stream(&root, fake.inputStream()), 0);
        sd_list_node *item = sd_list_first(root->children);
        ASSERT_NE(item, nullptr);
        auto *inner = static_cast<sd_dom_node *>(item->data);
        item->data = nullptr; // the target takes it over

        sd_dom_node *target = sd_dom_node_new("old", "kept");
        fake.allocationsUntilFailure = 0;
        sd_dom_node_replace(target, inner);
        fake.allocationsUntilFailure = -1;
        sd_dom_node_delete(root);
        EXPECT_EQ(printed(target), c.target) << c.input;
        sd_dom_node_delete(target);
    }

    // A holder that takes over a node of its own document holds it first:
    // letting go of what it had does not release what it takes.
    fake.input = "<a><b><c k='v'/></b></a>";
    fake.inputPosition = 0;
    sd_dom_node *holder = sd_dom_node_new(nullptr, nullptr);
    sd_dom_node *root = nullptr;
    ASSERT_EQ(sd_dom_read_stream(&root, fake.inputStream()), 0);
    sd_dom_node_replace(holder, root); // as sd_dom_read_file does: the root's record is gone
    for (const char *expected : {"b{c[k='v']}", "c[k='v']"}) {
        auto *first = static_cast<sd_dom_node *>(sd_list_first(holder->children)->data);
        sd_dom_node_replace(holder, first);
        EXPECT_EQ(printed(holder), expected);
    }
    sd_dom_node_delete(holder);
}

// A node of a read tree goes with its tree: deleting it alone releases
// nothing and leaves it readable until the root is deleted (the sanitizer
// build reports a double release or a leak).
TEST(DomNode, NodeOfAReadTreeGoesWithItsTree)
{
    FakePlatform fake;
    fake.input = "<a><b x='1'>t<c/></b></a>";
    sd_dom_node *root = nullptr;
    ASSERT_EQ(sd_dom_read_stream(&root, fake.inputStream()), 0);
    // The inner node stays linked in root's list here, unlike in the test above, so both ways to
    // reach it can be printed after the delete.
    auto *inner = static_cast<sd_dom_node *>(sd_list_first(root->children)->data);
    sd_dom_node_delete(inner);
    EXPECT_EQ(printed(inner), "b='t'[x='1']{c}");
    EXPECT_EQ(printed(root), "a{b='t'[x='1']{c}}");
    sd_dom_node_delete(inner); // twice: still nothing
    EXPECT_EQ(printed(inner), "b='t'[x='1']{c}");
    sd_dom_node *copy = sd_dom_node_new("old", nullptr);
    sd_dom_node_replace(copy, inner); // deleted, still copied out whole
    EXPECT_EQ(printed(copy), "b='t'[x='1']{c}");
    // Root goes before the copy is printed again. Any text, attribute or child the copy still
    // shared with the read tree would then be used after its release.
    sd_dom_node_delete(root);
    EXPECT_EQ(printed(copy), "b='t'[x='1']{c}");
    sd_dom_node_delete(copy);
}

TEST(DomNode, ReadFile)
{
    FakePlatform fake;
    const char *path = "support_xml_test.xml";
    tuxantest::writeFile(path, kConfigurationFile);
    sd_dom_node *node = sd_dom_node_new(nullptr, nullptr);
    EXPECT_EQ(sd_dom_read_file(node, path), 0);
    // The file is opened in text mode, where Windows turns CR LF into LF before the reader sees
    // it.
    EXPECT_EQ(fake.lastOpenMode, "r");
    // 29 is the length of the expected start, enough to tell that the root's name, attribute and
    // first child arrived.
    EXPECT_EQ(printed(node).substr(0, 29), "log4c[version='1.2.4']{config");

    tuxantest::writeFile(path, "<a></b>");
    EXPECT_EQ(sd_dom_read_file(node, path), -1); // the node keeps what it had
    EXPECT_EQ(printed(node).substr(0, 29), "log4c[version='1.2.4']{config");
    remove(path);
    EXPECT_EQ(sd_dom_read_file(node, "support_xml_test_missing.xml"), -1);
    EXPECT_EQ(sd_dom_read_file(node, nullptr), -1);
    EXPECT_EQ(sd_dom_read_file(nullptr, path), -1);
    sd_dom_node_delete(node);
}

// The walks' iterator and look-up: comments passed over or kept, cells without
// a node or a name skipped, the first attribute of a name, and the tree written
// back as a document the reader reads into the same tree.
TEST(DomNode, ChildrenAttributesAndTheWrittenTree)
{
    FakePlatform fake;
    fake.input = "<r a=\"1\" a='2' b=\"\"><!--c--><x/>t<y q='say \"hi\"'/></r>";
    fake.inputPosition = 0;
    sd_dom_node *root = nullptr;
    ASSERT_EQ(sd_dom_read_stream(&root, fake.inputStream()), 0);
    const auto names = [](sd_dom_range range) {
        std::string text;
        for (const sd_dom_node &node : range)
            text += std::string(text.empty() ? "" : " ") + node.name;
        return text;
    };
    EXPECT_EQ(names(sd_dom_nodes(root)), "x y");
    EXPECT_EQ(names(sd_dom_nodes(root, sd_dom_part::elementsAndComments)), "#comment x y");
    EXPECT_EQ(names(sd_dom_nodes(root, sd_dom_part::attributes)), "a a b");
    EXPECT_TRUE(sd_dom_nodes(nullptr).empty());

    EXPECT_STREQ(sd_dom_attribute_value(root, "a"), "1") << "the first of a name";
    EXPECT_STREQ(sd_dom_attribute_value(root, "b"), "");
    EXPECT_EQ(sd_dom_attribute_value(root, "c"), nullptr);
    EXPECT_EQ(sd_dom_attribute_value(root, ""), nullptr);
    EXPECT_EQ(sd_dom_attribute_value(nullptr, "a"), nullptr);
    EXPECT_EQ(sd_dom_attribute(root, "a"), sd_dom_node_attribute(root, "a"));

    // A tree made by hand: cells without a node or a name are passed over.
    sd_dom_node *made = sd_dom_node_new("made", nullptr);
    sd_list_append(made->children, nullptr);
    sd_list_append(made->children, sd_dom_node_create(nullptr, nullptr, 0));
    sd_list_append(made->children, sd_dom_node_new("kept", nullptr));
    sd_list_append(made->attributes, sd_dom_node_create("empty", nullptr, 0));
    EXPECT_EQ(names(sd_dom_nodes(made)), "kept");
    EXPECT_STREQ(sd_dom_attribute_value(made, "empty"), "") << "an attribute without a value";
    sd_dom_node_delete(made);

    std::string written;
    struct Rewrite {
        static const char *value(void *, const sd_dom_node &attribute)
        {
            return std::string_view(attribute.name) == "b" ? "new" : nullptr;
        }
    };
    sd_dom_write(*root, written, {&Rewrite::value, nullptr});
    EXPECT_EQ(written, "<r a=\"1\" a=\"2\" b=\"new\"><!--c--><x></x>\n<y q='say \"hi\"'></y>\nt</r>\n");
    fake.input = written;
    fake.inputPosition = 0;
    sd_dom_node *reread = nullptr;
    ASSERT_EQ(sd_dom_read_stream(&reread, fake.inputStream()), 0);
    EXPECT_EQ(printed(reread), "r='t'[a='1' a='2' b='new']{#comment='c' x y[q='say \"hi\"']}");
    sd_dom_node_delete(reread);
    sd_dom_node_delete(root);
}

} // namespace
