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
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::string KitServiceUrl(const CConfigure& config, const std::string& rnclid) {
    using config::Settings;
    const std::string host = Settings::Get(config.IsAltSite() ? Settings::kKitServiceHostAlt : Settings::kKitServiceHost);
    const char* packageType = platform::Os().system->IsWow64() ? "&package_type=2" : "&package_type=1";
    return Settings::Get(Settings::kKitServiceScheme) + "://" + host + "/kitDownloads?t=" + EncodeQueryValue(rnclid) +
           packageType;
}

// True when the country limit withholds the sub-program from this user.
bool IsWithheld(QueryHost& host, const std::string& countryLimit) {
    if (countryLimit.empty() || FuntionImpl::IsSkipLimit()) return false;
    IsNotSupport(host, true);
    const std::string ip = host.IpCountry();
    if (!ip.empty()) {
        if (countryLimit.find(ip) != std::string::npos) return true;
    }
    const std::string system = host.Config().GetSystemRegion();
    return !system.empty() && countryLimit.find(system) != std::string::npos;
}

}  // namespace

std::string GetRnclid(const std::string& symbol) {
    if (symbol.size() > 20 && symbol[0] == '2') return symbol.substr(20);
    return {};
}

std::string SymbolOfFileName(const std::string& fileName) {
    const size_t underscore = fileName.rfind('_');
    if (underscore == std::string::npos) return {};
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < underscore) return fileName.substr(underscore + 1);
    return fileName.substr(underscore + 1, dot - underscore - 1);
}

std::string SubProgramFileName(const std::string& downloadUrl, const std::string& version) {
    const size_t slash = downloadUrl.rfind('/');
    const std::string segment = slash == std::string::npos ? downloadUrl : downloadUrl.substr(slash + 1);
    const size_t dot = segment.rfind('.');
    if (dot == std::string::npos) return segment + "_" + version;
    return segment.substr(0, dot) + "_" + version + segment.substr(dot);
}

bool IsSafeFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && !HasControlCharacter(name);
}

bool IsSafeRelativeFolder(const std::string& folder) {
    if (folder.find("..") != std::string::npos || HasControlCharacter(folder)) return false;
    if (!folder.empty() && (folder[0] == '/' || folder[0] == '\\' || folder[0] == '~')) return false;
    if (folder.size() >= 2 && folder[1] == ':') return false;  // a drive, "C:"
    return true;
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
    Json::Value root;
    std::string errors;
    const bool parsed = ParseJson(body, root, errors);
    LOG(INFO) << " GetSubProgramInfo parse: " << (parsed ? 1 : 0) << ", " << errors;
    if (!parsed || !errors.empty()) {
        LOG(INFO) << " GetSubProgramInfo end";
        return;
    }
    const int status = JsonInt(root, "status");
    const std::string msg = JsonString(root, "msg");
    const Json::Value data = root.isObject() && root["data"].isArray() ? root["data"] : Json::Value(Json::arrayValue);
    LOG(INFO) << " GetSubProgramInfo ret code: " << status << ", cnt:" << data.size();

    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const Json::Value& e = data[i];
        if (!e.isObject()) {
            LOG(INFO) << " GetSubProgramInfo refused: " << i << ", not an object";
            continue;
        }
        SubProgramRecord record;
        record.pid = JsonInt(e, "pid");
        record.parentPid = JsonInt(e, "parent_pid");
        record.download = JsonString(e, "download");
        record.fileSize = JsonString(e, "file_size");
        record.fileMd5 = JsonString(e, "file_md5");
        record.launchName = JsonString(e, "launch_name");
        record.installDir = JsonString(e, "install_dir");
        const std::string countryLimit = JsonString(e, "country_limit");
        const std::string version = JsonString(e, "version");
        if (IsWithheld(host, countryLimit)) continue;

        const std::string localName = SubProgramFileName(record.download, version);
        const bool safe = IsSafeFileName(localName) && IsSafeRelativeFolder(record.installDir) &&
                          (record.launchName.empty() || IsSafeFileName(record.launchName)) &&
                          (record.download.empty() || IsHttpUrl(record.download));
        if (!safe) {
            LOG(INFO) << " GetSubProgramInfo refused: " << i << ", " << record.parentPid;
            continue;
        }
        host.SubPrograms().Append(record, workFolder + "/" + localName);
    }
    LOG(INFO) << " GetSubProgramInfo end";
}

}  // namespace

int GetSubProgramInfoThreadFunc(QueryHost& host) {
    return RunThreadBody("GetSubProgramInfoThreadFunc", [&] { SubProgramQuery(host); });
}

}  // namespace queries
