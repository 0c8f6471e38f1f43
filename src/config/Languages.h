#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/LocaleTable.h"

// Row numbers of the shipped language table, for the few places that name
// one language (build-family registry values).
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

// Rows of the shipped table; Languages.cpp checks it at compile time.
constexpr int kLanguageCount = 20;

// Height of the licence text block: the main sites' and the alternative site's.
struct LicenceHeights {
    int main;
    int altSite;
};

// Everything that varies per language. A language's value is its row number;
// adding a language is adding a row (the skin adds its file and combo item).
struct LanguageRow {
    std::string code;           // key of the language code map, the combo item's user data
    std::string englishName;    // usage events
    std::string nativeName;     // the combo item's text, after one space
    std::string installerCode;  // handed to the product installer
    // System languages that select this one, main locale first; posix is
    // empty for an identifier without a POSIX name.
    std::vector<platform::LocaleRow> locales;
    std::string file;         // in the skin folder "language/"
    std::string captionFont;  // carousel captions
    LicenceHeights licence;
    bool oneLineLicence;             // the agreement fits one line: the bottom bar gets the wider inset
    std::string licenceControl;      // the skin's licence text of this language
    std::string productPageControl;  // the label holding the product page's address
};

// The rows every lookup below reads: the shipped table, or a test's.
const std::vector<LanguageRow>& LanguageTable();
int LanguageCount();

struct LanguageTableData;

// Tests only: while it lives, every lookup reads `rows` instead of the
// shipped table. Set before the window or a worker starts; not thread-safe
// against lookups in flight.
class ScopedLanguageTableForTest {
public:
    explicit ScopedLanguageTableForTest(std::vector<LanguageRow> rows);
    ~ScopedLanguageTableForTest();
    ScopedLanguageTableForTest(const ScopedLanguageTableForTest&) = delete;
    ScopedLanguageTableForTest& operator=(const ScopedLanguageTableForTest&) = delete;

private:
    std::unique_ptr<LanguageTableData> data_;
    const LanguageTableData* previous_;
};

// Value to code; outside the table gives "en".
std::string LanguageCodeOf(int value);
// Code to value through the language code map; an unknown code gives 0.
int LanguageValueOf(const std::string& code);
// English name; outside the table gives "English".
std::string LanguageEnglishName(int value);
// Name in the language itself; outside the table gives the first row's.
std::string LanguageNativeName(int value);
// Code handed to the product installer; outside the table gives "en".
// (Builds that want "jp" for Japanese decide that themselves.)
std::string LanguageInstallerCode(int value);
// Language file in the skin folder "language/"; outside the table: English.
std::string LanguageFileName(int value);
// Face of the carousel captions; outside the table "Microsoft YaHei".
std::string LanguageCaptionFont(int value);
// Licence text block height; outside the table 1765.
int LanguageLicenceHeight(int value, bool altSite);
// Whether the agreement line fits one line; outside the table false.
bool LanguageOneLineLicence(int value);
// Licence text control and product page label; outside the table empty.
std::string LanguageLicenceControl(int value);
std::string LanguageProductPageControl(int value);
// Every row's locales in table order: what PosixLocale matches first.
std::vector<platform::LocaleRow> LanguageLocales();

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
