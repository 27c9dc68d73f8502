// The file URIs of a SARIF log: what code-scanning services resolve against
// the checkout must stay relative; anything else a valid URI.
#include <string>

#include <gtest/gtest.h>

#include "tools/sarif.h"

namespace {

TEST(SarifUri, RelativeStaysRelativeAbsoluteBecomesFileUri)
{
    const struct {
        const char *path;
        const char *uri;
    } cases[] = {
        {"examples/brelo.ini", "examples/brelo.ini"},
        {"sites\\lyon\\brelo.ini", "sites/lyon/brelo.ini"},
        {"/srv/brelo/brelo.ini", "file:///srv/brelo/brelo.ini"},
        {"C:\\ProgramData\\brelo.ini", "file:///C:/ProgramData/brelo.ini"},
        {"\\\\server\\share\\brelo.ini", "file://server/share/brelo.ini"},
        {"Application Data/log4crc.xml", "Application%20Data/log4crc.xml"},
        {"a#b?c%d.ini", "a%23b%3Fc%25d.ini"},
        {"r\xC3\xA9seau/brelo.ini", "r%C3%A9seau/brelo.ini"}, // UTF-8 as it is
        {"r\xE9seau/brelo.ini", "r%C3%A9seau/brelo.ini"},     // Windows-1252, as UTF-8
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileUri(c.path), c.uri) << c.path;
}

} // namespace
