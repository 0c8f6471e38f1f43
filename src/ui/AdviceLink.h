#pragma once
#include <string>

namespace install {
class InstallSession;
}

namespace ui {

// The package link of the failure view with the keys that name this program
// file: "?rnclid=<text between the last _ and the last .>&package=<file>";
// unchanged when the file name has no "_".
std::string WithTrackingQuery(const std::string& address, const std::string& programFile);

// The address the failure view's link opens: the session's advice address,
// with the program file's keys while the session tracks.
std::string AdviceUrl(const install::InstallSession& session, const std::string& programPath);

}  // namespace ui
