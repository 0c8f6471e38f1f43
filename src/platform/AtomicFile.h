#pragma once
#include <sys/types.h>

#include <string>

namespace platform {

// Replaces path with text so that a reader sees the old or the new file,
// never half of one: a temporary file beside it (named after the process and
// thread, so concurrent writers never share one), flushed, renamed over path,
// and the folder entry flushed. Never writes through a link. False on failure;
// no temporary file is left behind.
bool ReplaceFileAtomically(const std::string& path, const std::string& text, mode_t mode);

}  // namespace platform
