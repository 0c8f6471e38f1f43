// Choosing the user-interface language and pushing its texts into the window.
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

// True when code is one of the language code map's codes.
bool KnownCode(const std::string& code) {
    // Goes from code to value and back. An unknown code still maps to some value, but that value's
    // own code is a different one, so the comparison fails.
    return FuntionImpl::LanguageCodeOf(FuntionImpl::LanguageValueOf(code)) == code;
}

}  // namespace

void InstallUIMainWnd::SelectInitialLanguage() {
    int wanted = FuntionImpl::LanguageValueOfLcid(platform::Os().locale->UserUiLanguageId());
    const int count = window_->GetChildCount("language_combox");
    // Walks from the end so that item 0 comes last and can serve as the fallback. With an empty
    // list wanted keeps the system's language.
    for (int i = count - 1; i >= 0; --i) {
        const std::string code = window_->GetChildUserData("language_combox", i);
        // KnownCode keeps an unknown code from matching merely because its value happens to equal
        // the wanted one.
        const bool match = KnownCode(code) && FuntionImpl::LanguageValueOf(code) == wanted;
        if (match) {
            window_->SelectItem("language_combox", i);
            break;
        }
        // Reached only without a match: the first item is selected and the language follows it, or
        // is 0 when its code is unknown.
        if (i == 0) {
            window_->SelectItem("language_combox", 0);
            wanted = KnownCode(code) ? FuntionImpl::LanguageValueOf(code) : 0;
        }
    }
    ApplyLanguage(wanted);
    window_->ResizeWindow(BaseHeight() - 200);
}

void InstallUIMainWnd::ApplyLanguage(int language) {
    session_.SetLanguage(language);
    window_->SetFixedHeight("license_text_layout",
                            FuntionImpl::LanguageLicenceHeight(language, session_.Config().IsAltSite()) + 170);
    const std::string licence = FuntionImpl::LanguageLicenceControl(language);
    if (!licence.empty() && window_->HasControl(licence)) window_->SetText("license_text", window_->GetText(licence));

    if (auto entries = ReadLanguageGroup(ui_.system.Package(), language, "install_page")) {
        for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
            const std::string& key = it->key;
            if (key == "install_label") progressTemplate_ = it->text;
            if (key == "space_need") spaceNeedTemplate_ = it->text;
            if (key == "space_free") spaceFreeTemplate_ = it->text;
            if (!window_->HasControl(key)) continue;
            if (key == "extra_text" && !session_.Config().IsExtraTextDownloader()) continue;
            window_->SetText(key, it->text);
        }
        window_->SetText("space_free", FormatTemplate(spaceFreeTemplate_, freeSpaceGb_));
    }
    ApplyAccessibleNames(*window_, ui_.system.Package(), language);
    const int vertical = FuntionImpl::LanguageOneLineLicence(language) ? 16 : 8;
    window_->SetInset("layout_bottom_set", {0, vertical, 0, vertical});
}

}  // namespace ui
