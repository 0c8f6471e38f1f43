#pragma once
#include <map>
#include <string>

#include "toolkit/LayoutLoader.h"

namespace screenshots {

// The labels of one group ("install_page", "message_page") of a language
// file, key -> text, as the language pass reads them.
std::map<std::string, std::string> ReadGroup(const toolkit::LayoutLoader& loader, const std::string& languageFile,
                                             const std::string& group);

// The progress template with its "%0.f%%" placeholder filled.
std::string FormatProgress(const std::string& templ, int percent);

}  // namespace screenshots
