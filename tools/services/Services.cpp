// The built-in answers of the services the installer talks to.
#include "Png.h"
#include "ServicesSim.h"
#include "Util.h"
#include "VirtualContent.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>

namespace simsvc {
namespace {

const char* const kLanguages[] = {"en",    "ja", "zh-cn", "es", "de", "fr", "ru", "pt", "ar", "it",
                                  "zh-tw", "ko", "nl",    "id", "tr", "hi", "th", "my", "se", "cz"};

// Element order of the download-information answer; other configured members follow.
const char* const kDownloadInfoOrder[] = {"Downloader_id",      "Software_id",       "Site_id",     "Software_name",
                                          "Software_version",   "Process_name",      "Install_url", "Download_url",
                                          "Banner_url",         "Licensefile_url",   "Md5",         "Filesize",
                                          "Extra_download_url", "Cnet_download_url", "Md5_extra",   "Downloader_type"};

std::string ValueText(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (v.isBool()) return v.asBool() ? "1" : "0";
    if (v.isNull()) return "";
    std::string s = JsonText(v);
    return s;
}

bool StartsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

}  // namespace

void ServicesSim::DefaultConfigs(Json::Value& downloadInfo, Json::Value& dataService, Json::Value& geo,
                                 Json::Value& kit, Json::Value& user) {
    downloadInfo = Json::Value(Json::objectValue);
    downloadInfo["Downloader_id"] = "{SoftWareID}";
    downloadInfo["Software_id"] = "101";
    downloadInfo["Site_id"] = "{SiteID}";
    downloadInfo["Software_name"] = "Corvalight Sample";
    downloadInfo["Software_version"] = "1.0.0";
    downloadInfo["Process_name"] = "sample.exe";
    downloadInfo["Install_url"] = "{base}/install";
    downloadInfo["Download_url"] = "{base}/files/sample-setup.exe";
    downloadInfo["Banner_url"] = "{base}/banners/1.png";
    downloadInfo["Licensefile_url"] = "{base}/terms/en";
    downloadInfo["Extra_download_url"] = "{base}/files/sample-setup.exe";
    downloadInfo["Cnet_download_url"] = "";
    downloadInfo["Md5_extra"] = "";
    downloadInfo["Downloader_type"] = "0";

    dataService = Json::Value(Json::objectValue);
    Json::Value links(Json::objectValue);
    for (const char* lang : kLanguages) {
        links[lang]["p"] = std::string("{base}/privacy/") + lang;
        links[lang]["tc"] = std::string("{base}/terms/") + lang;
    }
    dataService["links"] = links;
    Json::Value banners(Json::arrayValue);
    for (int i = 1; i <= 3; ++i) {
        Json::Value b;
        b["banner_url"] = "{base}/banners/" + std::to_string(i) + ".png";
        b["jump_url"] = "{base}/promo/" + std::to_string(i);
        b["prompt"] = "Banner " + std::to_string(i);
        b["sort"] = i;
        banners.append(b);
    }
    dataService["banners"] = banners;
    dataService["max_skew_s"] = 300;
    dataService["check"] = true;

    geo = Json::Value(Json::objectValue);
    geo["countryCode"] = "US";
    geo["country"] = "United States";
    geo["city"] = "Seattle";

    kit = Json::Value(Json::objectValue);
    kit["status"] = 200;
    kit["msg"] = "success";
    kit["data"] = Json::Value(Json::arrayValue);

    user = Json::Value(Json::objectValue);
    user["user_id"] = "20001";
}

std::string ServicesSim::FileMd5(const std::string& path, uint64_t* size) {
    FileEntry f;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = files_.find(path);
        if (it == files_.end()) return "";
        *size = it->second.size;
        if (it->second.md5) return *it->second.md5;
        f = it->second;
    }
    Md5 md5;
    if (f.kind == FileEntry::Kind::Memory) {
        md5.Update(f.bytes->data(), f.bytes->size());
    } else {
        std::vector<uint8_t> buf(1 << 20);
        int fd = f.kind == FileEntry::Kind::Real ? open(f.source.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        for (uint64_t off = 0; off < f.size;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), f.size - off));
            if (fd >= 0) {
                ssize_t r = pread(fd, buf.data(), n, static_cast<off_t>(off));
                if (r <= 0) break;
                n = static_cast<size_t>(r);
            } else {
                sim::VirtualFill(f.seed, off, buf.data(), n);
            }
            md5.Update(buf.data(), n);
            off += n;
        }
        if (fd >= 0) close(fd);
    }
    std::string digest = md5.HexDigest();
    std::lock_guard<std::mutex> lock(mu_);
    auto it = files_.find(path);
    if (it != files_.end() && it->second.etag == f.etag) it->second.md5 = std::make_shared<std::string>(digest);
    return digest;
}

