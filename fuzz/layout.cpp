// Layout XML of the skin, with the attribute and image-descriptor parsers and
// the skin path rule. The input is a layout, then after a "\n--\n" line an
// included file "inc.xml", then an image attribute.
#include <string>

#include "FuzzSupport.h"
#include "toolkit/AttributeParser.h"
#include "toolkit/ImageDescriptor.h"
#include "toolkit/LayoutLoader.h"

namespace {

void CheckSkinPath(std::string_view path) {
    const std::string normal = toolkit::NormalizeSkinPath(path);
    // A normalised path never leaves the package.
    FUZZ_CHECK(normal.empty() || normal[0] != '/');
    FUZZ_CHECK(normal != ".." && normal.rfind("../", 0) != 0);
    FUZZ_CHECK(normal.find("/../") == std::string::npos);
    FUZZ_CHECK(normal.size() < 3 || normal.compare(normal.size() - 3, 3, "/..") != 0);
    FUZZ_CHECK(normal.find('\\') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto pieces = fuzz::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), "\n--\n", 3);
    fuzz::MemoryPackage package;
    package.items["inc.xml"] = pieces[1];
    package.items["main.xml"] = pieces[0];
    toolkit::LayoutLoader loader(package);
    (void)loader.Load("main.xml");
    (void)loader.LoadText(pieces[1]);

    const auto image = toolkit::ParseImageDescriptor(pieces[2]);
    CheckSkinPath(image.file);
    CheckSkinPath(pieces[2]);
    FUZZ_CHECK(image.fade >= 0 && image.fade <= 255);
    for (const auto& [name, value] : toolkit::ParseAttributeList(pieces[2])) {
        (void)toolkit::ParseRect(value);
        (void)toolkit::ParseColor(value);
        (void)toolkit::ParseSize(value);
        (void)toolkit::ParseBorderSize(value);
        (void)toolkit::ParseInt(value);
        (void)name;
    }
    return 0;
}
