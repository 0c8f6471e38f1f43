#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The static tree `online-installer-kit publish` writes for a web server:
// the update server's answers, the package, and the data and kit services'
// answers. Layout (docs/KIT-PUBLISH.md):
//   answers/<SoftWareID>/<SiteID>/<package_type>/<LanguageId>.xml, default.xml
//   answers/privacy.json, answers/banners.json, answers/kit.json, answers/softwarelog.txt
//   packages/<version>/<package file>
//   banners/<digest>/<image>, subprograms/<version>/<file>
namespace kit::publish {

// Marks a tree publish made; only such a tree (or an empty folder) is replaced.
inline constexpr const char* kTreeMarker = ".online-installer-publish";
// The package types the program sends: 1 (no parameter) and 2 (a 64-bit
// system, as the program names what Windows calls a 32-bit program on one).
inline constexpr int kPackageTypes[] = {1, 2};

struct Request {
    std::string name;         // Software_name: the install folder's name
    int softwareId = 0;       // SoftWareID of the query, Downloader_id of the answer
    std::string version;      // Software_version, and the package's folder
    std::string processName;  // Process_name; empty leaves the program's own
    std::string packagePath;
    std::string baseUrl;  // https://host[:port][/prefix], no trailing slash
    std::string outDir;
    std::vector<int> languageIds;
    std::vector<int> siteIds;
    std::string privacyLinksFile, bannersDir, subProgramsFile;  // empty: not published
    std::string userServiceUrl;                                 // answers/softwarelog.txt; empty: baseUrl
    std::string caFile;  // the package's signature must verify against it; empty: not checked
};

// A file of the tree and its public address.
struct Published {
    std::string url;
    std::string md5;  // lower-case hex
    uint64_t size = 0;
};

// Every LanguageId the program may send: the identifiers it maps to one of
// its languages.
std::vector<int> AllLanguageIds();

// The checks of the command line; each throws UsageError with one line.
std::vector<int> ParseLanguageIds(const std::string& list);  // "all", or ids and codes ("1033,de")
std::vector<int> ParseSiteIds(const std::string& list);      // "1,5"
std::string CheckBaseUrl(const std::string& url);            // the url without a trailing slash
int ParseId(const std::string& option, const std::string& text);
// A path component of an address and of the install: letters, digits, ". _ - + ~".
bool IsPlainUrlName(const std::string& name);

// The update server's answer for one SiteID (the element the program cuts
// out of the body, inside a Response).
std::string DownloadAnswer(const Request& request, int siteId, const Published& package);

// Writes the whole tree beside outDir, then puts it in place in one rename.
// Throws Failure naming the file at fault; nothing changes at outDir then.
void WriteTree(const Request& request);

}  // namespace kit::publish
