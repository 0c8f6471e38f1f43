/*
 * Reads a skin folder and either names the first thing that stops it from being shown or lists
 * what its maker should look at. FirstSkinFault stops at the first fault, going from the
 * configuration through the languages and images to the main layout. SkinWarnings collects lines
 * from every check it runs: leftovers of the sample, weak text contrast and wrongly sized
 * double-density images. Both walk the XML files with tinyxml2 and keep no state between calls.
 * Layouts sorts its result, so faults and warnings about layouts come in the same order on each
 * run.
 */
#include "kit/brand/SkinCheck.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "config/Languages.h"
#include "toolkit/AttributeParser.h"
#include "toolkit/Contrast.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/ImageCache.h"
#include "toolkit/ImageDescriptor.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/LayoutTexts.h"
#include "toolkit/SkinPackage.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

constexpr const char* kMainLayout = "InstallMainWnd.xml";
constexpr const char* kSampleDomain = "corvalight.com";
constexpr const char* kSampleCompany = "corvalight";

// Every text a language file gives, by the names of the controls down to it.
void CollectTexts(const tinyxml2::XMLElement* e, const std::string& path, std::set<std::string>& out) {
    for (; e != nullptr; e = e->NextSiblingElement()) {
        const char* name = e->Attribute("name");
        // An element without a name adds nothing to the path, so its children are keyed as if they
        // stood one level higher. A button "ok" in a window "main" becomes "/main/ok".
        const std::string here = name != nullptr ? path + "/" + name : path;
        if (name != nullptr && e->Attribute("text") != nullptr) out.insert(here);
        CollectTexts(e->FirstChildElement(), here, out);
    }
}

// Gives nothing both for a missing file and for a malformed one, which LanguageFault reports with
// one message. A well-formed file without texts gives an empty set instead.
std::optional<std::set<std::string>> LanguageTexts(const std::string& file) {
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    std::set<std::string> texts;
    const tinyxml2::XMLElement* root = doc.RootElement();
    // The first level is the language's own name, which differs per file.
    for (const auto* language = root ? root->FirstChildElement() : nullptr; language;
         language = language->NextSiblingElement())
        CollectTexts(language->FirstChildElement(), "", texts);
    return texts;
}

std::optional<std::string> LanguageFault(const std::string& folder) {
    const std::string englishFile = folder + "/language/" + FuntionImpl::LanguageFileName(0);
    const auto english = LanguageTexts(englishFile);
    if (!english) return englishFile + ": missing or not well-formed";
    // Language 0 is the English file itself and passes against its own keys. Texts that only
    // another language has are not reported.
    for (int language = 0; language < FuntionImpl::kLanguageCount; ++language) {
        const std::string file = folder + "/language/" + FuntionImpl::LanguageFileName(language);
        const auto texts = LanguageTexts(file);
        if (!texts) return file + ": missing or not well-formed";
        // Each key starts with "/" because the path starts empty; substr(1) drops it from the
        // message. The set is sorted, so the first missing key in that order is named.
        for (const auto& key : *english)
            if (texts->count(key) == 0) return file + ": no text for " + key.substr(1);
    }
    return std::nullopt;
}

bool EndsWithImage(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.size() >= 5 && name.compare(name.size() - 5, 5, "image") == 0;
}

// The carousel shows the slides "skin/anima/1.png", 2, ... up to the first
// one missing and drops the rest of the layout's slides: a skin may have fewer.
bool IsCarouselSlide(const std::string& file) {
    const std::string path = toolkit::NormalizeSkinPath(file);
    const std::string prefix = "skin/anima/";
    // The length test leaves at least one character for the number. For "skin/anima/12.png", 17
    // characters long, the prefix takes 11 and ".png" 4, so the number is "12".
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() <= prefix.size() + 4) return false;
    const std::string number = path.substr(prefix.size(), path.size() - prefix.size() - 4);
    return path.compare(path.size() - 4, 4, ".png") == 0 &&
           std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Walks depth first: an element's own attributes, then its children, then the next sibling. An
// attribute counts as an image by the end of its name in any letter case; empty values and
// descriptors without a file are passed over.
std::optional<std::string> ImageFault(const tinyxml2::XMLElement* e, const std::string& layout,
                                      const toolkit::SkinPackage& package) {
    for (; e != nullptr; e = e->NextSiblingElement()) {
        for (const auto* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
            if (!EndsWithImage(a->Name()) || *a->Value() == '\0') continue;
            const std::string file = toolkit::ParseImageDescriptor(a->Value()).file;
            if (file.empty() || IsCarouselSlide(file)) continue;
            if (!package.Read(file)) return layout + ": names the image " + file + ", which the skin lacks";
        }
        if (auto fault = ImageFault(e->FirstChildElement(), layout, package)) return fault;
    }
    return std::nullopt;
}

