#include "queries/SubProgramInfo.h"

#include "config/CConfigure.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "log/Log.h"
#include "platform/Os.h"
#include "platform/SystemInfo.h"
#include "queries/QueryHost.h"
#include "queries/QueryHttp.h"
#include "queries/RegionCheck.h"

namespace queries {

namespace {

bool HasControlCharacter(const std::string& s) {
    // Unsigned on purpose: where char is signed, the bytes of non-ASCII UTF-8 text would be
    // negative and count as below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::string KitServiceUrl(const CConfigure& config, const std::string& rnclid) {
    using config::Settings;
    const std::string host =
        Settings::Get(config.IsAltSite() ? Settings::kKitServiceHostAlt : Settings::kKitServiceHost);
    const char* packageType = platform::Os().system->IsWow64() ? "&package_type=2" : "&package_type=1";
    return Settings::Get(Settings::kKitServiceScheme) + "://" + host + "/kitDownloads?t=" + EncodeQueryValue(rnclid) +
           packageType;
}

// True when the country limit withholds the sub-program from this user.
bool IsWithheld(QueryHost& host, const std::string& countryLimit) {
    if (countryLimit.empty() || FuntionImpl::IsSkipLimit()) return false;
    // Called only for its side effect of filling the host's IP country if that is still empty. Its
    // result concerns ForbidCountries and not this entry's limit, so it is dropped; true makes the
    // lookup happen even when that list is empty.
    IsNotSupport(host, true);
    const std::string ip = host.IpCountry();
    // Searching for an empty string succeeds at position 0, so an unknown country would match any
    // limit; hence the test here and the one for the system's region. With the limit "US,CA", "CA"
    // is found and the entry withheld.
    if (!ip.empty()) {
        if (countryLimit.find(ip) != std::string::npos) return true;
    }
    const std::string system = host.Config().GetSystemRegion();
    return !system.empty() && countryLimit.find(system) != std::string::npos;
}

}  // namespace

std::string GetRnclid(const std::string& symbol) {
    // Exactly 20 characters leave nothing to return and give ""; "2", 19 more characters and "abc"
    // give "abc".
    if (symbol.size() > 20 && symbol[0] == '2') return symbol.substr(20);
    return {};
}

std::string SymbolOfFileName(const std::string& fileName) {
    const size_t underscore = fileName.rfind('_');
    if (underscore == std::string::npos) return {};
    const size_t dot = fileName.rfind('.');
    // A "." before the last "_" belongs to the front part: "my.kit_2ab" gives "2ab". In
    // "kit_2ab.run" the "_" is at 3 and the "." at 7, so 7 - 3 - 1 = 3 characters remain, again
    // "2ab".
    if (dot == std::string::npos || dot < underscore) return fileName.substr(underscore + 1);
    return fileName.substr(underscore + 1, dot - underscore - 1);
}

std::string SubProgramFileName(const std::string& downloadUrl, const std::string& version) {
    const size_t slash = downloadUrl.rfind('/');
    const std::string segment = slash == std::string::npos ? downloadUrl : downloadUrl.substr(slash + 1);
    const size_t dot = segment.rfind('.');
    // Only the last extension moves behind the version: "tool.tar.gz" with "1.2" becomes
    // "tool.tar_1.2.gz", and "tool" becomes "tool_1.2". An empty address still yields a name,
    // "_1.2".
    if (dot == std::string::npos) return segment + "_" + version;
    return segment.substr(0, dot) + "_" + version + segment.substr(dot);
}

bool IsSafeFileName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxFileNameBytes && name != "." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos && !HasControlCharacter(name);
}

bool IsSafeRelativeFolder(const std::string& folder) {
    // Two dots are refused anywhere, so "a..b" fails as well as "../b". An empty folder passes.
    if (folder.find("..") != std::string::npos || HasControlCharacter(folder)) return false;
    if (!folder.empty() && (folder[0] == '/' || folder[0] == '\\' || folder[0] == '~')) return false;
    if (folder.size() >= 2 && folder[1] == ':') return false;  // a drive, "C:"
    return true;
}

