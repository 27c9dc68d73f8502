// The failing check of a refused load, found in the trace the run wrote.
#include <gtest/gtest.h>

#include "tools/tracefiles.h"

namespace {

std::vector<TraceLine> lines(std::initializer_list<const char *> texts)
{
    std::vector<TraceLine> result;
    for (const char *text : texts)
        result.push_back(*parseTraceLine(text));
    return result;
}

TEST(FailedCheck, NamesTheErrorAndTheSectionOfTheFirstLoad)
{
    const FailedCheck check = findFailedCheck(lines({
        "DEBUG    TUXAN - Recuperation du nombre de canaux",
        "DEBUG    TUXAN - Lecture du Canal1",
        "DEBUG    TUXAN - Lecture du Canal1.PAD1",
        "ERROR    TUXAN - Numero de PAD invalide (initbri.cpp:12)",
        "ERROR    TUXAN - Fichier brelo.ini absent (initbri.cpp:3)",
    }));
    EXPECT_EQ(check.errorLine.value_or(""), "Numero de PAD invalide (initbri.cpp:12)");
    EXPECT_EQ(check.section.value_or(""), "Canal1.PAD1");

    EXPECT_EQ(findFailedCheck(lines({"DEBUG    TUXAN - Recuperation du nombre de canaux",
                                     "ERROR    TUXAN - il manque NBCANAUX (a.cpp:1)"}))
                  .section.value_or(""),
              "CONFIG");

    // The name/LAD conflict writes no ERROR line: the section is that of the
    // first load only.
    const FailedCheck untraced = findFailedCheck(lines({
        "DEBUG    TUXAN - Lecture du Canal2.PAD1.LAD1",
        "DEBUG    TUXAN - [usInitialiser code retour : 0x8011]",
        "DEBUG    TUXAN - Lecture du Canal1",
    }));
    EXPECT_FALSE(untraced.errorLine);
    EXPECT_EQ(untraced.section.value_or(""), "Canal2.PAD1.LAD1");
}

} // namespace
