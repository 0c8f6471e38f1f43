#include "download/SizeProbe.h"

#include <curl/curl.h>

#include <string_view>

#include "download/CLibcurlTool.h"
#include "download/HeaderText.h"
#include "log/Log.h"
#include "report/Events.h"

using download_detail::FindHeaderLine;
using download_detail::ParseLeadingInt64;
using download_detail::TextToLineEnd;
using download_detail::Trim;

namespace {

// A Location value, absolute or relative to the address that answered it,
// as libcurl resolves it ("/get?src=https://x" stays on the same host).
// Empty when it is no usable address.
std::string ResolveUrl(const std::string& base, const std::string& target) {
    CURLU* u = curl_url();
    std::string out;
    if (u && curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, target.c_str(), 0) == CURLUE_OK) {
        char* full = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) {
            out = full;
            curl_free(full);
        }
    }
    if (u) curl_url_cleanup(u);
    return out;
}

// The size an answer gives; only a successful answer describes the file (an
// error page has a length too). A 206 names the total after its "/".
int64_t SizeOfAnswer(const std::string& h, long http) {
    if (http < 200 || http >= 300) return 0;
    if (const size_t cr = FindHeaderLine(h, "Content-Range:"); cr != std::string::npos) {
        const size_t slash = h.find('/', cr);
        return slash == std::string::npos ? 0 : ParseLeadingInt64(std::string_view(h).substr(slash + 1));
    }
    if (const size_t cl = FindHeaderLine(h, "Content-Length:"); cl != std::string::npos)
        return ParseLeadingInt64(std::string_view(h).substr(cl + 15));
    return 0;
}

// The last answer of a followed chain, from its status line on.
std::string LastAnswer(const std::string& h) {
    size_t start = 0;
    for (size_t p = h.find("HTTP/"); p != std::string::npos; p = h.find("HTTP/", p + 1)) {
        if (p == 0 || h[p - 1] == '\n') start = p;
    }
    return h.substr(start);
}

// The address a hop's Location names after "back_url=", if one does.
std::string BackUrlTarget(const std::string& h) {
    for (size_t loc = FindHeaderLine(h, "Location:"); loc != std::string::npos;
         loc = FindHeaderLine(h, "Location:", loc + 9)) {
        const std::string target = Trim(TextToLineEnd(h, loc + 9));
        if (const size_t b = target.find("back_url="); b != std::string::npos) return target.substr(b + 9);
    }
    return {};
}

// "location/status" from Cloudflare's headers, or X-Cache's value; empty if neither.
std::string CdnResult(const std::string& h) {
    const size_t c = FindHeaderLine(h, "CF-Cache-Status:");
    const size_t r = FindHeaderLine(h, "CF-RAY:");
    const size_t d = r == std::string::npos ? std::string::npos : h.find('-', r + 7);
    if (c != std::string::npos && r != std::string::npos && d != std::string::npos) {
        const std::string status = Trim(TextToLineEnd(h, c + 17));
        const std::string location = Trim(TextToLineEnd(h, d + 1));
        LOG(INFO) << " Cdn result: " << status << ", " << location;
        return location + "/" + status;
    }
    if (const size_t x = FindHeaderLine(h, "X-Cache: "); x != std::string::npos) {
        const std::string value = Trim(TextToLineEnd(h, x + 9));
        LOG(INFO) << " Cdn result: " << value;
        return value;
    }
    return {};
}

}  // namespace

ProbeResult SizeProbe(report::UsageSink& events, const std::string& url) {
    ProbeResult out;
    out.url = url;
    CLibcurlTool tool;
    std::string h;
    long http = 0;
    // libcurl follows the chain once; only a Location that names the address
    // to use in "back_url=" sends the probe on from there.
    for (int pass = 1;; ++pass) {
        LOG(INFO) << "befor getContentLength GetHeader";
        out.curlCode = tool.GetHeader(out.url, h, http);
        LOG(INFO) << "after getContentLength GetHeader";

        if (std::string cdn = CdnResult(h); !cdn.empty()) {
            out.cdnResult = cdn;
            report::events::CdnStatus(events, out.cdnResult);
        }
        const std::string back = BackUrlTarget(h);
        if (back.empty()) {
            if (!tool.EffectiveUrl().empty()) out.url = tool.EffectiveUrl();
            h = LastAnswer(h);
            break;
        }
        const std::string next = ResolveUrl(out.url, back);
        if (next.empty()) {
            LOG(INFO) << " Get Contentlength: unusable Location " << back;
            return out;
        }
        out.url = next;
        if (pass >= 10) {
            LOG(INFO) << " Get Contentlength = " << 0;
            return out;
        }
    }
    if (out.curlCode == CURLE_TOO_MANY_REDIRECTS) {
        LOG(INFO) << " Get Contentlength = " << 0 << ", error CURLE_TOO_MANY_REDIRECTS";
        return out;
    }

    int64_t size = SizeOfAnswer(h, http);
    if (size <= 0 && (http == 403 || http == 405 || http == 501 || (http >= 200 && http < 300))) {
        // Presigned addresses are signed for GET only, and some servers
        // refuse HEAD or leave its length out: ask the first byte instead.
        std::string g;
        long gHttp = 0;
        const int gCode = tool.GetFirstByteHeader(out.url, g, gHttp);
        LOG(INFO) << " Get Contentlength by GET 0-0: " << gHttp;
        if (const int64_t gSize = SizeOfAnswer(g, gHttp); gSize > 0) {
            size = gSize;
            h = g;
            http = gHttp;
            out.curlCode = gCode;
        }
    }
    if (size <= 0 && out.curlCode == CURLE_OK && (http < 200 || http >= 300))
        LOG(INFO) << " Get Contentlength answer code: " << http;
    out.answered = true;
    const size_t e = FindHeaderLine(h, "ETag:");
    out.etag = e == std::string::npos ? std::string() : Trim(TextToLineEnd(h, e + 5));
    const size_t lm = FindHeaderLine(h, "Last-Modified:");
    out.lastModified = lm == std::string::npos ? std::string() : Trim(TextToLineEnd(h, lm + 14));
    LOG(INFO) << " Get Contentlength = " << size;
    out.size = size;
    return out;
}
