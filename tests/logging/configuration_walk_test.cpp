// The walk of log4crc.xml: what each reader is told, in the loader's order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logging/inc/configuration_walk.h"
#include "tests/common/fake_platform.h"

namespace {

// Every event of the walk as one line of text.
class Recorder final : public LogConfigReader {
public:
    // Holds own copies of all texts, so the events stay valid after the document tree has been
    // deleted.
    std::vector<std::string> events;

    // Any reason other than the root name is written as "version". The found text is appended
    // directly and must not be null.
    void refuse(LogConfigRefusal why, const char *found) override
    {
        events.push_back(std::string(why == LogConfigRefusal::rootName ? "root " : "version ") + found);
    }
    void accepted(const sd_dom_node &, const char *cleanup) override { add("accepted", cleanup); }
    void categoryCount(int count) override { events.push_back("categories " + std::to_string(count)); }
    void categoryAppender(const char *name) override { add("depth", name); }
    void category(const LogConfigCategory &c) override
    {
        add("category", c.name, c.priority, c.additivity, c.appender);
    }
    void appender(const LogConfigAppender &a) override
    {
        add("appender", a.name, a.type, a.layout, a.logdir, a.prefix, a.rollingpolicy);
    }
    void rollingPolicy(const LogConfigRollingPolicy &p) override { add("policy", p.name, p.type, p.maxsize, p.maxnum); }
    void layout(const LogConfigLayout &l) override { add("layout", l.name, l.type); }
    // An option carries its value either as element text or as an attribute, and both are recorded
    // to show which one was filled.
    void option(const LogConfigOption &o) override
    {
        add("option", o.element->name, o.text, o.attribute);
    }
    void unknownElement(const sd_dom_node &element, const sd_dom_node *config) override
    {
        // A null config means the element stood directly under the root; otherwise it was inside a
        // config element.
        add(config ? "unknown option" : "unknown element", element.name);
    }
    void unknownAttribute(const sd_dom_node &element, const sd_dom_node &attribute) override
    {
        add("unknown attribute", element.name, attribute.name);
    }
    void repeatedAttribute(const sd_dom_node &element, const sd_dom_node &kept, const sd_dom_node &again) override
    {
        add("repeated", element.name, kept.value, again.value);
    }
    void finished() override { events.emplace_back("finished"); }

private:
    // Appends the texts in argument order, a null as "-" and anything else in brackets. That keeps
    // an absent attribute, "-", apart from an empty one, "[]".
    template <typename... Texts> void add(const char *what, Texts... texts)
    {
        std::string line = what;
        ((line += std::string(" ") + (texts ? "[" + std::string(texts) + "]" : "-")), ...);
        events.push_back(line);
    }
};

// Parses the document from a fake input stream, walks it and checks the walk's result against the
// accepted argument. Returns the recorded events for comparison.
std::vector<std::string> walked(const std::string &document, bool accepted = true)
{
    tuxantest::FakePlatform fake;
    fake.input = document;
    sd_dom_node *root = nullptr;
    EXPECT_EQ(sd_dom_read_stream(&root, fake.inputStream()), 0) << document;
    Recorder recorder;
    // The check on the parse result does not stop the function, so a failed parse must not reach
    // the dereference.
    if (root) {
        EXPECT_EQ(log4c_walk_config(*root, recorder), accepted);
    }
    sd_dom_node_delete(root);
    return recorder.events;
}

// The walk goes over the categories twice: first for the count and the appender names, then over
// all elements in document order. The category "b" at the very end therefore shows up early as a
// depth line and again just before "finished".
TEST(LogConfigWalk, TellsWhatTheLoaderReadsInItsOrder)
{
    // The misspelt "categroy" is reported but not counted, while the category without any
    // attributes does count, giving 3. Of a repeated attribute the first value, TUXAN, is kept.
    // The indentation arrives as a backslash and a t, not yet turned into a tab.
    const std::vector<std::string> expected = {
        "unknown attribute [log4c] [colour]",
        "accepted [0]",
        "categories 3",
        "depth [a.log]",
        "depth -",
        "depth [b.log]",
        "repeated [category] [TUXAN] [other]",
        "category [TUXAN] [debug] - [a.log]",
        "unknown element [categroy]",
        "category - - - -",
        "unknown attribute [appender] [tipe]",
        "appender [a.log] [stream] [dated] - - -",
        "layout [dated] [dated]",
        "policy [p] [sizewin] [1KB] []",
        "unknown attribute [config] [x]",
        "option [filesize] [10] -",
        "unknown option [filsize]",
        "option [indentation] - [\\t]",
        "option [debug] - -",
        "category [b] - - [b.log]",
        "finished",
    };
    // The XML comment and the matching version leave no event of their own.
    EXPECT_EQ(walked("<log4c version=\"1.2.1\" cleanup=\"0\" colour=\"red\"><!-- a comment -->"
                     "<category name=\"TUXAN\" name=\"other\" priority=\"debug\" appender=\"a.log\"/>"
                     "<categroy name=\"x\"/><category/>"
                     "<appender name=\"a.log\" tipe=\"x\" type=\"stream\" layout=\"dated\"/>"
                     "<layout name=\"dated\" type=\"dated\"/>"
                     "<rollingpolicy name=\"p\" type=\"sizewin\" maxsize=\"1KB\" maxnum=\"\"/>"
                     "<config x=\"1\"><filesize>10</filesize><filsize>1</filsize><indentation type=\"\\t\"/>"
                     "<debug/></config>"
                     "<category name=\"b\" appender=\"b.log\"/></log4c>"),
              expected);
}

// A refusal is the only event: no category is read and "finished" does not follow. An empty
// version is refused like a wrong one, whereas a missing version is accepted.
TEST(LogConfigWalk, RefusesAnotherRootOrVersionOnce)
{
    const struct {
        const char *document;
        const char *told;
    } cases[] = {
        {"<log5c><category name=\"TUXAN\"/></log5c>", "root log5c"},
        {"<log4c version=\"1.2\"><category name=\"TUXAN\"/></log4c>", "version 1.2"},
        {"<log4c version=\"\"/>", "version "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(walked(c.document, false), std::vector<std::string>{c.told});
    }
    // An accepted document without content still reports a count of 0 and the end.
    EXPECT_EQ(walked("<log4c/>"), (std::vector<std::string>{"accepted -", "categories 0", "finished"}));
}

} // namespace