void ServicesSim::ServeDownloadInfo(const httplib::Request& req, httplib::Response& res, const FaultPlan& plan) {
    Json::Value cfg;
    {
        std::lock_guard<std::mutex> lock(mu_);
        cfg = downloadInfo_;
    }
    const std::string base = BaseUrl(req);
    auto param = [&](const char* name) {
        std::string v = req.get_param_value(name);
        return v.empty() ? std::string("1") : v;
    };
    auto fill = [&](std::string s) {
        s = ReplaceAll(s, "{base}", base);
        s = ReplaceAll(s, "{SoftWareID}", param("SoftWareID"));
        s = ReplaceAll(s, "{SiteID}", param("SiteID"));
        return ReplaceAll(s, "{LanguageId}", param("LanguageId"));
    };
    // Digest and size follow the package file when it is hosted here and not configured.
    if (!cfg.isMember("Md5") || !cfg.isMember("Filesize")) {
        for (const char* member : {"Download_url", "Extra_download_url"}) {
            std::string url = fill(ValueText(cfg[member]));
            if (!StartsWith(url, base + "/")) continue;
            std::string path = url.substr(base.size());
            path = path.substr(0, path.find('?'));
            uint64_t size = 0;
            std::string md5 = FileMd5(path, &size);
            if (md5.empty()) continue;
            if (!cfg.isMember("Md5")) cfg["Md5"] = md5;
            if (!cfg.isMember("Filesize")) cfg["Filesize"] = std::to_string(size);
            break;
        }
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Response>\n<Downloader>\n";
    auto element = [&](const std::string& name) {
        xml += "<" + name + ">" + XmlEscape(fill(ValueText(cfg[name]))) + "</" + name + ">\n";
    };
    for (const char* name : kDownloadInfoOrder) {
        if (cfg.isMember(name)) element(name);
    }
    for (const auto& name : cfg.getMemberNames()) {
        bool known = false;
        for (const char* k : kDownloadInfoOrder) known = known || name == k;
        if (!known) element(name);
    }
    xml += "</Downloader>\n</Response>\n";
    SetTextBody(req, res, xml, "text/xml; charset=utf-8", plan);
}

void ServicesSim::ServeDataService(const httplib::Request& req, httplib::Response& res, const FaultPlan& plan,
                                   bool banners) {
    Json::Value cfg;
    {
        std::lock_guard<std::mutex> lock(mu_);
        cfg = dataService_;
    }
    const std::string base = BaseUrl(req);
    auto error = [&](int code, const std::string& msg) {
        Json::Value v;
        v["code"] = code;
        v["msg"] = msg;
        SetTextBody(req, res, JsonText(v), "application/json; charset=utf-8", plan);
    };
    std::vector<std::string> names =
        banners ? std::vector<std::string>{"lang_code", "parent_pid", "timestamp", "type", "verify"}
                : std::vector<std::string>{"parent_pid", "timestamp", "verify"};
    for (const auto& n : names) {
        if (!req.has_param(n)) return error(400, "missing parameter " + n);
    }
    std::string signedText;
    for (const auto& n : names) {
        if (n == "verify") continue;
        if (!signedText.empty()) signedText += '&';
        signedText += n + "=" + req.get_param_value(n);
    }
    const bool check = cfg.get("check", true).asBool();
    if (check && req.get_param_value("verify") != Md5Hex(signedText + opts_.signKey)) {
        return error(401, "verify mismatch");
    }
    const std::string ts = req.get_param_value("timestamp");
    const int64_t skew = cfg.get("max_skew_s", 300).asInt64();
    if (check) {
        if (ts.empty() || ts.find_first_not_of("0123456789") != std::string::npos ||
            std::llabs(std::strtoll(ts.c_str(), nullptr, 10) - static_cast<long long>(std::time(nullptr))) > skew) {
            return error(403, "timestamp out of range");
        }
    }
    Json::Value out(Json::arrayValue);
    if (banners) {
        for (const auto& b : cfg["banners"]) {
            Json::Value e;
            std::string url = b.isMember("banner_url") ? b["banner_url"].asString() : b.get("image", "").asString();
            if (StartsWith(url, "/")) url = base + url;
            e["banner_url"] = url;
            e["jump_url"] = b.get("jump_url", "").asString();
            e["prompt"] = b.get("prompt", "").asString();
            e["sort"] = b.get("sort", 0).asInt();
            out.append(e);
        }
    } else if (cfg.isMember("privacy")) {
        out = cfg["privacy"];
    } else {
        const Json::Value& links = cfg["links"];
        for (const auto& lang : links.getMemberNames()) {
            Json::Value e;
            e["lang_code"] = lang;
            e["urls"] = Json::Value(Json::arrayValue);
            for (const char* field : {"p", "tc"}) {
                if (!links[lang].isMember(field)) continue;
                Json::Value u;
                u["field"] = field;
                u["url"] = links[lang][field].asString();
                e["urls"].append(u);
            }
            out.append(e);
        }
    }
    SetTextBody(req, res, JsonText(SubstituteBase(out, base)), "application/json; charset=utf-8", plan);
}

bool ServicesSim::ServeBuiltin(const httplib::Request& req, httplib::Response& res, const FaultPlan& plan) {
    const std::string& path = req.path;
    const std::string base = BaseUrl(req);
    auto snapshot = [&](const Json::Value& v) {
        std::lock_guard<std::mutex> lock(mu_);
        return v;
    };
    auto text = [&](const std::string& body, const std::string& type = "text/plain; charset=utf-8") {
        res.status = 200;
        SetTextBody(req, res, body, type, plan);
        return true;
    };
    auto json = [&](const Json::Value& v) { return text(JsonText(v), "application/json; charset=utf-8"); };

    if (path == "/queryDownloaderV2") {
        ServeDownloadInfo(req, res, plan);
        return true;
    }
    if (path == "/api/exception/send") {
        Json::Value v;
        v["code"] = 200;
        v["msg"] = "success";
        return json(v);
    }
    if (path == "/api/v1/user_privacy_info" || path == "/api/v1/banners") {
        ServeDataService(req, res, plan, path == "/api/v1/banners");
        return true;
    }
    if (StartsWith(path, "/banners/") && path.size() > 13 && path.compare(path.size() - 4, 4, ".png") == 0) {
        std::string stem = path.substr(9, path.size() - 13);
        if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos || stem.size() > 6) return false;
        // Optional size (at most 4096 x 4096, so one answer stays below 50 MB)
        // and the dimensions the header claims instead.
        auto param = [&](const char* name, uint32_t fallback, uint32_t most) -> uint32_t {
            const std::string v = req.get_param_value(name);
            if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos) return fallback;
            return static_cast<uint32_t>(std::min<uint64_t>(std::stoull(v), most));
        };
        const uint32_t width = std::max<uint32_t>(1, param("width", 480, 4096));
        const uint32_t height = std::max<uint32_t>(1, param("height", 160, 4096));
        const uint32_t claimedWidth = param("claim_width", 0, 0x7FFFFFFF);
        const uint32_t claimedHeight = param("claim_height", 0, 0x7FFFFFFF);
        FileEntry f;
        f.kind = FileEntry::Kind::Memory;
        f.path = path;
        f.bytes = std::make_shared<const std::string>(MakeBannerPng(
            std::atoi(stem.c_str()), static_cast<int>(width), static_cast<int>(height), claimedWidth, claimedHeight));
        f.size = f.bytes->size();
        f.etag = "\"banner-" + stem + "-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
                 std::to_string(claimedWidth) + "x" + std::to_string(claimedHeight) + "\"";
        f.lastModified = HttpDate(1704067200);  // fixed: the images never change
        f.contentType = "image/png";
        ServeFile(req, res, f, plan);
        return true;
    }
    if (path == "/geo/json" || path == "/geo/csv") {
        Json::Value geo = snapshot(geo_);
        std::string ip = geo.get("ip", req.remote_addr).asString();
        if (path == "/geo/csv") {
            return text(
                "success," + geo.get("country", "").asString() + "," + geo.get("city", "").asString() + "," + ip,
                "text/csv; charset=utf-8");
        }
        Json::Value v(Json::objectValue);
        v["status"] = "success";
        for (const auto& name : geo.getMemberNames()) {
            if (name != "ip") v[name] = geo[name];
        }
        v["query"] = ip;
        return json(v);
    }
    if (path == "/kitDownloads") return json(SubstituteBase(snapshot(kit_), base));
    if (path == "/g/collect") {
        res.status = 204;
        return true;
    }
    if (path == "/collect" || path == "/collector") {
        Json::Value record, v;
        if (!ParseJson(req.body, record) || !record.isObject()) {
            v["code"] = 400;
            v["msg"] = "body is not a JSON object";
            res.status = 400;
            res.set_content(JsonText(v), "application/json");
            return true;
        }
        v["code"] = 200;
        v["msg"] = "success";
        return json(v);
    }
    if (path == "/downloads/service/softwarelog.txt") {
        Json::Value user = snapshot(user_);
        return text(user.get("service_base", base).asString());
    }
    if (path == "/QueryUser") return text(snapshot(user_).get("user_id", "").asString());
    if (path == "/AddUserLog") return text("ok");
    if (StartsWith(path, "/privacy/") || StartsWith(path, "/terms/") || StartsWith(path, "/promo/") ||
        path == "/install") {
        return text("<!DOCTYPE html><html><body><h1>" + XmlEscape(path) + "</h1></body></html>\n",
                    "text/html; charset=utf-8");
    }
    return false;
}

}  // namespace simsvc
