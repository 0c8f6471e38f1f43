// A language file of the skin: a bare control tree of labels.
#include <string>

#include "FuzzSupport.h"
#include "config/Languages.h"
#include "ui/LanguageFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MemoryPackage package;
    const int language = 1;
    package.items["language/" + FuntionImpl::LanguageFileName(language)] =
        std::string(reinterpret_cast<const char*>(data), size);
    for (const char* group : {"install_page", "message_page"}) {
        // The group is read through the package, which normalises the path asked for, so the key
        // stored above must already be in that form or the input is never parsed. The entries'
        // contents are not checked.
        const auto entries = ui::ReadLanguageGroup(package, language, group);
        if (entries) (void)ui::FindEntry(*entries, "title");
    }
    return 0;
}
