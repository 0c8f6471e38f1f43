#pragma once
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Replaces path with text so that a reader sees the old or the new file,
// never half of one: a temporary file beside it (named after the process and
// thread, so concurrent writers never share one), flushed, renamed over path,
// and the folder entry flushed. Never writes through a link. False on failure;
// no temporary file is left behind.
bool ReplaceFileAtomically(const std::string& path, const std::string& text, mode_t mode);
// The same, with the content printed by write into the temporary file as it
// goes (large files need not be built in memory); write returns false on failure.
bool ReplaceFileAtomically(const std::string& path, mode_t mode, const std::function<bool(std::FILE*)>& write);

}  // namespace platform
