// The twenty language files of the skin package: layout structure, the exact
// English texts, and translations that keep every key, placeholder and
// markup tag of the English file so that the same code can format and render
// them.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads each language file from OI_LANGUAGE_DIR, parses it with tinyxml2 into a flat list of
// entries in file order, and compares that list by index with the kEnglish table. LoadChecked
// records structural faults as test failures and returns what it has gathered so far, so every
// test asserts the number of entries before it indexes the table. The small text helpers reduce a
// string to its tags, conversions or counts, which can be compared across languages when the
// wording cannot. A new text therefore needs a row in the table and a label at the same place in
// every file.
const char* const kProductName = "Arbelo Picture Reader";

// In EnumLanguage order; the name of the inner layout is language_ + word.
const char* const kLanguageWords[] = {
    "english",    "japanese", "chinese",  "spanish",     "german",  "french",    "russian",
    "portuguese", "arabic",   "italiano", "chinesetrad", "korean",  "nederland", "indonesian",
    "turkish",    "hindi",    "thai",     "malay",       "swedish", "czech",
};

// Holds plain pointers, which is enough because the table is filled from string literals that live
// as long as the program.
struct ExpectedText {
    const char* group;
    const char* key;
    const char* text;
};

// Every key in file order with its English text.
const ExpectedText kEnglish[] = {
    {"install_page", "select_language_text", "Select Language : "},
    {"install_page", "install_btn", "Install"},
    {"install_page", "install_setting", "Install Setting"},
    {"install_page", "license_link",
     "{f 1}{c #000001}I've read and agreed{/c}{/f} {f 1}{a}{u}{c #8BD06B}Privacy Policy{/c}{/u}{/a}{/f}{f 1}{c "
     "#000001} and {/c}{/f}{f 1}{a}{u}{c #8BD06B}User License Agreement{/c}{/u}{/a}{/f}."},
    {"install_page", "browser_btn", "Browse"},
    {"install_page", "space_need", "Space required : 2.3M"},
    {"install_page", "space_free", "Space available : %.1fGB"},
    {"install_page", "install_label",
     "{f 4}{c #000001}Installing, please wait...  {/c}{/f}{f 0}{c #8BD06B}%0.f%%{/c}{/f}{f 4}{c #000001}  "
     "completed.{/c}{/f}"},
    {"install_page", "install_path_text", "Installation Path:"},
    {"install_page", "install_minbtn", "Hide"},
    {"install_page", "install_closebtn", "Close"},
    {"install_page", "finish_label", "Arbelo Picture Reader has been installed successfully on your computer!"},
    {"install_page", "start_app", "Use Now"},
    {"install_page", "agree_improvement",
     "{f 1}Agreed to participate in the customer experience improvement plan!{/f}"},
    {"install_page", "extra_text",
     "{f 12}To avoid further data corruption, please do not install the program on the drive where your data is "
     "lost.{/f}"},
    {"install_page", "text_fail_retry", "{f 18}Installation failed, please try again.{/f}"},
    {"install_page", "retry_btn", "Try again"},
    {"install_page", "text_fail_advice",
     "{f 19}{c #555555}The program installation failed, you can try to reinstall it again. Or directly download the "
     "{/c}{/f}{f 19}{a}{u}{c #8BD06B}installation package file{/c}{/u}{/a}{/f}{f 19}{c #555555} and install "
     "it.{/c}{/f}"},
    {"install_page", "label_install_ok", "Installation Complete"},
    {"install_page", "label_install_fail", "Installation failed"},
    {"install_page", "anima_text_1",
     "The app is minimized to the system tray. You can operate it by right-clicking the tray icon or using keyboard "
     "shortcuts."},
    {"install_page", "anima_text_2", "Add files via file import, screenshot, or paste"},
    {"install_page", "anima_text_3",
     "View recognition result, translate it into the specified language, and edit the text within the image"},
    {"install_page", "anima_text_4", ""},
    {"install_page", "anima_text_5", ""},
    {"install_page", "wait_text_1", "Connecting to server..."},
    {"install_page", "wait_text_2", "Retrieving configuration information..."},
    {"install_page", "wait_text_3", "Preparing the installation environment..."},
    {"install_page", "wait_text_4", "The current network environment is poor, please wait patiently..."},
    {"install_page", "wait_text_5", "Initializing..."},
    {"message_page", "ClickShortcutToLaunchText",
     "After the program is installed, please click the Arbelo Picture Reader shortcut on the desktop to launch the "
     "program."},
    {"message_page", "FinshDesText", ""},
    {"message_page", "FinshQueText", ""},
    {"message_page", "ReplaceDesText",
     "{f 1}You have already installed Arbelo Picture Reader on your computer.{/c}{/f}"},
    {"message_page", "ReplaceQueText", "Do you want to replace it?"},
    {"message_page", "CancelDesText", "{f 1}Are you sure to cancel installation?{/c}{/f}"},
    {"message_page", "CancelQueText", ""},
    {"message_page", "AppExistDesText",
     "{f 1}Arbelo Picture Reader is running now. If you want to re-install it, please close it firstly!{/c}{/f}"},
    {"message_page", "AppExistQueText", ""},
    {"message_page", "PathErrorDesText",
     "{f 1}The installation path you have selected is invalid. Please choose again!{/c}{/f}"},
    {"message_page", "PathErrorQueText", ""},
    {"message_page", "YesText", "Yes"},
    {"message_page", "NoText", "No"},
    {"message_page", "ContinueText", "Continue"},
    {"message_page", "ReplaceText", "Replace"},
    {"message_page", "CancelText", "Cancel"},
    {"message_page", "InstallRunTimeOutDesText",
     "{f 1}It takes more time than expected to install it. As the installation file may be corrupt or missing, please "
     "install it  again!{/c}{/f}"},
    {"message_page", "InstallRunTimeOutQueText", ""},
    {"message_page", "MD5FailDesText", "{f 1}Failed to verify MD5, please install it again{/c}{/f}"},
    {"message_page", "MD5FailQueText", ""},
    {"message_page", "UrlFailDexText", "{f 1}Failed to connect to the server, please install it again{/c}{/f}"},
    {"message_page", "UrlFailQueText", ""},
    {"message_page", "InternetFailDesText",
     "{f 1}Your network is disconnected. Please check to see if the network is connected properly. {/c}{/f}"},
    {"message_page", "InternetFailQueText", ""},
    {"message_page", "InternetTimeoutDesText",
     "{f 1}Your download has been interrupted. Please check to see if the network is connected properly. {/c}{/f}"},
    {"message_page", "InternetTimeoutQueText", ""},
    {"message_page", "ConfirmText", "Confirm"},
    {"message_page", "NoEnoughSpaceDesText",
     "{f 1}Insufficient local disk space is detected, the remaining space on the target disk is **1**, and the "
     "required space is **2**{/c}{/f}"},
    {"message_page", "OkButtonText", "OK"},
    {"message_page", "NotSupportSystemDesText", "{f 1}Only compatible with 64-bit operating systems!{/c}{/f}"},
    {"message_page", "NotSupportCountryText",
     "{f 1}Sorry, does not provide service in your current region.Thank you for your support!{/c}{/f}"},
    {"message_page", "AgreeDesText",
     "To protect your interests and rights, please read and agree to the {f 1}{a}{u}{c #8BD06B}Privacy "
     "Policy{/c}{/u}{/a}{/f} and {f 1}{a}{u}{c #8BD06B}License Agreement{/c}{/u}{/a}{/f}"},
    {"message_page", "AgreeInstallText", "Agree and Install"},
    {"message_page", "NotAgreeText", "Disagree"},
    {"message_page", "ReplacePackageDesText",
     "The package has been downloaded and has passed verification. Please replace the package manually, then continue. "
     "The package path is:"},
    {"accessible_page", "minbtn", "Minimise"},
    {"accessible_page", "closebtn", "Close"},
    {"accessible_page", "install_progress", "Installation progress"},
    {"accessible_page", "image_play_option", "Slide %1 of %2"},
    {"accessible_page", "logo_image", "Arbelo Picture Reader logo"},
    {"accessible_page", "logo_title", "Arbelo Picture Reader"},
    {"accessible_page", "iconimage", "Warning"},
};

