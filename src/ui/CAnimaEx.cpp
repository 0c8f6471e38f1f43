/*
 * Moves between banner slides by keeping one built slide in the box and a second one only during a
 * move. LoadSlides reads the layout's children into slides_ and replaces them with slide 0; GoTo
 * adds the wanted slide beside the current one and starts a timer, and OnTimer shifts both until
 * the old one can be removed. animating_ refuses a new move until then, and target_ becomes
 * current_ only at the end.
 */
#include "ui/CAnimaEx.h"

#include <cstdio>
#include <filesystem>

#include "toolkit/Button.h"
#include "toolkit/Container.h"
#include "toolkit/ImageCache.h"
#include "toolkit/Label.h"
#include "toolkit/Window.h"

namespace ui {

CAnimaEx::CAnimaEx(CarouselHost* host, toolkit::Container* slides, toolkit::Container* dots)
    : host_(host), slideBox_(slides), dotBox_(dots) {}

CAnimaEx::~CAnimaEx() {
    // The timers have this object as their target, so none may outlive it.
    if (toolkit::Window* window = WindowOf()) window->StopTargetTimers(this);
}

toolkit::Window* CAnimaEx::WindowOf() const { return slideBox_ ? slideBox_->GetWindow() : nullptr; }

std::string CAnimaEx::BannerFile(int index) const {
    // Slides count from 0, the host's banners from 1. An empty answer leaves the slide its image.
    const BannerRecord record = host_->GetBanner(index + 1);
    std::error_code ec;
    if (!record.localPath.empty() && std::filesystem::exists(record.localPath, ec)) return record.localPath;
    return {};
}

void CAnimaEx::LoadSlides() {
    if (host_ == nullptr || slideBox_ == nullptr) return;
    slides_.clear();
    count_ = host_->SlideCount();
    for (int i = 0; i < count_; ++i) {
        toolkit::Control* child = slideBox_->ChildAt(i);
        if (child == nullptr) continue;
        Slide slide;
        slide.image = child->Style().bkImage;
        const toolkit::Container* box = child->AsContainer();
        const toolkit::Control* label = box ? box->ChildAt(0) : nullptr;
        if (label != nullptr) slide.caption = label->Text();
        if (std::string banner = BannerFile(i); !banner.empty()) slide.image = banner;
        slides_.push_back(slide);
    }
    // The children were the source of slides_, so a second load would find only the slide on show.
    slideBox_->RemoveAll();
    // initialised_ stays false here, so the next GoTo tries again.
    if (slides_.empty()) return;
    current_ = 0;
    slideBox_->Add(MakeSlide(0));
    initialised_ = true;
}

std::unique_ptr<toolkit::Control> CAnimaEx::MakeSlide(int index) const {
    const Slide& slide = slides_.at(index);
    auto box = std::make_unique<toolkit::VerticalLayout>();
    box->SetFixedWidth(width_);
    box->SetFixedHeight(height_);
    box->SetBkImage(slide.image);
    auto label = std::make_unique<toolkit::Label>();
    label->SetAttribute("name", "animatext");
    label->SetText(slide.caption);
    label->SetAttribute("width", std::to_string(width_));
    label->SetAttribute("height", "92");
    label->SetAttribute("textpadding", "25,0,25,0");
    label->SetAttribute("textcolor", "#FF333333");
    label->SetAttribute("align", "center");
    label->SetAttribute("valign", "center");
    label->SetAttribute("wordbreak", "true");
    if (toolkit::Window* window = WindowOf()) {
        toolkit::FontSpec font;
        font.face = host_->CaptionFont();
        font.size = 14;
        label->SetAttribute("font", std::to_string(window->AddFont(font)));
    }
    box->Add(std::move(label));
    box->Add(std::make_unique<toolkit::Control>());
    return box;
}

void CAnimaEx::GoTo(int index) {
    if (!initialised_) LoadSlides();
    const int count = static_cast<int>(slides_.size());
    if (animating_ || count < 2 || index == current_) return;
    toolkit::Window* window = WindowOf();
    if (window == nullptr) return;
    animating_ = true;
    if (dotBox_ != nullptr) dotBox_->SetEnabled(false);
    firstStep_ = true;
    // Taken before the index is wrapped: with 5 slides, Next on slide 4 asks for 5, so the move
    // still runs forward (-1, to the left) and then lands on 0.
    direction_ = current_ < index ? -1 : 1;
    // Adding count brings negative values into range: -1 of 5 becomes 4.
    index = ((index % count) + count) % count;
    if (direction_ == -1) slideBox_->Add(MakeSlide(index));
    else slideBox_->AddAt(MakeSlide(index), 0);
    const int boxWidth = slideBox_->Rectangle().right - slideBox_->Rectangle().left;
    remaining_ = boxWidth > 0 ? boxWidth : (slideBox_->Style().width > 0 ? slideBox_->Style().width : width_);
    // 650 / 15 gives 43; fifteen steps cover 645 and a sixteenth the last 5.
    step_ = remaining_ / kStepCount;
    target_ = index;
    window->StartTargetTimer(this, kStepTimer, kStepPeriodMs);
}

void CAnimaEx::OnTimer(int id) {
    if (id != kStepTimer || !animating_) return;
    if (step_ < remaining_) {
        remaining_ -= step_;
    } else {
        step_ = remaining_;
        remaining_ = 0;
    }
    for (int i = 0; i < slideBox_->ChildCount(); ++i) {
        toolkit::Control* child = slideBox_->ChildAt(i);
        toolkit::Rect r = child->Rectangle();
        // The new slide was put in front, so both are set back by one slide width before the first
        // step to the right.
        if (firstStep_ && direction_ == 1) {
            r.left -= width_;
            r.right -= width_;
        }
        r.left += step_ * direction_;
        r.right += step_ * direction_;
        child->SetRectangle(r);
    }
    firstStep_ = false;
    toolkit::Window* window = WindowOf();
    if (window != nullptr) window->Invalidate();
    if (remaining_ != 0) return;
    if (window != nullptr) window->StopTargetTimer(this, kStepTimer);
    // The old slide is second after a move to the right, else first; direction_ is still needed
    // here.
    slideBox_->RemoveAt(direction_ == 1 ? 1 : 0);
    animating_ = false;
    if (dotBox_ != nullptr) dotBox_->SetEnabled(true);
    direction_ = 0;
    current_ = target_;
    if (dotBox_ == nullptr) return;
    for (int j = 0; j < dotBox_->ChildCount(); ++j)
        if (auto* dot = dynamic_cast<toolkit::Option*>(dotBox_->ChildAt(j))) dot->SetSelected(j == current_);
}

void CAnimaEx::RefreshImages() {
    for (size_t i = 0; i < slides_.size(); ++i) {
        // Only the records change; the slide on show keeps its picture until it is built again.
        if (std::string banner = BannerFile(static_cast<int>(i)); !banner.empty()) slides_[i].image = banner;
        slides_[i].caption.clear();
    }
}

int CAnimaEx::CountSlideImages(toolkit::ImageCache& images) {
    int count = 0;
    while (true) {
        char path[64];
        // A gap ends the count: images 1, 2 and 4 give 2.
        std::snprintf(path, sizeof path, "skin\\anima\\%d.png", count + 1);
        if (!images.Get(path)) return count;
        ++count;
    }
}

}  // namespace ui
