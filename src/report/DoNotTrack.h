#pragma once
#include <optional>
#include <string>

namespace report {

// DO_NOT_TRACK as the convention reads it: any non-empty value other than
// "0" means the user opted out.
bool OptsOut(const std::optional<std::string>& doNotTrack);

// The environment's DO_NOT_TRACK, read afresh: nothing about this run may
// leave the machine, neither usage events nor error reports.
bool UserOptedOut();

}  // namespace report
