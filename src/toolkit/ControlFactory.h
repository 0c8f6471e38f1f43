#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "toolkit/Control.h"

namespace toolkit {

using ControlCreator = std::function<std::unique_ptr<Control>()>;

// Makes controls for layout element names. Built-in names come first; a
// program adds its own classes by class name ("CProgressExUI"), which the
// element "ProgressEx" finds as "C" + name + "UI".
class ControlFactory {
public:
    ControlFactory() = default;
    // The process-wide factory that windows use unless given another.
    static ControlFactory& Global();

    // Replaces an earlier registration of the same name.
    void Register(const std::string& className, ControlCreator creator);
    bool IsRegistered(const std::string& className) const;

    // True when Create makes something other than the plain fallback.
    bool Knows(std::string_view tag) const;
    // Never null: an unknown name gives a plain Control and a log line.
    // The control's Tag() is set to the element name.
    std::unique_ptr<Control> Create(std::string_view tag) const;

private:
    ControlCreator FindRegistered(std::string_view tag) const;

    mutable std::mutex mutex_;
    std::map<std::string, ControlCreator, std::less<>> registered_;
};

// Built-in element names ("VerticalLayout", "Button", ...); null when unknown.
std::unique_ptr<Control> CreateBuiltInControl(std::string_view tag);

}  // namespace toolkit
