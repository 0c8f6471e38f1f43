#pragma once
#include <memory>

#include "toolkit/Button.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/Progress.h"

namespace toolkit_test {

// The program registers its own control classes under these class names;
// these stand-ins let the toolkit's tests load the layouts the same way.
class ProgressEx : public toolkit::Progress {};
class OptionEx : public toolkit::Option {};
class ControlEx : public toolkit::Control {};

inline const toolkit::ControlFactory& ProgramFactory() {
    static const toolkit::ControlFactory* factory = [] {
        auto* f = new toolkit::ControlFactory();
        f->Register("CProgressExUI", [] { return std::make_unique<ProgressEx>(); });
        f->Register("COptionExUI", [] { return std::make_unique<OptionEx>(); });
        f->Register("CControlExUI", [] { return std::make_unique<ControlEx>(); });
        return f;
    }();
    return *factory;
}

}  // namespace toolkit_test