// Owns copies of its strings, because the XML document they come from is local to LoadChecked and
// gone when the entries are used.
struct Entry {
    std::string group;
    std::string key;
    std::string text;
};

// OI_LANGUAGE_DIR comes from the build. The word "thai" gives language_thai.xml in that folder;
// the layout name inside the file follows the same pattern.
std::string FilePath(const std::string& word) { return std::string(OI_LANGUAGE_DIR) + "/language_" + word + ".xml"; }

// A file that cannot be opened gives an empty string, so the caller handles missing and empty
// files as one case.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Without the cast, a platform with signed char would turn bytes from 0x80 up into
        // negative numbers, and the ASCII test below would accept them.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        unsigned int cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // extra is the number of continuation bytes that must follow, and cp starts with the
            // payload bits of the lead byte: five here, then four and three for the longer forms.
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // Reached by a continuation byte with no lead byte before it (0x80 to 0xBF) and by
            // 0xF8 to 0xFF, which start no valid sequence.
            return false;
        }
        // i + extra is the index of the last byte needed, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 and
            // then to 0x20AC, the euro sign.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by extra; entry 0 is only a
        // filler, as single bytes never get here.
        static const unsigned int kMin[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 that two bytes require, so it is overlong. ED A0 80
        // gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, just past the end.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Loads one file and checks its layout structure; every deviation is a
// test failure. Returns the labels in file order.
std::vector<Entry> LoadChecked(const std::string& word) {
    std::vector<Entry> entries;
    const std::string path = FilePath(word);
    const std::string raw = ReadAll(path);
    // Stops here, since everything after this would only repeat the same failure in other words.
    if (raw.empty()) {
        ADD_FAILURE() << "missing or empty: " << path;
        return entries;
    }
    EXPECT_TRUE(IsValidUtf8(raw)) << "not UTF-8";
    // The declaration has to sit at offset 0, so a byte order mark or a blank line in front of it
    // fails as well.
    EXPECT_EQ(raw.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u)
        << "the file must open with the UTF-8 declaration";

    tinyxml2::XMLDocument doc;
    if (doc.Parse(raw.data(), raw.size()) != tinyxml2::XML_SUCCESS) {
        ADD_FAILURE() << "not well-formed: " << doc.ErrorStr();
        return entries;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr || std::string(root->Name()) != "VerticalLayout") {
        ADD_FAILURE() << "root element must be VerticalLayout";
        return entries;
    }
    const tinyxml2::XMLElement* lang = root->FirstChildElement();
    // The Element calls skip comments and text, so only a second element beside the language
    // layout counts as a deviation.
    if (lang == nullptr || std::string(lang->Name()) != "VerticalLayout" || lang->NextSiblingElement() != nullptr) {
        ADD_FAILURE() << "root must hold exactly one VerticalLayout";
        return entries;
    }
    // Attribute returns null when the name is absent, and a std::string must not be built from
    // null; the empty string makes the comparison fail instead.
    const char* langName = lang->Attribute("name");
    EXPECT_EQ(std::string(langName ? langName : ""), "language_" + word);

    // The order matters: the loop below walks the file's groups in step with this list, so swapped
    // groups fail just as missing ones do.
    const char* const groups[] = {"install_page", "message_page", "accessible_page"};
    const tinyxml2::XMLElement* group = lang->FirstChildElement();
    for (const char* groupName : groups) {
        // The null tests come first, so short-circuiting protects the calls and the string built
        // after them.
        if (group == nullptr || std::string(group->Name()) != "VerticalLayout" || group->Attribute("name") == nullptr ||
            std::string(group->Attribute("name")) != groupName) {
            ADD_FAILURE() << "expected the group " << groupName;
            // Returns the labels of the earlier groups only; the shorter list then fails the size
            // assertion in the calling test.
            return entries;
        }
        for (const tinyxml2::XMLElement* label = group->FirstChildElement(); label != nullptr;
             label = label->NextSiblingElement()) {
            EXPECT_STREQ(label->Name(), "Label");
            std::set<std::string> attrs;
            // Names are gathered in a set so that their order in the file does not matter, while
            // an extra or a missing attribute still shows.
            for (const tinyxml2::XMLAttribute* a = label->FirstAttribute(); a != nullptr; a = a->Next()) {
                attrs.insert(a->Name());
            }
            EXPECT_EQ(attrs, (std::set<std::string>{"name", "text"}));
            EXPECT_EQ(label->FirstChild(), nullptr) << "labels carry no content";
            const char* key = label->Attribute("name");
            const char* text = label->Attribute("text");
            // An absent attribute becomes an empty string, so the entry keeps its place and later
            // labels still line up with the table.
            entries.push_back({groupName, key ? key : "", text ? text : ""});
        }
        group = group->NextSiblingElement();
    }
    EXPECT_EQ(group, nullptr) << "only the three groups may follow";

    // One set serves all three groups, so a key may not be used again even in a different group.
    std::set<std::string> seen;
    for (const Entry& e : entries) {
        EXPECT_TRUE(seen.insert(e.key).second) << "duplicate key " << e.key;
    }
    return entries;
}

// Gives the full matches from left to right, without overlap. The iterator keeps a pointer to the
// regex, so re must outlive the loop; the callers pass static ones.
std::vector<std::string> Matches(const std::string& text, const std::regex& re) {
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        out.push_back(it->str());
    }
    return out;
}

