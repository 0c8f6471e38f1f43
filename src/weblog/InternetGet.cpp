#include "weblog/InternetGet.h"

#include <curl/curl.h>

#include "platform/Clock.h"
#include "platform/Os.h"
#include "weblog/CurlHttpClient.h"
#include "transfer/DesktopProxy.h"
#include "transfer/TransferPolicy.h"

namespace weblog {

namespace {
size_t AppendText(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}
}  // namespace

InternetGetLimits& InternetGetTuning() {
    static InternetGetLimits limits;
    return limits;
}

int InternetGet(const std::string& url, std::string& out) {
    EnsureCurlReady();
    CURL* c = curl_easy_init();
    if (!c) return -1;
    // A handle without the shared policy is never used: nothing is asked.
    if (transfer::ApplyTransferPolicy(c) != CURLE_OK) {
        curl_easy_cleanup(c);
        return -1;
    }
    const std::string agent = "Agent" + std::to_string(platform::Os().clock->NowMs());
    curl_slist* headers = nullptr;
    for (const char* line : {"Accept: */*", "Accept-Language: zh-cn",
                             "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
                             "Pragma: no-cache", "Cache-Control: no-cache"})
        headers = curl_slist_append(headers, line);
    std::string body;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    transfer::ApplyDesktopProxy(c, url);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 6000L);
    // A receive that stays silent for 6 s ends the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 6L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, InternetGetTuning().totalMs);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendText);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    if (rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK || status != 200) return -1;
    out += body;
    return 0;
}

}  // namespace weblog
