#include "weblog/InternetGet.h"

#include <curl/curl.h>

#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"
#include "weblog/CurlHttpClient.h"
#include "transfer/TransferPolicy.h"

namespace weblog {

// One shared object without a lock: change it before other threads start transfers.
InternetGetLimits& InternetGetTuning() {
    static InternetGetLimits limits;
    return limits;
}

int InternetGet(const std::string& url, std::string& out) {
    EnsureCurlReady();
    CURL* c = curl_easy_init();
    if (!c) return -1;
    transfer::AnswerBuffer answer;
    transfer::RequestOptions options;
    options.maxRedirects = 10;
    options.connectTimeoutS = 6;
    options.timeoutMs = InternetGetTuning().totalMs;
    options.answer = &answer;
    // A handle without the shared policy is never used: nothing is asked.
    if (transfer::PrepareRequest(c, url, options) != CURLE_OK) {
        curl_easy_cleanup(c);
        return -1;
    }
    const std::string agent = "Agent" + std::to_string(platform::Os().clock->NowMs());
    curl_slist* headers = nullptr;
    for (const char* line : {"Accept: */*", "Accept-Language: zh-cn",
                             "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
                             "Pragma: no-cache", "Cache-Control: no-cache"})
        headers = curl_slist_append(headers, line);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // A receive that stays silent for 6 s ends the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 6L);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    if (rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    if (answer.overflowed)
        LOG(INFO) << " weblog: answer of " << url << " dropped: more than " << answer.cap << " bytes";
    if (rc != CURLE_OK || status != 200) return -1;
    out += answer.text;
    return 0;
}

}  // namespace weblog
