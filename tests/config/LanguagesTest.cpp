#include "config/Languages.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <set>
#include <string>

#include "config/CConfigure.h"
#include "fakes/FakeOs.h"
#include "platform/Locale.h"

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
        {20, "en", "English", "en", "language_english.xml"},  // outside the table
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
        {1033, 0},  {11273, 0}, {1041, 1},  {2052, 2},  {20490, 3}, {5127, 4},  {5132, 5},  {1049, 6},
        {2070, 7},  {1046, 7},  {1025, 8},  {2064, 9},  {3076, 10}, {2066, 11}, {2067, 12}, {1057, 13},
        {1055, 14}, {1081, 15}, {1054, 16}, {2110, 17}, {1086, 17}, {0, 0},     {99999, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lcid);
        EXPECT_EQ(LanguageValueOfLcid(r.lcid), r.value);
    }
}

// Names cover more identifiers than the language table: 4100 has a name here although it selects
// no language above. An unknown identifier is written as four hexadecimal digits on both sides of
// the underscore, so 1143 becomes 0x0477.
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
    // The lookups above take their identifier as an argument; only GetUiLanguageName asks the OS
    // for the current one.
    fakes::FakeOs os;
    os.locale.languageId = 1053;
    EXPECT_EQ(GetUiLanguageName(), "Swedish_Sweden");
}

