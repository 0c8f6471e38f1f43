#pragma once
#include <memory>
#include <string>
#include <vector>

#include "config/CConfigure.h"
#include "toolkit/TimerTarget.h"

namespace toolkit {
class Container;
class ImageCache;
class Control;
class Window;
}  // namespace toolkit

namespace ui {

// What the carousel asks of the main window.
class CarouselHost {
public:
    virtual ~CarouselHost() = default;
    virtual int SlideCount() const = 0;
    // Face of the captions for the current language.
    virtual std::string CaptionFont() const = 0;
    virtual BannerRecord GetBanner(int key) const = 0;
};

// The banner carousel of the running page: one slide on screen, a move
// slides the next one in over 15 steps of 20 ms. Window thread only.
class CAnimaEx final : public toolkit::TimerTarget {
public:
    static constexpr int kStepTimer = 6375;
    static constexpr int kStepPeriodMs = 20;
    static constexpr int kStepCount = 15;
    static constexpr int kSlideWidth = 650;
    static constexpr int kSlideHeight = 300;
    // The skin's slide images "skin\\anima\\1.png", "2.png"... up to the first missing.
    static int CountSlideImages(toolkit::ImageCache& images);

    // The containers belong to the window's tree and must outlive the carousel.
    CAnimaEx(CarouselHost* host, toolkit::Container* slides, toolkit::Container* dots);
    ~CAnimaEx() override;

    void LoadSlides();
    void GoTo(int index);
    void Next() { GoTo(current_ + 1); }
    // Downloaded banners replace the skin's images; captions go.
    void RefreshImages();
    bool IsAnimating() const { return animating_; }
    int Current() const { return current_; }
    int Direction() const { return direction_; }

    struct Slide {
        std::string image, caption;
    };
    const std::vector<Slide>& Slides() const { return slides_; }

    void OnTimer(int id) override;

private:
    std::unique_ptr<toolkit::Control> MakeSlide(int index) const;
    toolkit::Window* WindowOf() const;
    std::string BannerFile(int index) const;

    CarouselHost* host_;
    toolkit::Container* slideBox_;
    toolkit::Container* dotBox_;
    std::vector<Slide> slides_;
    int count_ = 0, width_ = kSlideWidth, height_ = kSlideHeight;
    int current_ = 0, target_ = 0;
    bool initialised_ = false, animating_ = false, firstStep_ = false;
    int direction_ = 0, remaining_ = 0, step_ = 0;
};

}  // namespace ui