std::vector<fs::path> Layouts(const std::string& folder);

std::optional<std::string> LayoutImagesFault(const std::string& folder, const toolkit::SkinPackage& package) {
    for (const auto& layout : Layouts(folder)) {
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile(layout.c_str()) != tinyxml2::XML_SUCCESS) return layout.string() + ": not well-formed";
        if (auto fault = ImageFault(doc.RootElement(), layout.string(), package)) return fault;
    }
    return std::nullopt;
}

std::optional<std::string> ConfigureFault(const std::string& folder, const toolkit::SkinPackage& package) {
    const std::string file = folder + "/configure/configure.xml";
    const auto text = package.Read("configure/configure.xml");
    if (!text) return file + ": missing or unreadable";
    const auto labels = ConfigureXmlLabels(*text);
    if (labels.empty()) return file + ": not a layout";
    for (const char* key : {"Software_name", "Process_name", "Downloader_id", "Company_folder"}) {
        auto it = labels.find(key);
        if (it == labels.end() || it->second.empty()) return file + ": no " + key;
    }
    // The loop above has proved these keys present, so at() cannot throw. A slash, "." or ".."
    // would make the name a path instead of a single file name; Downloader_id only has to be
    // non-empty.
    for (const char* key : {"Software_name", "Process_name", "Company_folder"}) {
        const std::string& name = labels.at(key);
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            return file + ": " + key + " is no plain file name";
    }
    return std::nullopt;
}

std::string LowerText(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Each sample address left in one text file, and whether the sample's name is.
void SampleTextWarnings(const fs::path& file, const std::string& shown, std::vector<std::string>& out) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Lowering works byte by byte and keeps the length, so a position found in lower is also valid
    // in text, and the warning can show the address in its own letter case.
    const std::string lower = LowerText(text);
    bool link = false;
    // Each hit is widened to both sides up to a blank, quote or bracket, which gives the whole
    // address with scheme and path. The search goes on behind that address, so one that holds the
    // domain twice is listed once.
    for (size_t at = lower.find(kSampleDomain); at != std::string::npos; at = lower.find(kSampleDomain, at + 1)) {
        size_t begin = at;
        while (begin > 0 && std::string(" \"'<>=\t\n").find(text[begin - 1]) == std::string::npos) --begin;
        size_t end = at;
        while (end < text.size() && std::string(" \"'<>\t\r\n{}").find(text[end]) == std::string::npos) ++end;
        out.push_back(shown + ": still links to the sample's " + text.substr(begin, end - begin));
        link = true;
        at = end;
    }
    // The domain contains the company's name, so a file with an address would match here too. The
    // name is reported only when no address was.
    if (!link && lower.find(kSampleCompany) != std::string::npos)
        out.push_back(shown + ": still names the sample's company, Corvalight");
}

// Takes only files directly in the folder, not in its subfolders. The iterator throws when the
// folder cannot be opened, so FirstSkinFault and SkinWarnings test for a directory first.
// Directory order is unspecified, hence the sort.
std::vector<fs::path> Layouts(const std::string& folder) {
    std::vector<fs::path> layouts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".xml") layouts.push_back(entry.path());
    std::sort(layouts.begin(), layouts.end());
    return layouts;
}

std::string Hex(toolkit::Color c) {
    // Holds "#", six digits and the closing zero. The mask drops the alpha byte, which would
    // otherwise need two more digits: 0xFF1A2B3C prints as "#1A2B3C".
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", c & 0xFFFFFF);
    return text;
}

// Text colours against the nearest opaque "bkcolor" of the element or
// its parents in the same file.
void ContrastWarnings(const tinyxml2::XMLElement* e, std::optional<toolkit::Color> behind, const std::string& layout,
                      std::vector<std::string>& out) {
    for (; e != nullptr; e = e->NextSiblingElement()) {
        // Starts again from the parent's background for each sibling, so one element's colour
        // reaches its children but not its neighbours. A bkcolor whose top byte is not 0xFF leaves
        // the inherited one in force.
        std::optional<toolkit::Color> here = behind;
        if (const char* bk = e->Attribute("bkcolor")) {
            const toolkit::Color c = toolkit::ParseColor(bk);
            if ((c >> 24) == 0xFF) here = c;
        }
        const char* text = e->Attribute("textcolor");
        // Without an opaque background known from this file there is nothing to measure against,
        // and the text is skipped. The ratio and the printed colour use the text colour as laid
        // over the background, not as written.
        if (text != nullptr && here) {
            const toolkit::Color color = toolkit::Over(toolkit::ParseColor(text), *here);
            const double ratio = toolkit::ContrastRatio(color, *here);
            if (ratio < toolkit::kTextContrast) {
                const char* name = e->Attribute("name");
                char measured[16];
                std::snprintf(measured, sizeof measured, "%.2f:1", ratio);
                out.push_back(layout + ": " + (name != nullptr ? name : e->Name()) + ": text " + Hex(color) + " on " +
                              Hex(*here) + " is " + measured + ", below 4.5:1");
            }
        }
        ContrastWarnings(e->FirstChildElement(), here, layout, out);
    }
}

