#pragma once
#include <string_view>

namespace platform {

// POSIX locale name ("sv_SE", "sr_RS@latin") and its Windows language identifier.
struct LocaleRow {
    std::string_view posix;
    int lcid;
};
extern const LocaleRow kLocaleRows[];
extern const int kLocaleRowCount;

}  // namespace platform