// needle must not be empty, or the search would never move on. It resumes after the whole match,
// so occurrences do not overlap: "%" is counted twice in "%%".
std::size_t CountOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size())) {
        ++n;
    }
    return n;
}

// Markup tags in order: links are numbered by appearance, so the order of
// {a} tags must match the English text exactly.
std::vector<std::string> MarkupTags(const std::string& text) {
    // Excluding both braces inside a match keeps neighbouring tags apart: "{f 1}Yes{/f}" gives "{f
    // 1}" and "{/f}". The whole tag is kept, so a changed font number or colour also counts as a
    // difference.
    static const std::regex re(R"(\{[^{}]*\})");
    return Matches(text, re);
}

// printf conversions ("%.1f", "%0.f", "%%", "%s", "%d" ...); the numbered
// places of the accessible names ("%1") are counted with the "%" signs.
std::vector<std::string> Conversions(const std::string& text) {
    // Flags, width and precision are optional, then one letter or "%" must follow. "%0.f%%" gives
    // "%0.f" and "%%". "%1 of" gives nothing, since a space follows the digit. A space is also a
    // flag, so a percent sign followed by a space and a Latin letter is taken as a conversion.
    static const std::regex re(R"(%[-+ #0]*[0-9]*(?:\.[0-9]*)?[a-zA-Z%])");
    return Matches(text, re);
}

