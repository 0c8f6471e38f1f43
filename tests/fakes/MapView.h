/*
 * Keeps label texts in a map and answers the window interface from it. Reading, writing and
 * removing labels share that one map, so a text set through SetText is what GetText and HasControl
 * see next. The remaining operations hold no state: their setters drop the value and their getters
 * return constants.
 */
#pragma once
#include <map>
#include <string>

#include "toolkit/WindowView.h"

namespace fakes {

// A window that only has labels with texts: enough for code that reads the
// configuration labels. Every other operation does nothing.
class MapView final : public toolkit::WindowView {
public:
    MapView() = default;
    explicit MapView(std::map<std::string, std::string> texts) : texts_(std::move(texts)) {}

    bool HasControl(const std::string& name) const override { return texts_.count(name) != 0; }
    // A missing label and a label with an empty text both give an empty string; HasControl tells
    // them apart.
    std::string GetText(const std::string& name) const override {
        auto it = texts_.find(name);
        return it == texts_.end() ? std::string() : it->second;
    }
    // Adds the label when the name is new, so HasControl turns true for it until Remove is called.
    void SetText(const std::string& name, const std::string& text) override { texts_[name] = text; }
    void Remove(const std::string& name) { texts_.erase(name); }

    // From here on nothing reads back: after SetVisible(name, true) this still returns false.
    bool IsVisible(const std::string&) const override { return false; }
    void SetVisible(const std::string&, bool) override {}
    bool IsEnabled(const std::string&) const override { return false; }
    void SetEnabled(const std::string&, bool) override {}
    int GetSelectedPage(const std::string&) const override { return 0; }
    void SelectPage(const std::string&, int) override {}
    int GetProgressValue(const std::string&) const override { return 0; }
    void SetProgressValue(const std::string&, int) override {}
    bool IsSelected(const std::string&) const override { return false; }
    void SetSelected(const std::string&, bool) override {}
    std::string GetGroup(const std::string&) const override { return {}; }
    int GetChildCount(const std::string&) const override { return 0; }
    std::string GetChildName(const std::string&, int) const override { return {}; }
    std::string GetChildUserData(const std::string&, int) const override { return {}; }
    void RemoveChildAt(const std::string&, int) override {}
    std::string GetUserData(const std::string&) const override { return {}; }
    // -1 stands for no selection, since 0 would name the first item.
    int GetSelectedIndex(const std::string&) const override { return -1; }
    void SelectItem(const std::string&, int) override {}
    int GetFixedHeight(const std::string&) const override { return 0; }
    void SetFixedHeight(const std::string&, int) override {}
    Rect GetInset(const std::string&) const override { return {}; }
    void SetInset(const std::string&, const Rect&) override {}
    void ResizeWindow(int) override {}
    void CenterWindow() override {}
    void ShowWindow(bool) override {}
    void MinimizeWindow() override {}
    void CloseWindow(int) override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    void PostMessage(int, int64_t) override {}

private:
    std::map<std::string, std::string> texts_;
};

}  // namespace fakes
