#pragma once
#include <string>

// EnumLanguage and the tables that tie system languages and language codes to it.
enum EnumLanguage {
    LANG_ENGLISH = 0,
    LANG_JAPANESE = 1,
    LANG_CHINESE = 2,
    LANG_SPANISH = 3,
    LANG_GERMAN = 4,
    LANG_FRENCH = 5,
    LANG_RUSSIAN = 6,
    LANG_PORTUGUESE = 7,
    LANG_ARABIC = 8,
    LANG_ITALIANO = 9,
    LANG_CHINESETRAD = 10,
    LANG_KOREAN = 11,
    LANG_NEDERLAND = 12,
    LANG_INDONESIAN = 13,
    LANG_TURKISH = 14,
    LANG_HINDI = 15,
    LANG_THAI = 16,
    LANG_MALAY = 17,
    LANG_SWEDISH = 18,
    LANG_CZECH = 19,
};

class CConfigure;

namespace FuntionImpl {

constexpr int kLanguageCount = 20;

// Value to code; outside 0..19 gives "en".
std::string LanguageCodeOf(int value);
// Code to value through the language code map; an unknown code gives 0.
int LanguageValueOf(const std::string& code);
// English name; outside the table gives "English".
std::string LanguageEnglishName(int value);
// Code handed to the product installer; outside the table gives "en".
// (Builds that want "jp" for Japanese decide that themselves.)
std::string LanguageInstallerCode(int value);
// Language file in the skin folder "language/"; outside the table: English.
std::string LanguageFileName(int value);

// System-language table: a Windows language identifier to the value it
// selects; identifiers not in the table select 0.
int LanguageValueOfLcid(int lcid);
// "Language_Country" name of a language identifier ("English_United States").
std::string UiLanguageNameOf(int lcid);
// The same for the user's default interface language (OS layer locale).
std::string GetUiLanguageName();

// Writes the current language for the installed product through the registry
// store; 1 on success, 0 on failure.
int SetProductLanguage(const CConfigure& config, int language);

}  // namespace FuntionImpl