// The value markers of the disk-space description.
std::vector<std::string> ValueMarkers(const std::string& text) {
    // Finds "**1**" and "**2**" in order of appearance, so a translation that names the second
    // value before the first differs from the English list.
    static const std::regex re(R"(\*\*[0-9]+\*\*)");
    return Matches(text, re);
}

TEST(LanguageFilesTest, EveryFileHasTheLayoutStructureAndAllKeys) {
    for (const char* word : kLanguageWords) {
        // Failures recorded inside LoadChecked do not all name the language; the trace adds the
        // word to each of them.
        SCOPED_TRACE(word);
        const std::vector<Entry> entries = LoadChecked(word);
        // Fatal, because the loop below uses i on both lists. It leaves the whole test, so the
        // languages after a file of the wrong length are not looked at in that run.
        ASSERT_EQ(entries.size(), std::size(kEnglish));
        std::size_t install = 0, accessible = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(kEnglish[i].key);
            EXPECT_EQ(entries[i].group, kEnglish[i].group);
            EXPECT_EQ(entries[i].key, kEnglish[i].key);
            if (entries[i].group == "install_page") ++install;
            if (entries[i].group == "accessible_page") ++accessible;
        }
        // The fixed counts, 30 + 35 + 7 = 72, guard the table itself. A label added to both the
        // table and the files passes the comparison above and fails here until the numbers are
        // changed too.
        EXPECT_EQ(install, 30u);
        EXPECT_EQ(accessible, 7u);
        EXPECT_EQ(entries.size() - install - accessible, 35u);
    }
}

