#pragma once
#include <cstddef>
#include <string>

namespace config {

// The skin package zipped from res/skin at build time and linked in.
// Empty (nullptr, 0) is never returned by a normal build.
const unsigned char* EmbeddedSkinData();
size_t EmbeddedSkinSize();

// The early duplicate check's raw cut of Downloader_id from the bytes of
// "configure/configure.xml": after "Downloader_id", the first "=", then the
// text from the character after "=" up to the first quote searched from two
// characters after it. Empty when any step finds nothing.
std::string CutDownloaderId(const std::string& configureXml);

}  // namespace config