void HighDensityWarnings(const std::string& folder, std::vector<std::string>& out) {
    std::error_code ec;
    // With the error code the walk ends at the first folder that cannot be read instead of
    // throwing from the increment.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string path = it->path().string();
        const std::string suffix = "@2x.png";
        if (!it->is_regular_file() || path.size() <= suffix.size() ||
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string plain = path.substr(0, path.size() - suffix.size()) + ".png";
        const auto sharp = toolkit::ImageCache::LoadFile(path), base = toolkit::ImageCache::LoadFile(plain);
        if (!base) out.push_back(path + ": has no " + fs::path(plain).filename().string() + " beside it");
        else if (!sharp) out.push_back(path + ": not a readable PNG");
        else if (sharp->Width() != 2 * base->Width() || sharp->Height() != 2 * base->Height())
            out.push_back(path + ": " + std::to_string(sharp->Width()) + "x" + std::to_string(sharp->Height()) +
                          " is not twice " + std::to_string(base->Width()) + "x" + std::to_string(base->Height()));
    }
}

// The sample's own skin, whose colours and texts are as they must be.
bool IsTheSample(const std::string& folder) {
    // A folder without a readable configuration yields no labels and so is not taken for the
    // sample.
    const auto text = toolkit::DirectorySkinPackage(folder).Read("configure/configure.xml");
    const auto labels = text ? ConfigureXmlLabels(*text) : std::map<std::string, std::string>();
    auto company = labels.find("Company_folder");
    return company != labels.end() && LowerText(company->second) == kSampleCompany;
}

// What the skin still carries of the sample.
std::vector<std::string> SampleWarnings(const std::string& folder, const std::string& sampleFolder) {
    std::vector<std::string> warnings;
    std::vector<fs::path> files;
    std::error_code ec;
    // Goes through subfolders as well, unlike Layouts, so that the language and configuration
    // files are searched too.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) SampleTextWarnings(file, file.string(), warnings);
    // Drawn text no search finds: the sample's logo, byte for byte.
    for (const char* image : {"skin/logo_left_top.png", "skin/logo_left_top@2x.png"}) {
        const std::string mine = folder + "/" + image, sample = sampleFolder + "/" + image;
        std::ifstream a(mine, std::ios::binary), b(sample, std::ios::binary);
        // An image absent from either folder cannot be compared and gives no warning. Any change
        // of its bytes, even a mere re-encoding, makes it count as the maker's own.
        if (!a || !b) continue;
        const std::string x((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string y((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        if (x == y) warnings.push_back(mine + ": is the sample's image, with the sample's name drawn in it");
    }
    return warnings;
}

}  // namespace

std::vector<std::string> SkinWarnings(const std::string& folder, const std::string& sampleFolder) {
    std::error_code ec;
    // A missing folder gives no warnings, since FirstSkinFault reports it as a fault. The sample
    // itself skips every check, contrast and image sizes included.
    if (!fs::is_directory(folder, ec) || IsTheSample(folder)) return {};
    std::vector<std::string> out = SampleWarnings(folder, sampleFolder);
    for (const auto& layout : Layouts(folder)) {
        tinyxml2::XMLDocument doc;
        // A malformed layout is passed over here; FirstSkinFault names it.
        if (doc.LoadFile(layout.c_str()) == tinyxml2::XML_SUCCESS)
            ContrastWarnings(doc.RootElement(), std::nullopt, layout.filename().string(), out);
    }
    HighDensityWarnings(folder, out);
    return out;
}

std::map<std::string, std::string> ConfigureXmlLabels(std::string_view xml) {
    return toolkit::LayoutTexts(xml, "configure/configure.xml");
}

std::optional<std::string> FirstSkinFault(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return folder + ": no folder";
    toolkit::DirectorySkinPackage package(folder);
    // The order decides which fault a maker sees first. By the time the main layout is loaded,
    // each top-level layout has parsed as XML and its images were found, so a failure there lies
    // in what the toolkit's own loader accepts.
    if (auto fault = ConfigureFault(folder, package)) return fault;
    if (auto fault = LanguageFault(folder)) return fault;
    if (auto fault = LayoutImagesFault(folder, package)) return fault;
    auto main = toolkit::LayoutLoader(package).Load(kMainLayout);
    if (!main || !main->root) return folder + "/" + kMainLayout + ": does not load";
    return std::nullopt;
}

}  // namespace kit
