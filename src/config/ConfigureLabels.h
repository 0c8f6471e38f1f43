#pragma once
#include <map>
#include <string>
#include <vector>

#include "config/CConfigure.h"
#include "config/LabelSource.h"

// The configuration's keys as label texts, read apart from where they come
// from (the window's hidden labels or the text of configure.xml), so that the
// conversion is one pure step.
namespace config {

// Text by label name; a key missing from the map is missing from the layout.
using Labels = std::map<std::string, std::string>;

// The start-up keys (the sixteen of the start-up load, the company folder and
// the skin's version) and the keys of the embedded download information.
const std::vector<std::string>& StartupKeys();
const std::vector<std::string>& FallbackKeys();

// The texts of those keys that the source has.
Labels ReadLabels(const LabelSource& source, const std::vector<std::string>& keys);

// The start-up keys into config.
void LoadStartupLabels(CConfigure& config, const LabelSource& source);
// The embedded copy of the download information into config; returns 1.
int LoadFallbackLabels(CConfigure& config, const LabelSource& source);

// Start-up load: reads the keys present; the language and country lists are
// cleared even without their key.
void ApplyStartupLabels(const Labels& labels, ConfigureFields& fields);
// Fallback load: the download fields reset, then read; state 2, load source
// 2, Downloader_type 1, direct URLs filled.
void ApplyFallbackLabels(const Labels& labels, ConfigureFields& fields);

// The early duplicate check's raw cut of Downloader_id from the bytes of
// "configure/configure.xml": after "Downloader_id", the first "=", then the
// text from the character after "=" up to the first quote searched from two
// characters after it. Empty when any step finds nothing.
std::string CutDownloaderId(const std::string& configureXml);

}  // namespace config
