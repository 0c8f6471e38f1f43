#pragma once
#include <string>
#include <vector>

#include "queries/QueryHost.h"

namespace queries {

class QueryHost;

// The rnclid of a symbol: from its 21st character on when the symbol is
// longer than 20 characters and begins with "2"; else "".
std::string GetRnclid(const std::string& symbol);
// The symbol of a program file name: between its last "_" and its last "."
// (to the end when no "." follows the "_"); "" without "_".
std::string SymbolOfFileName(const std::string& fileName);
// Local file name of a sub-program: the address's last path segment cut
// before its last ".", "_", the version, and the segment's extension.
std::string SubProgramFileName(const std::string& downloadUrl, const std::string& version);
// The longest name a Linux file system takes for one path component.
inline constexpr size_t kMaxFileNameBytes = 255;
// A plain file name: not empty, not ".", at most kMaxFileNameBytes, no "/",
// "\", "..", or control characters.
bool IsSafeFileName(const std::string& name);
// A folder below the install folder: relative, no "..", no control characters.
bool IsSafeRelativeFolder(const std::string& folder);

// One element of the kit service's "data" list as read.
struct SubProgramEntry {
    bool isObject = false;
    SubProgramRecord record;
    std::string countryLimit;
    std::string localName;  // SubProgramFileName(download, version)
    // The local name a plain file name, the install folder below the install
    // path, the launch name a plain file name or empty, the address http or
    // https or empty.
    bool safe = false;
};
// The kit service's answer: parsed false on a JSON syntax error.
struct SubProgramAnswer {
    bool parsed = false;
    std::string errors;
    int status = 0;
    std::vector<SubProgramEntry> entries;
};
SubProgramAnswer ParseSubProgramAnswer(const std::string& body);

// Thread body of the sub-program query of a tool kit: asks the kit service
// and appends each accepted sub-program to the host's lists. Returns 0.
int GetSubProgramInfoThreadFunc(QueryHost& host);

}  // namespace queries
