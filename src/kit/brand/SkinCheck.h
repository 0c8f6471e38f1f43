#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The first fault of a skin folder as "<file>: <fault>", or nothing when the
// program can show it: configure/configure.xml names the product, every
// language file has every text the English one has, every image a layout
// names is there, and the main window's layout loads.
std::optional<std::string> FirstSkinFault(const std::string& folder);

// What a maker should look at, one line each as "<file>: <what>", the skin
// being branded all the same:
// - what it still carries of the sample: each corvalight.com address and
//   mention of the sample's company in its layouts, languages and
//   configuration, and images identical to the sample's (sampleFolder) that
//   have its name drawn in; none for the sample itself (its Company_folder
//   is the sample's);
// - a text colour below 4.5:1 against the plain background colour the
//   layout gives beneath it (naming the control and the ratio);
// - a double-density image "name@2x.png" that is not twice the size of its
//   "name.png" (the program then draws the plain one).
std::vector<std::string> SkinWarnings(const std::string& folder, const std::string& sampleFolder);

// The texts of the named controls of a configure.xml text, as the program's
// window finds them. Empty when the text is no layout.
std::map<std::string, std::string> ConfigureXmlLabels(std::string_view xml);

}  // namespace kit
