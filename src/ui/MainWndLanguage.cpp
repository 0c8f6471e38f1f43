// Choosing the user-interface language and pushing its texts into the window.
#include "config/CConfigure.h"
#include "config/Languages.h"
#include "platform/Locale.h"
#include "platform/Os.h"
#include "toolkit/Window.h"
#include "toolkit/WindowSystem.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/LanguageFile.h"
#include "ui/TextFormat.h"

namespace ui {

namespace {

// Licence text controls by language; only the first eleven exist in the skin.
const char* const kLicenceControls[FuntionImpl::kLanguageCount] = {
    "license_english",    "license_japanese", "license_chinese",    "license_spanish",  "license_german",
    "license_french",     "license_russian",  "license_portuguese", "license_arabic",   "license_italiano",
    "license_chinesetrad", "license_korean",  "license_nederlands", "license_indonesian", "license_turkish",
    "license_hindi",      "license_thai",     "license_malay",      "license_swedish",  "license_czech",
};

int LicenceHeight(int language, bool altSite) {
    switch (language) {
        case 0: case 13: case 14: case 15: return 1370;
        case 1: return 1320;
        case 2: return altSite ? 1900 : 1095;
        case 3: return 1440;
        case 4: case 12: return 1485;
        case 5: case 17: case 18: case 19: return 1410;
        case 6: return 1445;
        case 7: return 1295;
        case 8: return 1195;
        case 9: return 1345;
        case 10: return 1095;
        case 11: case 16: return 1175;
        default: return 1765;
    }
}

bool OneLineLicence(int language) {
    switch (language) {
        case 0: case 1: case 2: case 8: case 10: case 11: case 18: return true;
        default: return false;
    }
}

// True when code is one of the language code map's codes.
bool KnownCode(const std::string& code) {
    return FuntionImpl::LanguageCodeOf(FuntionImpl::LanguageValueOf(code)) == code;
}

}  // namespace

std::string InstallUIMainWnd::LanguageFontName(int language) {
    if (language == 1) return "Meiryo UI";
    if (language == 11) return "batang";
    if (language >= 3 && language <= 9) return "Times New Roman";
    return "Microsoft YaHei";
}

std::string InstallUIMainWnd::CaptionFont() const { return LanguageFontName(language_.load()); }

void InstallUIMainWnd::SelectInitialLanguage() {
    int wanted = FuntionImpl::LanguageValueOfLcid(platform::Os().locale->UserUiLanguageId());
    const int count = window_->GetChildCount("language_combox");
    for (int i = count - 1; i >= 0; --i) {
        const std::string code = window_->GetChildUserData("language_combox", i);
        const bool match = KnownCode(code) && FuntionImpl::LanguageValueOf(code) == wanted;
        if (match) {
            window_->SelectItem("language_combox", i);
            break;
        }
        if (i == 0) {
            window_->SelectItem("language_combox", 0);
            wanted = KnownCode(code) ? FuntionImpl::LanguageValueOf(code) : 0;
        }
    }
    ApplyLanguage(wanted);
    window_->ResizeWindow(BaseHeight() - 200);
}

void InstallUIMainWnd::ApplyLanguage(int language) {
    language_.store(language);
    window_->SetFixedHeight("license_text_layout", LicenceHeight(language, config_.IsAltSite()) + 170);
    if (language >= 0 && language < FuntionImpl::kLanguageCount && window_->HasControl(kLicenceControls[language]))
        window_->SetText("license_text", window_->GetText(kLicenceControls[language]));

    if (auto entries = ReadLanguageGroup(ui_.system.Package(), language, "install_page")) {
        for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
            const std::string& key = it->key;
            if (key == "install_label") progressTemplate_ = it->text;
            if (key == "space_need") spaceNeedTemplate_ = it->text;
            if (key == "space_free") spaceFreeTemplate_ = it->text;
            if (!window_->HasControl(key)) continue;
            if (key == "extra_text" && !config_.IsExtraTextDownloader()) continue;
            window_->SetText(key, it->text);
        }
        window_->SetText("space_free", FormatTemplate(spaceFreeTemplate_, freeSpaceGb_));
    }
    const int vertical = OneLineLicence(language) ? 16 : 8;
    window_->SetInset("layout_bottom_set", {0, vertical, 0, vertical});
}

}  // namespace ui