TEST(LanguagesTest, ProductLanguageByBuildFamily) {
    using platform::Hive;
    fakes::FakeOs os;
    CConfigure c;
    c.Update([](ConfigureFields& f) { f.softwareName = "Arbelo Picture Reader"; });

    c.Update([](ConfigureFields& f) { f.downloaderId = 104; });
    EXPECT_EQ(SetProductLanguage(c, LANG_JAPANESE), 1);
    EXPECT_EQ(os.registry.GetString(Hive::CurrentUser, "Software\\Lumetrix\\Clip Morpher", "kCurrentLanguage"),
              "English");
    EXPECT_EQ(SetProductLanguage(c, LANG_CHINESE), 1);
    EXPECT_EQ(os.registry.GetString(Hive::CurrentUser, "Software\\Lumetrix\\Clip Morpher", "kCurrentLanguage"),
              "Chinese");

    c.Update([](ConfigureFields& f) { f.downloaderId = 114; });
    struct Row {
        int value;
        const char* lang;
    } rows[] = {{LANG_JAPANESE, "ja_JP"},
                {LANG_PORTUGUESE, "pt_BR"},
                {LANG_CHINESETRAD, "zh_TW"},
                {LANG_ARABIC, "en_US"},
                {LANG_CZECH, "en_US"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(SetProductLanguage(c, r.value), 1);
        EXPECT_EQ(os.registry.GetString(Hive::CurrentUser, "Software\\Corvalight\\Waypointer", "Lang"), r.lang);
    }

    c.Update([](ConfigureFields& f) { f.downloaderId = 301; });
    EXPECT_EQ(SetProductLanguage(c, LANG_GERMAN), 0) << "no uninstall key at all";
    ASSERT_TRUE(os.registry.CreateKey(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    EXPECT_EQ(SetProductLanguage(c, LANG_GERMAN), 1);
    EXPECT_EQ(
        os.registry.GetString(Hive::LocalMachine,
                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Arbelo Picture Reader}_is1",
                              "Inno Setup: Language"),
        "de");
    ASSERT_TRUE(os.registry.CreateKey(Hive::LocalMachine,
                                      "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    c.Update([](ConfigureFields& f) { f.downloaderId = 117; });
    EXPECT_EQ(SetProductLanguage(c, LANG_JAPANESE), 1);
    EXPECT_EQ(os.registry.GetString(
                  Hive::LocalMachine,
                  "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Arbelo Picture Reader}_is1",
                  "Inno Setup: Language"),
              "ja")
        << "the 32-bit view wins, and the entry gets \"ja\" whatever the build";
}

// Values outside the table do not fall back to English here, unlike codes and file names: they get
// a licence height of 1765, where English has 1370, and empty control names. A caller has to be
// ready for an empty name.
TEST(LanguagesTest, PerLanguageWindowAndFlowValues) {
    struct Row {
        int value;
        const char* font;
        int licence, licenceAltSite;
        bool oneLine;
        const char* licenceControl;
        const char* productPage;
    } rows[] = {
        {0, "Microsoft YaHei", 1370, 1370, true, "license_english", "product_url_english"},
        {1, "Meiryo UI", 1320, 1320, true, "license_japanese", "product_url_japanese"},
        {2, "Microsoft YaHei", 1095, 1900, true, "license_chinese", "product_url_chinesesimp"},  // only Chinese differs
        {3, "Times New Roman", 1440, 1440, false, "license_spanish", "product_url_spanish"},
        {8, "Times New Roman", 1195, 1195, true, "license_arabic", "product_url_arabic"},
        {11, "batang", 1175, 1175, true, "license_korean", "product_url_korean"},
        {12, "Microsoft YaHei", 1485, 1485, false, "license_nederlands", "product_url_nederlands"},
        {19, "Microsoft YaHei", 1410, 1410, false, "license_czech", "product_url_czech"},
        {20, "Microsoft YaHei", 1765, 1765, false, "", ""},  // outside the table
        {-1, "Microsoft YaHei", 1765, 1765, false, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(LanguageCaptionFont(r.value), r.font);
        EXPECT_EQ(LanguageLicenceHeight(r.value, false), r.licence);
        EXPECT_EQ(LanguageLicenceHeight(r.value, true), r.licenceAltSite);
        EXPECT_EQ(LanguageOneLineLicence(r.value), r.oneLine);
        EXPECT_EQ(LanguageLicenceControl(r.value), r.licenceControl);
        EXPECT_EQ(LanguageProductPageControl(r.value), r.productPage);
    }
    // The function counts the table in force and the constant the shipped rows, so they agree only
    // while no other table is installed.
    EXPECT_EQ(LanguageCount(), kLanguageCount);
    EXPECT_EQ(LanguageCodeOf(LANG_CZECH), "cz") << "the enum names rows of the table";
    EXPECT_EQ(LanguageCodeOf(LANG_CHINESETRAD), "zh-tw");
}

// The OS layer's own table must give every row's locale the row's identifier,
// and adding the rows in front must not change any answer.
TEST(LanguagesTest, RowLocalesAgreeWithTheOsTable) {
    const std::vector<platform::LocaleRow> first = LanguageLocales();
    // Collects identifiers across all rows. A repeat would make one language unreachable through
    // that identifier, since a lookup can return just one value.
    std::set<int> seen;
    for (int value = 0; value < LanguageCount(); ++value) {
        for (const platform::LocaleRow& locale : LanguageTable()[value].locales) {
            SCOPED_TRACE(locale.lcid);
            EXPECT_TRUE(seen.insert(locale.lcid).second) << "an identifier selects one language";
            EXPECT_EQ(LanguageValueOfLcid(locale.lcid), value);
            // Some locales have only an identifier and no POSIX name, so there is nothing to look
            // up by name.
            if (locale.posix.empty()) continue;
            const std::string posix(locale.posix);
            // "sv_SE" is cut to "sv". Without an underscore, find gives npos and substr keeps the
            // whole name.
            const std::string language = posix.substr(0, posix.find('_'));
            EXPECT_EQ(platform::LocaleToLanguageId(posix + ".UTF-8"), locale.lcid);
            EXPECT_EQ(platform::LocaleToLanguageId(posix, first), locale.lcid);
            // A bare language takes the first locale that fits, so the order inside a row matters:
            // if Swedish listed sv_FI before sv_SE, "sv" would turn from 1053 into 2077.
            EXPECT_EQ(platform::LocaleToLanguageId(language, first), platform::LocaleToLanguageId(language))
                << "the main locale of " << language << " comes first";
        }
    }
}

// The skin's combo lists the table's languages in row order; BindControls
// and the language pass read codes from it.
TEST(LanguagesTest, ComboItemsOfTheShippedSkinAreTheTableRows) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(OI_SKIN_DIR "/InstallSetting.xml"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* combo = nullptr;
    // Depth-first search with an explicit stack, so the combo is found however deeply the skin
    // nests it. The pointers belong to doc and are valid only while it lives.
    std::vector<const tinyxml2::XMLElement*> open{doc.RootElement()};
    while (!open.empty() && combo == nullptr) {
        const tinyxml2::XMLElement* e = open.back();
        open.pop_back();
        const char* name = e->Attribute("name");
        // Attribute gives null for an element without a name, and a std::string must not be built
        // from null.
        if (name != nullptr && std::string(name) == "language_combox") combo = e;
        for (auto* child = e->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
            open.push_back(child);
    }
    ASSERT_NE(combo, nullptr);
    int value = 0;
    for (auto* item = combo->FirstChildElement("ListLabelElement"); item != nullptr;
         item = item->NextSiblingElement("ListLabelElement"), ++value) {
        SCOPED_TRACE(value);
        // Stops at a surplus item before it is compared with a row that doesn't exist. Too few
        // items are caught by the count after the loop.
        ASSERT_LT(value, LanguageCount());
        EXPECT_STREQ(item->Attribute("userdata"), LanguageCodeOf(value).c_str());
        // The visible text has one leading space that the tooltip lacks, so the two attributes
        // can't be compared with the same string.
        EXPECT_EQ(std::string(item->Attribute("text")), " " + LanguageNativeName(value));
        EXPECT_EQ(std::string(item->Attribute("tooltip")), LanguageNativeName(value));
    }
    EXPECT_EQ(value, LanguageCount());
}

// A language the shipped program lacks, with a locale the OS table lacks.
TEST(LanguagesTest, AnAppendedRowIsALanguage) {
    std::vector<LanguageRow> rows = LanguageTable();
    rows.push_back({"cy",
                    "Welsh",
                    "Cymraeg",
                    "cym",
                    {{"cy_GB", 1106}},
                    "language_welsh.xml",
                    "DejaVu Serif",
                    {1400, 1500},
                    true,
                    "license_welsh",
                    "product_url_welsh"});
    EXPECT_EQ(platform::LocaleToLanguageId("cy_GB.UTF-8"), 0) << "unknown without the row";
    {
        ScopedLanguageTableForTest table(rows);
        EXPECT_EQ(LanguageCount(), 21);
        EXPECT_EQ(LanguageValueOf("cy"), 20);
        EXPECT_EQ(LanguageCodeOf(20), "cy");
        EXPECT_EQ(LanguageEnglishName(20), "Welsh");
        EXPECT_EQ(LanguageNativeName(20), "Cymraeg");
        EXPECT_EQ(LanguageInstallerCode(20), "cym");
        EXPECT_EQ(LanguageFileName(20), "language_welsh.xml");
        EXPECT_EQ(LanguageCaptionFont(20), "DejaVu Serif");
        EXPECT_EQ(LanguageLicenceHeight(20, false), 1400);
        EXPECT_EQ(LanguageLicenceHeight(20, true), 1500);
        EXPECT_TRUE(LanguageOneLineLicence(20));
        EXPECT_EQ(LanguageLicenceControl(20), "license_welsh");
        EXPECT_EQ(LanguageProductPageControl(20), "product_url_welsh");
        EXPECT_EQ(LanguageValueOfLcid(1106), 20);
        EXPECT_EQ(LanguageValueOfLcid(1053), LANG_SWEDISH) << "the shipped rows are unchanged";
        EXPECT_EQ(LanguageFileName(21), "language_english.xml");

        fakes::FakeEnvironment env;
        platform::PosixLocale locale(env, LanguageLocales());
        struct Case {
            const char* lang;
            int value;
        } cases[] = {{"cy_GB.UTF-8", 20}, {"cy", 20}, {"sv_FI.UTF-8", LANG_SWEDISH}, {"xx_YY", 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.lang);
            env.Set("LANG", c.lang);
            EXPECT_EQ(LanguageValueOfLcid(locale.UserUiLanguageId()), c.value);
        }

        fakes::FakeOs os;
        CConfigure config;
        config.Update([](ConfigureFields& f) {
            f.softwareName = "Arbelo Picture Reader";
            f.downloaderId = 301;
        });
        ASSERT_TRUE(os.registry.CreateKey(platform::Hive::LocalMachine,
                                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
        EXPECT_EQ(SetProductLanguage(config, 20), 1);
        EXPECT_EQ(os.registry.GetString(
                      platform::Hive::LocalMachine,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Arbelo Picture Reader}_is1",
                      "Inno Setup: Language"),
                  "cym");
    }
    EXPECT_EQ(LanguageCount(), kLanguageCount);
    EXPECT_EQ(LanguageValueOf("cy"), 0);
    EXPECT_EQ(LanguageValueOfLcid(1106), 0);
}
