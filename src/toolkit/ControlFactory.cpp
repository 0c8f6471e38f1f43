/*
 * Turns a layout element name into a control object. Create tries the fixed table of built-in
 * names, then the creators added at run time, and falls back to a plain Control, so its callers
 * get an object either way. One mutex guards the map of creators; the built-in table keeps no
 * state and needs no lock.
 */
#include "toolkit/ControlFactory.h"

#include "log/Log.h"
#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/Edit.h"
#include "toolkit/Label.h"
#include "toolkit/Progress.h"

namespace toolkit {

// The match is exact and case-sensitive: "Button" gives a Button, "button" gives null.
std::unique_ptr<Control> CreateBuiltInControl(std::string_view tag) {
    if (tag == "Control") return std::make_unique<Control>();
    if (tag == "Container") return std::make_unique<Container>();
    if (tag == "VerticalLayout") return std::make_unique<VerticalLayout>();
    if (tag == "HorizontalLayout") return std::make_unique<HorizontalLayout>();
    if (tag == "TabLayout") return std::make_unique<TabLayout>();
    if (tag == "Label") return std::make_unique<Label>();
    if (tag == "Text") return std::make_unique<Text>();
    if (tag == "Button") return std::make_unique<Button>();
    if (tag == "Option") return std::make_unique<Option>();
    if (tag == "CheckBox") return std::make_unique<CheckBox>();
    if (tag == "Combo") return std::make_unique<Combo>();
    if (tag == "ListLabelElement") return std::make_unique<ListLabelElement>();
    if (tag == "Edit") return std::make_unique<Edit>();
    if (tag == "RichEdit") return std::make_unique<RichEdit>();
    if (tag == "Progress") return std::make_unique<Progress>();
    return nullptr;
}

ControlFactory& ControlFactory::Global() {
    static ControlFactory factory;
    return factory;
}

void ControlFactory::Register(const std::string& className, ControlCreator creator) {
    std::lock_guard<std::mutex> lock(mutex_);
    registered_[className] = std::move(creator);
}

bool ControlFactory::IsRegistered(const std::string& className) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registered_.count(className) != 0;
}

// Returns a copy, so Create runs the creator after the lock is released. A creator may therefore
// call back into the factory; under the lock that would deadlock on the non-recursive mutex.
ControlCreator ControlFactory::FindRegistered(std::string_view tag) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = registered_.find(tag);
    if (it == registered_.end()) {
        // The name as given wins; only then is "ProgressEx" tried as "CProgressExUI".
        std::string prefixed = "C";
        it = registered_.find(prefixed.append(tag).append("UI"));
    }
    return it == registered_.end() ? ControlCreator() : it->second;
}

bool ControlFactory::Knows(std::string_view tag) const {
    // The built-in test constructs a control and discards it; a registered creator is looked up
    // but not run.
    return CreateBuiltInControl(tag) != nullptr || FindRegistered(tag) != nullptr;
}

std::unique_ptr<Control> ControlFactory::Create(std::string_view tag) const {
    std::unique_ptr<Control> control = CreateBuiltInControl(tag);
    if (!control) {
        if (ControlCreator creator = FindRegistered(tag)) control = creator();
    }
    // Also reached when a registered creator returned null.
    if (!control) {
        LOG(INFO) << " Unknown control class: " << tag;
        control = std::make_unique<Control>();
    }
    control->SetTag(std::string(tag));
    return control;
}

}  // namespace toolkit
