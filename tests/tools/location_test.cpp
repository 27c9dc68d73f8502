// The private copy of log4crc.xml: the library reads it into the tree it reads
// from the original, every trace file that it would open moved into the
// private directory, however the original is written.
#include <string>

#include <gtest/gtest.h>

#include "platform/host/environment.h"
#include "support/domnode.h"
#include "tests/common/files.h"
#include "tests/common/test_directory.h"
#include "tools/location.h"

namespace {

// The tree the library's reader makes of the file at `path`, in one text;
// "refused" when it does not accept the file.
std::string treeText(const std::string &path)
{
    // Going through the library's own reader, and not comparing file text, leaves out what that
    // reader ignores, such as the kind of quotes or the blanks around '='.
    sd_dom_node *root = sd_dom_node_new(nullptr, nullptr);
    if (root == nullptr || sd_dom_read_file(root, path.c_str()) != 0) {
        sd_dom_node_delete(root);
        return "refused";
    }
    std::string text;
    // A lambda cannot name itself, so it is handed to itself as `self` to walk the children. The
    // stated return type is needed, because the call inside the body comes before a type could be
    // deduced.
    const auto write = [&text](const auto &self, const sd_dom_node &node) -> void {
        text += std::string("(") + node.name;
        // A null value is written as (null) and an empty one as [], so the two stay apart in the
        // comparison; adding a null pointer to a string would also be undefined.
        for (const sd_dom_node &attribute : sd_dom_nodes(&node, sd_dom_part::attributes))
            text += std::string(" ") + attribute.name + "=[" + (attribute.value ? attribute.value : "(null)") + "]";
        for (const sd_dom_node &child : sd_dom_nodes(&node, sd_dom_part::elementsAndComments))
            self(self, child);
        text += std::string(" value=[") + (node.value ? node.value : "(null)") + "])";
    };
    write(write, *root);
    sd_dom_node_delete(root);
    return text;
}

// "{dir}" is the test's own folder, which exists: a file there is one the
// library opens, and moves into the private directory.
TEST(PrivateTraceConfiguration, TheLibraryReadsTheCopyAsTheOriginalButForTheTraceFiles)
{
    tuxantest::TestDirectory directory("tuxan-private-copy");
    // The prefix of each moved name. The copy puts a number before the base name, so {dir}\t.log
    // becomes D:\private\1-t.log.
    const std::string into = "D:\\private";
    // Points at the same folder as {dir}, so the case that writes its name with
    // %TUXAN_TEST_TRACE_FOLDER% names a folder that exists once the variable is expanded.
    ASSERT_EQ(platform_set_variable("TUXAN_TEST_TRACE_FOLDER", directory.root.string().c_str()), 0);
    struct Case {
        const char *what;
        std::string original;
        // Numbers follow the order in which new names appear, and a name seen again keeps its
        // number. With two spellings of t.log, the categories take 1 and 2, and the appenders,
        // listed the other way round, come out as 2 and 1. The number also keeps apart files of
        // one base name. A base name with '%' is replaced by trace.log.
        std::string expected; // read as the copy should be read
    } cases[] = {
        {"a category and its appender, one private file",
         "<log4c version=\"1.2.1\">\n<category name=\"TUXAN\" appender=\"{dir}\\t.log\"/>\n"
         "<appender name=\"{dir}\\t.log\" type=\"stream\" layout=\"dated\"/>\n</log4c>\n",
         "<log4c version=\"1.2.1\"><category name=\"TUXAN\" appender=\"D:\\private\\1-t.log\"/>"
         "<appender name=\"D:\\private\\1-t.log\" type=\"stream\" layout=\"dated\"/></log4c>"},
        {"an attribute without a value before the name",
         "<log4c><appender flag name=\"{dir}\\REAL\" type=\"stream\"/></log4c>",
         "<log4c><appender flag=\"\" name=\"D:\\private\\1-REAL\" type=\"stream\"/></log4c>"},
        {"single quotes, blanks around '=', a double quote inside",
         "<log4c><appender name = '%TUXAN_TEST_TRACE_FOLDER%\\x.log' type='str\"eam'/></log4c>",
         "<log4c><appender name=\"D:\\private\\1-x.log\" type='str\"eam'/></log4c>"},
        {"names repeated, and two files of one base name",
         "<log4c><category name=\"a\" appender=\"{dir}\\t.log\"/><category name=\"b\" appender=\"{dir}\\\\t.log\"/>"
         "<appender name=\"{dir}\\\\t.log\"/><appender name=\"{dir}\\t.log\"/></log4c>",
         "<log4c><category name=\"a\" appender=\"D:\\private\\1-t.log\"/>"
         "<category name=\"b\" appender=\"D:\\private\\2-t.log\"/>"
         "<appender name=\"D:\\private\\2-t.log\"/><appender name=\"D:\\private\\1-t.log\"/></log4c>"},
        {"a relative name stays: the run's current directory is private",
         "<log4c><category name=\"TUXAN\" appender=\"t.log\"/></log4c>",
         "<log4c><category name=\"TUXAN\" appender=\"t.log\"/></log4c>"},
        {"a '%' in the base name", "<log4c><appender name=\"{dir}\\50%.log\"/></log4c>",
         "<log4c><appender name=\"D:\\private\\1-trace.log\"/></log4c>"},
        {"names the library cannot open stay, and it writes to standard error for them alike",
         "<log4c><appender name=\"%TUXAN_TEST_NOT_SET%\\t.log\"/><appender name=\"{dir}\\\"/>"
         "<appender name=\"{dir}\\no-such-folder\\t.log\"/></log4c>",
         "<log4c><appender name=\"%TUXAN_TEST_NOT_SET%\\t.log\"/><appender name=\"{dir}\\\"/>"
         "<appender name=\"{dir}\\no-such-folder\\t.log\"/></log4c>"},
        {"comments, options and deeper elements are kept, only what the loader reads moves",
         "<?xml version=\"1.0\"?>\n<!-- before -->\n<log4c>\n<!-- <appender name=\"C:\\c\\x.log\"/> -->\n"
         "<config><filesize> 100 </filesize><indentation type=\"\\t\"/></config>\n"
         "<other><appender name=\"{dir}\\d.log\"/></other>\n</log4c>\n",
         "<log4c><!-- <appender name=\"C:\\c\\x.log\"/> --><config><filesize> 100 </filesize>"
         "<indentation type=\"\\t\"/></config><other><appender name=\"{dir}\\d.log\"/></other>\n</log4c>"},
        {"an entity in text: the reader drops its '&' and keeps the text after it",
         "<log4c><config><filesize>1&amp;0</filesize></config></log4c>",
         "<log4c><config><filesize>amp;0</filesize></config></log4c>"},
        {"an entity in a value: refused, and the copy alike", "<log4c><appender name=\"{dir}\\a&amp;b.log\"/></log4c>",
         "refused"},
        {"another root: the library refuses it and opens no file", "<log5c><appender name=\"{dir}\\t.log\"/></log5c>",
         "<log5c><appender name=\"{dir}\\t.log\"/></log5c>"},
        {"empty", "", "refused"},
    };
    // Works on its own copy of the text, so the table keeps its placeholders. The search starts
    // from the beginning after each replacement, and so ends only if the folder's path does not
    // itself contain "{dir}".
    const auto placed = [&](std::string text) {
        for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
            text.replace(at, 5, directory.root.string());
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = directory.write("original.xml", placed(c.original)).string();
        std::string copy;
        // True even for a file the library refuses, such as the empty one: making the copy
        // succeeds as long as the original can be read.
        ASSERT_TRUE(privateTraceConfiguration(original, into, copy));
        const std::string copied = directory.write("copy.xml", copy).string();
        // The expected text goes through the same reader as the copy, so both sides lose the same
        // details. "refused" is the result itself and not a file to read.
        const std::string expected =
            c.expected == "refused" ? "refused" : treeText(directory.write("expected.xml", placed(c.expected)).string());
        EXPECT_EQ(treeText(copied), expected) << copy;
        // Two refusals compare equal whatever the files hold, so here the text of the copy is
        // checked as well: it must be the original, unchanged.
        if (expected == "refused") {
            EXPECT_EQ(copy, placed(c.original)) << "copied as it is";
        }
    }
    std::string copy;
    // An original that does not exist is the one case here in which no copy is made.
    EXPECT_FALSE(privateTraceConfiguration((directory.root / "absent.xml").string(), into, copy));
    platform_set_variable("TUXAN_TEST_TRACE_FOLDER", nullptr);
}

} // namespace
