#pragma once
#include <map>
#include <memory>
#include <string>

#include "toolkit/Control.h"
#include "toolkit/Geometry.h"

namespace toolkit {

// A <Font> entry of a layout; sizes in pixels.
struct FontSpec {
    int id = 0;
    std::string face;
    int size = 12;
    bool bold = false, italic = false, underline = false;
    bool shared = false, isDefault = false;
};

// The <Window> element's attributes.
struct WindowSpec {
    std::map<std::string, std::string> attributes;  // as written
    Size size;                                      // "size"
    Rect caption;                                   // "caption": the drag area
    Rect sizeBox;                                   // "sizebox": resize borders
    Size roundCorner;
    Size minSize, maxSize;
    Color linkColor = 0, linkHoverColor = 0;  // links without a colour of their own
    bool bkTrans = false;  // the window has no background of its own: unpainted pixels stay transparent
};

// A loaded layout file: the window settings, fonts, defaults and the control tree.
struct LayoutDocument {
    bool hasWindow = false;  // the file's root was <Window>
    WindowSpec window;
    std::map<int, FontSpec> fonts;
    // <Default name="..." value="..."/>: attribute lists by element name.
    std::map<std::string, std::string> defaults;
    std::unique_ptr<Control> root;  // may be null (a file of fonts only)

    // The font with that id, else the font marked default, else null.
    const FontSpec* FindFont(int id) const;
};

}  // namespace toolkit