SubProgramAnswer ParseSubProgramAnswer(const std::string& body) {
    SubProgramAnswer answer;
    Json::Value root;
    answer.parsed = ParseJson(body, root, answer.errors);
    if (!answer.parsed || !answer.errors.empty()) return answer;
    answer.status = JsonInt(root, "status");
    // isObject has to come first, since a member lookup on a list or a number throws. A missing
    // "data" or one that is no list becomes an empty list: the answer counts as parsed, with no
    // entries.
    const Json::Value data = root.isObject() && root["data"].isArray() ? root["data"] : Json::Value(Json::arrayValue);
    for (const Json::Value& e : data) {
        SubProgramEntry entry;
        // An element that is no object is still kept, so the index the query logs is the position
        // in the service's list.
        entry.isObject = e.isObject();
        if (entry.isObject) {
            SubProgramRecord& r = entry.record;
            r.pid = JsonInt(e, "pid");
            r.parentPid = JsonInt(e, "parent_pid");
            r.download = JsonString(e, "download");
            r.fileSize = JsonString(e, "file_size");
            r.fileMd5 = JsonString(e, "file_md5");
            r.launchName = JsonString(e, "launch_name");
            r.installDir = JsonString(e, "install_dir");
            entry.countryLimit = JsonString(e, "country_limit");
            entry.localName = SubProgramFileName(r.download, JsonString(e, "version"));
            // The local name is checked after the version went into it, because the version is the
            // service's text too: "1/2" there makes the entry fail.
            entry.safe = IsSafeFileName(entry.localName) && IsSafeRelativeFolder(r.installDir) &&
                         (r.launchName.empty() || IsSafeFileName(r.launchName)) &&
                         (r.download.empty() || IsHttpUrl(r.download));
        }
        answer.entries.push_back(std::move(entry));
    }
    return answer;
}

namespace {

void SubProgramQuery(QueryHost& host) {
    CConfigure& config = host.Config();
    if (!config.GetIsToolkit()) {
        LOG(INFO) << " GetSubProgramInfo is not toolkit";
        return;
    }
    LOG(INFO) << " GetSubProgramInfo start";
    const std::string workFolder = host.WorkFolder();
    if (workFolder.empty()) {
        // Local files would land in the root folder.
        LOG(INFO) << " GetSubProgramInfo no working folder";
        LOG(INFO) << " GetSubProgramInfo end";
        return;
    }
    const std::string path = host.ModulePath();
    // The folders are cut off before the search for "_", so "/opt/my_tools/kit" does not pass
    // because of its folder.
    const size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (fileName.find('_') == std::string::npos) {
        LOG(INFO) << " GetSubProgramInfo get separate fail";
        return;
    }
    const std::string rnclid = GetRnclid(SymbolOfFileName(fileName));
    if (rnclid.empty()) {
        LOG(INFO) << " Symbol is empty";
        LOG(INFO) << " GetSubProgramInfo end";
        return;
    }
    LOG(INFO) << " GetSubProgramInfo get rnclid success";

    const std::string url = KitServiceUrl(config, rnclid);
    if (FuntionImpl::IsFullLog()) LOG(INFO) << " GetSubProgramInfo the get url is:" << url;
    LOG(INFO) << " GetSubProgramInfo get from url";
    std::string body;
    const int rc = QueryGet(url, body, true);
    LOG(INFO) << " GetSubProgramInfo finish ret: " << rc << ", reslength" << body.size();
    if (rc != 0 || body.empty()) {
        LOG(INFO) << " GetSubProgramInfo end";
        return;
    }
    const SubProgramAnswer answer = ParseSubProgramAnswer(body);
    LOG(INFO) << " GetSubProgramInfo parse: " << (answer.parsed ? 1 : 0) << ", " << answer.errors;
    if (!answer.parsed || !answer.errors.empty()) {
        LOG(INFO) << " GetSubProgramInfo end";
        return;
    }
    LOG(INFO) << " GetSubProgramInfo ret code: " << answer.status << ", cnt:" << answer.entries.size();
    for (size_t i = 0; i < answer.entries.size(); ++i) {
        const SubProgramEntry& e = answer.entries[i];
        if (!e.isObject) {
            LOG(INFO) << " GetSubProgramInfo refused: " << i << ", not an object";
            continue;
        }
        // Comes before the check of names and address, so a withheld entry leaves no "refused"
        // line even if it would fail that too.
        if (IsWithheld(host, e.countryLimit)) continue;
        if (!e.safe) {
            LOG(INFO) << " GetSubProgramInfo refused: " << i << ", " << e.record.parentPid;
            continue;
        }
        // The working folder has no trailing "/" and the checked name contains none, so "/w" and
        // "tool_1.2.run" give "/w/tool_1.2.run", directly in that folder.
        host.SubPrograms().Append(e.record, workFolder + "/" + e.localName);
    }
    LOG(INFO) << " GetSubProgramInfo end";
}

}  // namespace

int GetSubProgramInfoThreadFunc(QueryHost& host) {
    // If an exception ends the query midway, the entries appended before it stay in the lists.
    return RunThreadBody("GetSubProgramInfoThreadFunc", [&] { SubProgramQuery(host); });
}

}  // namespace queries
