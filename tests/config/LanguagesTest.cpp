#include "config/Languages.h"

#include <gtest/gtest.h>

#include "config/CConfigure.h"
#include "fakes/FakeOs.h"

using namespace FuntionImpl;

TEST(LanguagesTest, ValueCodeNameAndInstallerCode) {
    struct Row {
        int value;
        const char* code;
        const char* name;
        const char* installer;
        const char* file;
    } rows[] = {
        {0, "en", "English", "en", "language_english.xml"},
        {2, "zh-cn", "Chinese", "zhcn", "language_chinese.xml"},
        {9, "it", "Italiano", "it", "language_italiano.xml"},
        {10, "zh-tw", "ChineseTrad", "zhtw", "language_chinesetrad.xml"},
        {12, "nl", "Nederlands", "nl", "language_nederland.xml"},
        {18, "se", "Swedish", "se", "language_swedish.xml"},
        {19, "cz", "Czech", "cz", "language_czech.xml"},
        {20, "en", "English", "en", "language_english.xml"},   // outside the table
        {-1, "en", "English", "en", "language_english.xml"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(LanguageCodeOf(r.value), r.code);
        EXPECT_EQ(LanguageEnglishName(r.value), r.name);
        EXPECT_EQ(LanguageInstallerCode(r.value), r.installer);
        EXPECT_EQ(LanguageFileName(r.value), r.file);
    }
    for (int v = 0; v < kLanguageCount; ++v) EXPECT_EQ(LanguageValueOf(LanguageCodeOf(v)), v);
    EXPECT_EQ(LanguageValueOf("xx"), 0);
    EXPECT_EQ(LanguageValueOf("ZH-CN"), 0) << "codes are exact";
}

TEST(LanguagesTest, SystemLanguageTable) {
    struct Row {
        int lcid, value;
    } rows[] = {
        {1053, 18}, {1029, 19}, {2077, 18}, {4100, 0},  // Singapore Chinese is not in the table
        {1033, 0}, {11273, 0}, {1041, 1}, {2052, 2}, {20490, 3}, {5127, 4}, {5132, 5}, {1049, 6},
        {2070, 7}, {1046, 7}, {1025, 8}, {2064, 9}, {3076, 10}, {2066, 11}, {2067, 12}, {1057, 13},
        {1055, 14}, {1081, 15}, {1054, 16}, {2110, 17}, {1086, 17}, {0, 0}, {99999, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lcid);
        EXPECT_EQ(LanguageValueOfLcid(r.lcid), r.value);
    }
}

TEST(LanguagesTest, UiLanguageNames) {
    struct Row {
        int lcid;
        const char* name;
    } rows[] = {
        {0, "Neutral_Neutral"},
        {1024, "Default_Default"},
        {1033, "English_United States"},
        {1044, "Norwegian_Norway (Bokm?l)"},
        {1071, "Macedonian (FYROM)_Macedonian (FYROM)"},
        {20490, "Spanish_Puerto Rico"},
        {1143, "0x0477_0x0477"},  // unknown: hexadecimal twice
        {4100, "Chinese_Singapore"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lcid);
        EXPECT_EQ(UiLanguageNameOf(r.lcid), r.name);
    }
    fakes::FakeOs os;
    os.locale.languageId = 1053;
    EXPECT_EQ(GetUiLanguageName(), "Swedish_Sweden");
}

TEST(LanguagesTest, ProductLanguageByBuildFamily) {
    using platform::Hive;
    fakes::FakeOs os;
    CConfigure c;
    c.SetSoftwareName("Arbelo Picture Reader");

    c.SetDownloaderId(104);
    EXPECT_EQ(SetProductLanguage(c, LANG_JAPANESE), 1);
    EXPECT_EQ(os.registry.GetString(Hive::CurrentUser, "Software\\Lumetrix\\Clip Morpher", "kCurrentLanguage"),
              "English");
    EXPECT_EQ(SetProductLanguage(c, LANG_CHINESE), 1);
    EXPECT_EQ(os.registry.GetString(Hive::CurrentUser, "Software\\Lumetrix\\Clip Morpher", "kCurrentLanguage"),
              "Chinese");

    c.SetDownloaderId(114);
    struct Row {
        int value;
        const char* lang;
    } rows[] = {{LANG_JAPANESE, "ja_JP"}, {LANG_PORTUGUESE, "pt_BR"}, {LANG_CHINESETRAD, "zh_TW"},
                {LANG_ARABIC, "en_US"}, {LANG_CZECH, "en_US"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(SetProductLanguage(c, r.value), 1);
        EXPECT_EQ(os.registry.GetString(Hive::CurrentUser, "Software\\Corvalight\\Waypointer", "Lang"), r.lang);
    }

    c.SetDownloaderId(301);
    EXPECT_EQ(SetProductLanguage(c, LANG_GERMAN), 0) << "no uninstall key at all";
    ASSERT_TRUE(os.registry.CreateKey(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    EXPECT_EQ(SetProductLanguage(c, LANG_GERMAN), 1);
    EXPECT_EQ(os.registry.GetString(
                  Hive::LocalMachine,
                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Arbelo Picture Reader}_is1",
                  "Inno Setup: Language"),
              "de");
    ASSERT_TRUE(
        os.registry.CreateKey(Hive::LocalMachine, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    c.SetDownloaderId(117);
    EXPECT_EQ(SetProductLanguage(c, LANG_JAPANESE), 1);
    EXPECT_EQ(os.registry.GetString(
                  Hive::LocalMachine,
                  "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Arbelo Picture Reader}_is1",
                  "Inno Setup: Language"),
              "ja")
        << "the 32-bit view wins, and the entry gets \"ja\" whatever the build";
}