// Compares whole strings, so spacing counts too, such as the two spaces around the percentage in
// install_label.
TEST(LanguageFilesTest, EnglishTextsAreExact) {
    const std::vector<Entry> entries = LoadChecked("english");
    ASSERT_EQ(entries.size(), std::size(kEnglish));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(kEnglish[i].key);
        EXPECT_EQ(entries[i].key, kEnglish[i].key);
        EXPECT_EQ(entries[i].text, kEnglish[i].text);
    }
}

TEST(LanguageFilesTest, TranslationsKeepPlaceholdersMarkupAndEmptiness) {
    // English is included, although it is also compared exactly above; here it passes the same
    // rules as the translations.
    for (const char* word : kLanguageWords) {
        SCOPED_TRACE(word);
        const std::vector<Entry> entries = LoadChecked(word);
        ASSERT_EQ(entries.size(), std::size(kEnglish));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string english = kEnglish[i].text;
            const std::string& text = entries[i].text;
            SCOPED_TRACE(kEnglish[i].key);
            // Holds in both directions: a text that is empty in English must stay empty, and one
            // that has words must not lose them.
            EXPECT_EQ(text.empty(), english.empty());
            // Comparing vectors checks number, content and order at once, so a tag that was
            // dropped, altered or moved past another one shows.
            EXPECT_EQ(MarkupTags(text), MarkupTags(english));
            EXPECT_EQ(Conversions(text), Conversions(english));
            EXPECT_EQ(ValueMarkers(text), ValueMarkers(english));
            // Stray characters the patterns above would not see.
            EXPECT_EQ(CountOf(text, "%"), CountOf(english, "%"));
            // A tag that lost its closing brace, such as "{f 1", gives no match in MarkupTags, but
            // its "{" is still counted here.
            EXPECT_EQ(CountOf(text, "{"), CountOf(english, "{"));
            EXPECT_EQ(CountOf(text, "}"), CountOf(english, "}"));
            // The name must appear as often as in English and in the same spelling, so a
            // translated or transliterated product name fails.
            EXPECT_EQ(CountOf(text, kProductName), CountOf(english, kProductName));
            // Compared with 0 and not with the English count: line breaks are ruled out in every
            // language.
            EXPECT_EQ(CountOf(text, "\n"), 0u);
        }
    }
}

TEST(LanguageFilesTest, TranslationsAreNotCopiesOfEnglish) {
    for (const char* word : kLanguageWords) {
        // Wrapped in a std::string to compare characters; == on two char pointers would compare
        // addresses.
        if (std::string(word) == "english") continue;
        SCOPED_TRACE(word);
        const std::vector<Entry> entries = LoadChecked(word);
        ASSERT_EQ(entries.size(), std::size(kEnglish));
        std::vector<std::string> same;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The product's own name reads the same in every language.
            if (!entries[i].text.empty() && entries[i].text == kEnglish[i].text && entries[i].text != kProductName) {
                // Keys are gathered, not reported one by one, because a few matches are allowed.
                // Empty texts are left out beforehand, since they are equal in every file.
                same.push_back(entries[i].key);
            }
        }
        // Short words such as "OK" or "No" may coincide with English.
        EXPECT_LE(same.size(), 2u) << "texts still in English, e.g. " << (same.empty() ? "" : same[0]);
    }
}

}  // namespace
