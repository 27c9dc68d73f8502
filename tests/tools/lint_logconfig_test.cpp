// The lint of log4crc.xml, one small fixture per kind of mistake.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/common/test_directory.h"
#include "tools/lint_logconfig.h"

namespace {

// Plants one mistake at a time in an otherwise correct file and expects exactly one finding, with
// its kind, line, severity and a piece of its message.
TEST(LogConfigLint, EachKindOfMistakeWithItsLine)
{
    namespace fs = std::filesystem;
    tuxantest::TestDirectory directory("tuxan-lint");
    const std::string traceFile = (directory.root / "t.log").string();
    // Supplies a category TUXAN, an appender that defines its file, and the closing tag. Without
    // them each fixture would bring further findings, such as no-trace-category, and the count of
    // one would fail.
    const std::string kTail = "<category name=\"TUXAN\" appender=\"" + traceFile + "\"/>\n<appender name=\"" +
                              traceFile + "\"/>\n</log4c>\n";
    const std::string head = "<log4c>\n";
    const std::string cases[][4] = {
        {head + "<config>\n<filesize>1MB</filesize>\n</config>\n", "not-a-number", "3", "\"1MB\" is read as 1: rotation past 1 byte"},
        {head + "<config>\n<nbmaxfile>12</nbmaxfile>\n</config>\n", "nbmaxfile-range", "3", "9 backups are kept"},
        {head + "<categroy name=\"x\"/>\n", "unknown-element", "2", "(did you mean category?)"},
        {head + "<layout name=\"d\" tipe=\"dated\"/>\n", "unknown-attribute", "2", "unknown attribute tipe"},
        {head + "<layout name=\"d\" type=\"datted\"/>\n", "unknown-type", "2", "(did you mean dated?)"},
        {head + "<appender name=\"a\" type=\"rollingfile\"/>\n", "unknown-type", "2", "it writes nothing"},
        {head + "<category name=\"TUXNA\"/>\n", "unused-category", "2", "(did you mean TUXAN?)"},
        {head + "<category name=\"root\" priority=\"verbose\"/>\n", "unknown-priority", "2", "read as INFO"},
        {head + "<category name=\"root\" appender=\"" + (directory.root / "nowhere.log").string() + "\"/>\n", "undefined-appender", "2", "no <appender> element defines"},
        {head + "<appender name=\"/no/such/dir/t.log\"/>\n", "missing-directory", "2", "/no/such/dir of the trace file does not exist"},
        {head + "<appender name=\"" + (directory.root / "u.log").string() + "\"\nlayout=\"daetd\"/>\n", "undefined-layout", "3", "writes with the basic layout, without ids or times (tuxan log cannot time its calls) (did you mean dated?)"},
        {head + "<appender name=\"%ALLUSERPROFILE%\\t.log\"/>\n", "unknown-variable", "2", "%ALLUSERPROFILE% names no environment variable on this machine"},
        {head + "<config>\n<filesize>1</filesize>\n</confg>\n", "xml-syntax", "4", "</confg> closes <config>"},
        {head + "<config a=1/>\n", "xml-syntax", "2", "an attribute value must be in quotes"},
        {"<log4c version=\"1.2\">\n</log4c>\n", "version", "1", "tracing stays off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        // These two kinds are used as they stand: the version row already closes its root element,
        // and a syntax mistake must be the only thing reported.
        const std::string xml = c[1] == "xml-syntax" || c[1] == "version" ? c[0] : c[0] + kTail;
        const fs::path file = directory.root / "log4crc.xml";
        tuxantest::writeFile(file, xml);
        const Findings findings = lintLogConfig(file.string(), "log4crc.xml");
        // Stops the test unless there is exactly one finding, since element 0 is read below. The
        // message looks at the list only when it is not empty.
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings[0].message + " / " + findings.back().message);
        EXPECT_EQ(findings[0].kind, c[1]);
        EXPECT_EQ(findings[0].line, std::stoi(c[2]));
        // The two kinds that concern the file as a whole are errors; the rest are warnings.
        EXPECT_EQ(findings[0].severity, c[1] == "xml-syntax" || c[1] == "version" ? Severity::error : Severity::warning);
        EXPECT_NE(findings[0].message.find(c[3]), std::string::npos) << findings[0].message;
        // The message must have a second part after "; ", which is where the advice stands.
        EXPECT_NE(findings[0].message.rfind("; "), std::string::npos) << "says what to do: " << findings[0].message;
    }
    // Well formed and with a category, but not the one named TUXAN, which is enough for a finding.
    tuxantest::writeFile(directory.root / "log4crc.xml", "<log4c>\n<category name=\"root\"/>\n</log4c>\n");
    const Findings noTuxan = lintLogConfig((directory.root / "log4crc.xml").string(), "log4crc.xml");
    ASSERT_EQ(noTuxan.size(), 1u);
    EXPECT_EQ(noTuxan[0].kind, "no-trace-category");

    // A category's appender that no element defines is a file all the same.
    tuxantest::writeFile(directory.root / "log4crc.xml",
                         "<log4c>\n<category name=\"TUXAN\" appender=\"%NO_SUCH_VARIABLE_X%\\t.log\"/>\n</log4c>\n");
    const Findings undefined = lintLogConfig((directory.root / "log4crc.xml").string(), "log4crc.xml");
    // One attribute gives two findings, in this order: no element defines the appender, and the
    // variable in its path is not set.
    ASSERT_EQ(undefined.size(), 2u);
    EXPECT_EQ(undefined[0].kind, "undefined-appender");
    EXPECT_EQ(undefined[1].kind, "unknown-variable");
    EXPECT_EQ(undefined[1].line, 2);
}

// What the library's XML reader cannot read whatever the content, said as such;
// and log4crc.xml told from brelo.ini in those forms too.
TEST(LogConfigLint, EncodingsTheReaderCannotRead)
{
    tuxantest::TestDirectory directory("tuxan-lint-encoding");
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // Two bytes of mark and four characters of two bytes each make 10.
    const std::string utf16 = std::string("\xFF\xFE<\0l\0o\0g\0", 10);
    const struct {
        std::string bytes;
        const char *kind;
        // An empty file has no line to point at, so its finding carries 0.
        int line;
        const char *says;
    } cases[] = {
        {"\xEF\xBB\xBF<log4c/>\n", "encoding", 1, "UTF-8 byte-order mark"},
        {utf16, "encoding", 1, "UTF-16"},
        {std::string("\0<\0l\0o\0g", 8), "encoding", 1, "UTF-16"},
        {"", "empty", 0, "the file is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        const std::string file = directory.write("log4crc.xml", c.bytes).string();
        // The content is passed along with the name, and must be accepted even where it is
        // unreadable or empty.
        EXPECT_TRUE(looksLikeLogConfig(file, c.bytes));
        const Findings findings = lintLogConfig(file, "log4crc.xml");
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].kind, c.kind);
        EXPECT_EQ(findings[0].line, c.line);
        EXPECT_EQ(findings[0].severity, Severity::error);
        EXPECT_NE(findings[0].message.find(c.says), std::string::npos) << findings[0].message;
    }
    // Here the content says nothing, so the name decides, whatever its case and the folder before
    // it.
    EXPECT_TRUE(looksLikeLogConfig("conf/LOG4CRC.XML", " \r\n"));
    EXPECT_FALSE(looksLikeLogConfig("brelo.ini", ""));
    // A byte-order mark alone is not enough: the first character after it is '[', as in an INI
    // file.
    EXPECT_FALSE(looksLikeLogConfig("brelo.ini", std::string("\xFF\xFE[\0C\0", 6))) << "a UTF-16 brelo.ini";
    // Nor is the .xml extension enough when the content begins like an INI file.
    EXPECT_FALSE(looksLikeLogConfig("brelo.xml", "[CONFIG]\n"));
}

} // namespace
