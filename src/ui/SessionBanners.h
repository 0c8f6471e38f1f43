#pragma once
#include <string>

#include "config/Languages.h"
#include "install/InstallSession.h"
#include "ui/CAnimaEx.h"

namespace ui {

// The carousel's slides: the banners the session's configuration lists, the
// caption face of the session's language.
class SessionBanners final : public CarouselHost {
public:
    explicit SessionBanners(const install::InstallSession& session) : session_(session) {}

    void SetSlideCount(int count) { slides_ = count; }
    int SlideCount() const override { return slides_; }
    std::string CaptionFont() const override { return FuntionImpl::LanguageCaptionFont(session_.Language()); }
    BannerRecord GetBanner(int key) const override { return session_.Config().GetBanner(key); }

private:
    const install::InstallSession& session_;
    int slides_ = 0;
};

}  // namespace ui
