// The tool's texts in the language chosen: which names stand for which
// language, the look-up in the compiled catalogue, the values put in place.
#include <string>

#include <gtest/gtest.h>

#include "tools/messages.h"

namespace {

TEST(Messages, LanguageNames)
{
    const struct {
        const char *name;
        const char *language;
    } cases[] = {
        {"fr_FR.UTF-8", "fr"}, {"fr-FR", "fr"}, {"fr", "fr"},       {"FR_be@euro", "fr"}, {"fr_CA", "fr"},
        {"en_GB.UTF-8", "en"}, {"C", "en"},     {"C.UTF-8", "en"},  {"POSIX", "en"},      {"de_DE.UTF-8", ""},
        {"", ""},              {"frr", ""},     {"_fr", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toolLanguageOf(c.name), c.language) << c.name;
}

TEST(Messages, PlaceholdersTakeTheirValuesInAnyOrder)
{
    EXPECT_EQ(fillPlaceholders("{2} before {1}", {"a", "b"}), "b before a");
    EXPECT_EQ(fillPlaceholders("{1}{1} {3} {0} {", {"x", "y"}), "xx {3} {0} {"); // no value: kept as written
    EXPECT_EQ(fillPlaceholders("{1}", {"{2}", "not again"}), "{2}");              // a value is not read again
}

TEST(Messages, FrenchFromTheCatalogueEnglishOtherwise)
{
    chooseLanguage("fr");
    EXPECT_EQ(languageInForce(), "fr");
    EXPECT_STREQ(tr("no command"), "aucune commande");
    const char *unknown = "a text no catalogue holds";
    EXPECT_EQ(tr(unknown), unknown);
    EXPECT_EQ(say("no such file: {1}", {"x.ini"}), "fichier introuvable : x.ini");
    EXPECT_EQ(trPlural("{1} file", "{1} files", 1), "1 file"); // not in the catalogue: the English rule
    EXPECT_EQ(trPlural("{1} file", "{1} files", 0), "0 files");

    chooseLanguage("en");
    EXPECT_EQ(languageInForce(), "en");
    EXPECT_STREQ(tr("no command"), "no command");
}

TEST(Messages, EveryCatalogueReadsWhole)
{
    ASSERT_FALSE(catalogues().empty());
    for (const Catalogue &catalogue : catalogues()) {
        size_t entries = 0;
        forEachTranslation(catalogue, [&](std::string_view text, std::string_view translation) {
            ++entries;
            EXPECT_FALSE(translation.empty()) << text;
        });
        EXPECT_GT(entries, 50u) << catalogue.language;
        // Cut short, the same bytes give no entry rather than a read past their end.
        const Catalogue cut{catalogue.language, catalogue.bytes, catalogue.size / 2};
        const char *end = reinterpret_cast<const char *>(cut.bytes) + cut.size;
        forEachTranslation(cut, [&](std::string_view text, std::string_view translation) {
            EXPECT_LE(text.data() + text.size(), end);
            if (!translation.empty()) {
                EXPECT_LE(translation.data() + translation.size(), end) << text;
            }
        });
    }
}

} // namespace
