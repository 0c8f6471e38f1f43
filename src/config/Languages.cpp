#include "config/Languages.h"

#include <cstdio>
#include <map>
#include <vector>

#include "config/CConfigure.h"
#include "config/LanguageNames.h"
#include "platform/Locale.h"
#include "platform/Os.h"
#include "platform/Registry.h"

namespace FuntionImpl {

namespace {
struct LanguageRow {
    const char* code;
    const char* englishName;
    const char* installerCode;
    const char* file;
};

const LanguageRow kLanguages[kLanguageCount] = {
    {"en", "English", "en", "language_english.xml"},
    {"ja", "Japanese", "ja", "language_japanese.xml"},
    {"zh-cn", "Chinese", "zhcn", "language_chinese.xml"},
    {"es", "Spanish", "es", "language_spanish.xml"},
    {"de", "German", "de", "language_german.xml"},
    {"fr", "French", "fr", "language_french.xml"},
    {"ru", "Russian", "ru", "language_russian.xml"},
    {"pt", "Portuguese", "pt", "language_portuguese.xml"},
    {"ar", "Arabic", "ar", "language_arabic.xml"},
    {"it", "Italiano", "it", "language_italiano.xml"},
    {"zh-tw", "ChineseTrad", "zhtw", "language_chinesetrad.xml"},
    {"ko", "Korean", "ko", "language_korean.xml"},
    {"nl", "Nederlands", "nl", "language_nederland.xml"},
    {"id", "Indonesian", "id", "language_indonesian.xml"},
    {"tr", "Turkish", "tr", "language_turkish.xml"},
    {"hi", "Hindi", "hi", "language_hindi.xml"},
    {"th", "Thai", "th", "language_thai.xml"},
    {"my", "Malay", "my", "language_malay.xml"},
    {"se", "Swedish", "se", "language_swedish.xml"},
    {"cz", "Czech", "cz", "language_czech.xml"},
};

// The 64 rows of the system-language table.
const std::map<int, int>& SystemLanguageTable() {
    static const std::map<int, int> table = [] {
        const std::pair<int, std::vector<int>> groups[] = {
            {0, {1033, 2057, 3081, 4105, 5129, 6153, 7177, 8201, 9225, 10249, 11273}},
            {1, {1041}},
            {2, {2052}},
            {3, {1034, 2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346,
                 15370, 16394, 17418, 18442, 19466, 20490}},
            {4, {1031, 2055, 3079, 4103, 5127}},
            {5, {1036, 2060, 3084, 4108, 5132}},
            {6, {1049}},
            {7, {2070, 1046}},
            {8, {1025}},
            {9, {1040, 2064}},
            {10, {1028, 3076}},
            {11, {1042, 2066}},
            {12, {1043, 2067}},
            {13, {1057}},
            {14, {1055}},
            {15, {1081}},
            {16, {1054}},
            {17, {2110, 1086}},
            {18, {2077, 1053}},
            {19, {1029}},
        };
        std::map<int, int> m;
        for (const auto& [value, ids] : groups)
            for (int id : ids) m.emplace(id, value);
        return m;
    }();
    return table;
}

// Built once at start-up from the language table.
const std::map<std::string, int>& CodeMap() {
    static const std::map<std::string, int> map = [] {
        std::map<std::string, int> m;
        for (int i = 0; i < kLanguageCount; ++i) m.emplace(kLanguages[i].code, i);
        return m;
    }();
    return map;
}

bool InTable(int value) { return value >= 0 && value < kLanguageCount; }

const char* kWaypointerLang[] = {"en_US", "ja_JP", "zh_CN", "es_ES", "de_DE", "fr_FR", "ru_RU", "pt_BR"};
}  // namespace

std::string LanguageCodeOf(int value) { return InTable(value) ? kLanguages[value].code : "en"; }

int LanguageValueOf(const std::string& code) {
    auto it = CodeMap().find(code);
    return it == CodeMap().end() ? 0 : it->second;
}

std::string LanguageEnglishName(int value) { return InTable(value) ? kLanguages[value].englishName : "English"; }

std::string LanguageInstallerCode(int value) { return InTable(value) ? kLanguages[value].installerCode : "en"; }

std::string LanguageFileName(int value) { return InTable(value) ? kLanguages[value].file : kLanguages[0].file; }

int LanguageValueOfLcid(int lcid) {
    auto it = SystemLanguageTable().find(lcid);
    return it == SystemLanguageTable().end() ? 0 : it->second;
}

std::string UiLanguageNameOf(int lcid) {
    if (lcid == 0) return "Neutral_Neutral";
    if (lcid == 1024) return "Default_Default";
    for (int i = 0; i < kLanguageNameCount; ++i)
        if (kLanguageNames[i].lcid == lcid) return kLanguageNames[i].name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%.4x", static_cast<unsigned>(lcid) & 0xffffu);
    return std::string(hex) + "_" + hex;
}

std::string GetUiLanguageName() { return UiLanguageNameOf(platform::Os().locale->UserUiLanguageId()); }

int SetProductLanguage(const CConfigure& config, int language) {
    using platform::Hive;
    auto& reg = *platform::Os().registry;
    const int id = config.GetDownloaderId();
    std::string key, name, value;
    Hive hive = Hive::CurrentUser;
    if (id == 104) {
        key = "Software\\Lumetrix\\Clip Morpher";
        name = "kCurrentLanguage";
        value = language == LANG_CHINESE ? "Chinese" : "English";
    } else if (id == 113 || id == 114 || id == 115) {
        key = "Software\\Corvalight\\Waypointer";
        name = "Lang";
        if (language >= 0 && language <= 7)
            value = kWaypointerLang[language];
        else
            value = language == LANG_CHINESETRAD ? "zh_TW" : "en_US";
    } else {
        hive = Hive::LocalMachine;
        std::string product = "{";
        product.append(config.GetSoftwareName()).append("}_is1");
        if (reg.KeyExists(hive, "SoftWare\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"))
            key = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
        else if (reg.KeyExists(hive, "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall"))
            key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
        else
            return 0;
        name = "Inno Setup: Language";
        value = LanguageInstallerCode(language);
    }
    if (!reg.CreateKey(hive, key)) return 0;
    return reg.SetString(hive, key, name, value) ? 1 : 0;
}

}  // namespace FuntionImpl
