#include "platform/Locale.h"

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"

TEST(LocaleTest, PosixLocaleNamesGiveLanguageIdentifiersAndRegions) {
    struct Row {
        const char* locale;
        int lcid;
        const char* region;
    } rows[] = {
        {"sv_SE.UTF-8", 1053, "SE"},  // the usual form
        {"sv_FI.UTF-8", 2077, "FI"},  // Swedish of Finland
        {"cs_CZ.UTF-8", 1029, "CZ"},
        {"zh_SG.UTF-8", 4100, "SG"},
        {"en_GB", 2057, "GB"},  // no code set
        {"de", 1031, ""},       // language only: its main identifier
        {"pt", 2070, ""},
        {"es_ES.UTF-8@euro", 3082, "ES"},  // unknown modifier is ignored
        {"sr_RS@latin", 2074, "RS"},       // a modifier that selects the script
        {"de_BE.UTF-8", 1031, "BE"},       // unknown territory: the language's main one
        {"C", 0, ""},
        {"POSIX", 0, ""},
        {"C.UTF-8", 0, ""},
        {"", 0, ""},
        {"xx_YY", 0, "YY"},  // unknown language
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.locale);
        EXPECT_EQ(platform::LocaleToLanguageId(r.locale), r.lcid);
        EXPECT_EQ(platform::LocaleToRegion(r.locale), r.region);
    }
}

TEST(LocaleTest, VariablesAreReadInPrecedenceOrder) {
    fakes::FakeEnvironment env;
    platform::PosixLocale locale(env);
    EXPECT_EQ(locale.UserUiLanguageId(), 0);
    EXPECT_EQ(locale.UserRegion(), "");

    env.Set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(locale.UserUiLanguageId(), 1031);
    env.Set("LC_MESSAGES", "fr_CA.UTF-8");
    EXPECT_EQ(locale.UserUiLanguageId(), 3084);
    env.Set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(locale.UserUiLanguageId(), 1041);
    EXPECT_EQ(locale.UserRegion(), "JP");
    env.Set("LANGUAGE", "sv:en");
    EXPECT_EQ(locale.UserUiLanguageId(), 1053) << "first entry of the LANGUAGE list";
    EXPECT_EQ(locale.UserRegion(), "JP") << "region from the first variable that has a territory";
    env.Set("LC_ALL", "");
    EXPECT_EQ(locale.UserRegion(), "CA") << "empty variables are skipped";
}
