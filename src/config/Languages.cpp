#include "config/Languages.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "config/CConfigure.h"
#include "config/LanguageNames.h"
#include "platform/Locale.h"
#include "platform/Os.h"
#include "platform/Registry.h"

namespace FuntionImpl {

namespace {

// One row per language, in value order. Heights: {main sites, alternative site}.
// Built on first use, so lookups from other static initialisers are safe.
std::vector<LanguageRow> ShippedRows() {
    // Position is meaning here: the EnumLanguage constants and kWaypointerLang count on this
    // order, so a row inserted in the middle shifts the value of those after it. Some names are
    // split into two literals, as in "\xA7" "ais", because a hex escape takes in all hex digits
    // that follow and would swallow the a.
    const LanguageRow rows[] = {
        // clang-format off
        {"en", "English", "English", "en",
         {{"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129}, {"en_IE", 6153},
          {"en_ZA", 7177}, {"en_JM", 8201}, {"en_AG", 9225}, {"en_BZ", 10249}, {"en_TT", 11273}},
         "language_english.xml", "Microsoft YaHei", {1370, 1370}, true, "license_english", "product_url_english"},
        {"ja", "Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "ja", {{"ja_JP", 1041}},
         "language_japanese.xml", "Meiryo UI", {1320, 1320}, true, "license_japanese", "product_url_japanese"},
        {"zh-cn", "Chinese", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", "zhcn", {{"zh_CN", 2052}},
         "language_chinese.xml", "Microsoft YaHei", {1095, 1900}, true, "license_chinese", "product_url_chinesesimp"},
        {"es", "Spanish", "Espa\xC3\xB1ol", "es",
         {{"es_ES", 3082}, {"", 1034}, {"es_MX", 2058}, {"es_GT", 4106}, {"es_CR", 5130}, {"es_PA", 6154},
          {"es_DO", 7178}, {"es_VE", 8202}, {"es_CO", 9226}, {"es_PE", 10250}, {"es_AR", 11274}, {"es_EC", 12298},
          {"es_CL", 13322}, {"es_UY", 14346}, {"es_PY", 15370}, {"es_BO", 16394}, {"es_SV", 17418},
          {"es_HN", 18442}, {"es_NI", 19466}, {"es_PR", 20490}},
         "language_spanish.xml", "Times New Roman", {1440, 1440}, false, "license_spanish", "product_url_spanish"},
        {"de", "German", "Deutsch", "de",
         {{"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127}},
         "language_german.xml", "Times New Roman", {1485, 1485}, false, "license_german", "product_url_german"},
        {"fr", "French", "Fran\xC3\xA7" "ais", "fr",
         {{"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132}},
         "language_french.xml", "Times New Roman", {1410, 1410}, false, "license_french", "product_url_french"},
        {"ru", "Russian", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "ru", {{"ru_RU", 1049}},
         "language_russian.xml", "Times New Roman", {1445, 1445}, false, "license_russian", "product_url_russian"},
        {"pt", "Portuguese", "Portugu\xC3\xAAs", "pt", {{"pt_PT", 2070}, {"pt_BR", 1046}},
         "language_portuguese.xml", "Times New Roman", {1295, 1295}, false, "license_portuguese",
         "product_url_portuguese"},
        {"ar", "Arabic", "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9", "ar", {{"ar_SA", 1025}},
         "language_arabic.xml", "Times New Roman", {1195, 1195}, true, "license_arabic", "product_url_arabic"},
        {"it", "Italiano", "Italiano", "it", {{"it_IT", 1040}, {"it_CH", 2064}},
         "language_italiano.xml", "Times New Roman", {1345, 1345}, false, "license_italiano", "product_url_italiano"},
        {"zh-tw", "ChineseTrad", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87", "zhtw",
         {{"zh_TW", 1028}, {"zh_HK", 3076}},
         "language_chinesetrad.xml", "Microsoft YaHei", {1095, 1095}, true, "license_chinesetrad",
         "product_url_chinesetrad"},
        {"ko", "Korean", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "ko", {{"ko_KR", 1042}, {"", 2066}},
         "language_korean.xml", "batang", {1175, 1175}, true, "license_korean", "product_url_korean"},
        {"nl", "Nederlands", "Nederlands", "nl", {{"nl_NL", 1043}, {"nl_BE", 2067}},
         "language_nederland.xml", "Microsoft YaHei", {1485, 1485}, false, "license_nederlands",
         "product_url_nederlands"},
        {"id", "Indonesian", "Bahasa Indonesia", "id", {{"id_ID", 1057}},
         "language_indonesian.xml", "Microsoft YaHei", {1370, 1370}, false, "license_indonesian",
         "product_url_indonesian"},
        {"tr", "Turkish", "T\xC3\xBCrk\xC3\xA7" "e", "tr", {{"tr_TR", 1055}},
         "language_turkish.xml", "Microsoft YaHei", {1370, 1370}, false, "license_turkish", "product_url_turkish"},
        {"hi", "Hindi", "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80", "hi", {{"hi_IN", 1081}},
         "language_hindi.xml", "Microsoft YaHei", {1370, 1370}, false, "license_hindi", "product_url_hindi"},
        {"th", "Thai", "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", "th",
         {{"th_TH", 1054}},
         "language_thai.xml", "Microsoft YaHei", {1175, 1175}, false, "license_thai", "product_url_thai"},
        {"my", "Malay", "Bahasa Melayu", "my", {{"ms_MY", 1086}, {"ms_BN", 2110}},
         "language_malay.xml", "Microsoft YaHei", {1410, 1410}, false, "license_malay", "product_url_malay"},
        {"se", "Swedish", "Svenska", "se", {{"sv_SE", 1053}, {"sv_FI", 2077}},
         "language_swedish.xml", "Microsoft YaHei", {1410, 1410}, true, "license_swedish", "product_url_swedish"},
        {"cz", "Czech", "\xC4\x8C" "e\xC5\xA1tina", "cz", {{"cs_CZ", 1029}},
         "language_czech.xml", "Microsoft YaHei", {1410, 1410}, false, "license_czech", "product_url_czech"},
        // clang-format on
    };
    // Catches a row added or removed without changing kLanguageCount; it can't notice two rows
    // swapped.
    static_assert(sizeof(rows) / sizeof(rows[0]) == kLanguageCount);
    return {std::begin(rows), std::end(rows)};
}

}  // namespace

// A table with the maps derived from it, built once per table.
struct LanguageTableData {
    // The loop reads the member rows, since table has been moved from. emplace keeps the first
    // entry, so if two rows share a code or an identifier, the earlier row wins.
    explicit LanguageTableData(std::vector<LanguageRow> table) : rows(std::move(table)) {
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            codes.emplace(rows[i].code, i);
            for (const platform::LocaleRow& locale : rows[i].locales) lcids.emplace(locale.lcid, i);
        }
    }
    std::vector<LanguageRow> rows;
    // Both maps hold row numbers into rows, so rows must not change once they are built.
    std::map<std::string, int> codes;
    std::map<int, int> lcids;  // the system-language table
};

namespace {

using Data = LanguageTableData;

const Data& Shipped() {
    static const Data data(ShippedRows());
    return data;
}

// Null means the shipped table is in use. The pointer doesn't own its table; the
// ScopedLanguageTableForTest that set it does.
std::atomic<const Data*> testTable{nullptr};

const Data& Active() {
    // Loaded once, so the null check and the dereference see the same pointer even if the table is
    // switched between them.
    const Data* test = testTable.load();
    return test != nullptr ? *test : Shipped();
}

// Null for a negative value or one past the end, for example -1 or, with the shipped twenty rows,
// 20. The pointer is into the active table and must not outlive it.
const LanguageRow* RowOf(int value) {
    const auto& rows = Active().rows;
    return value >= 0 && value < static_cast<int>(rows.size()) ? &rows[value] : nullptr;
}

// Indexed by language value, 0 to 7; SetProductLanguage checks that range before using it.
const char* kWaypointerLang[] = {"en_US", "ja_JP", "zh_CN", "es_ES", "de_DE", "fr_FR", "ru_RU", "pt_BR"};
}  // namespace

// data_ is declared before previous_ and so is built first; the exchange then publishes a finished
// table and remembers what was active before, which lets these objects nest.
ScopedLanguageTableForTest::ScopedLanguageTableForTest(std::vector<LanguageRow> rows)
    : data_(std::make_unique<LanguageTableData>(std::move(rows))), previous_(testTable.exchange(data_.get())) {}

// Runs before the members are destroyed, so the table is withdrawn before its memory is freed.
// Nested objects must end in reverse order, or a pointer to a freed table could be put back.
ScopedLanguageTableForTest::~ScopedLanguageTableForTest() { testTable.store(previous_); }

const std::vector<LanguageRow>& LanguageTable() { return Active().rows; }

int LanguageCount() { return static_cast<int>(LanguageTable().size()); }

std::string LanguageCodeOf(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->code : "en";
}

// The 0 for an unknown code is also the value of the first row, so a caller can't tell the two
// apart.
int LanguageValueOf(const std::string& code) {
    const auto& codes = Active().codes;
    auto it = codes.find(code);
    return it == codes.end() ? 0 : it->second;
}

std::string LanguageEnglishName(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->englishName : "English";
}

std::string LanguageNativeName(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->nativeName : "English";
}

std::string LanguageInstallerCode(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->installerCode : "en";
}

// Falls back to the shipped table, not the active one, so a test table with no rows still yields a
// file name.
std::string LanguageFileName(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->file : Shipped().rows[0].file;
}

std::string LanguageCaptionFont(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->captionFont : "Microsoft YaHei";
}

// With the shipped table, value 2 gives 1095 on the main sites and 1900 on the alternative site.
// The fallback height ignores altSite.
int LanguageLicenceHeight(int value, bool altSite) {
    const LanguageRow* row = RowOf(value);
    if (!row) return 1765;
    return altSite ? row->licence.altSite : row->licence.main;
}

bool LanguageOneLineLicence(int value) {
    const LanguageRow* row = RowOf(value);
    return row && row->oneLineLicence;
}

std::string LanguageLicenceControl(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->licenceControl : std::string();
}

std::string LanguageProductPageControl(int value) {
    const LanguageRow* row = RowOf(value);
    return row ? row->productPageControl : std::string();
}

// Identifiers with an empty posix name, such as 1034, are left out here, though
// LanguageValueOfLcid still finds them.
std::vector<platform::LocaleRow> LanguageLocales() {
    std::vector<platform::LocaleRow> out;
    for (const LanguageRow& row : LanguageTable())
        for (const platform::LocaleRow& locale : row.locales)
            if (!locale.posix.empty()) out.push_back(locale);
    return out;
}

// Several identifiers may lead to one row: in the shipped table 1028 and 3076 both give 10.
int LanguageValueOfLcid(int lcid) {
    const auto& lcids = Active().lcids;
    auto it = lcids.find(lcid);
    return it == lcids.end() ? 0 : it->second;
}

std::string UiLanguageNameOf(int lcid) {
    if (lcid == 0) return "Neutral_Neutral";
    if (lcid == 1024) return "Default_Default";
    for (int i = 0; i < kLanguageNameCount; ++i)
        if (kLanguageNames[i].lcid == lcid) return kLanguageNames[i].name;
    // An identifier absent from the names is written twice, as its low 16 bits in four hex digits:
    // 1142 would become 0x0476_0x0476.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%.4x", static_cast<unsigned>(lcid) & 0xffffu);
    return std::string(hex) + "_" + hex;
}

std::string GetUiLanguageName() { return UiLanguageNameOf(platform::Os().locale->UserUiLanguageId()); }

int SetProductLanguage(const CConfigure& config, int language) {
    using platform::Hive;
    auto& reg = *platform::Os().registry;
    const CConfigure::Snapshot fields = config.Current();
    const int id = fields->downloaderId;
    std::string key, name, value;
    Hive hive = Hive::CurrentUser;
    if (id == 104) {
        key = "Software\\Lumetrix\\Clip Morpher";
        name = "kCurrentLanguage";
        value = language == LANG_CHINESE ? "Chinese" : "English";
    } else if (id == 113 || id == 114 || id == 115) {
        key = "Software\\Corvalight\\Waypointer";
        name = "Lang";
        if (language >= 0 && language <= 7) value = kWaypointerLang[language];
        else value = language == LANG_CHINESETRAD ? "zh_TW" : "en_US";
    } else {
        hive = Hive::LocalMachine;
        std::string product = "{";
        product.append(fields->softwareName).append("}_is1");
        if (reg.KeyExists(hive, "SoftWare\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"))
            key = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
        else if (reg.KeyExists(hive, "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall"))
            key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
        else return 0;
        name = "Inno Setup: Language";
        value = LanguageInstallerCode(language);
    }
    if (!reg.CreateKey(hive, key)) return 0;
    return reg.SetString(hive, key, name, value) ? 1 : 0;
}

}  // namespace FuntionImpl
