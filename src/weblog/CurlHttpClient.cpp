#include "weblog/CurlHttpClient.h"

#include <curl/curl.h>

#include "transfer/TransferPolicy.h"
#include "weblog/DiagnosticLog.h"

namespace weblog {

namespace {

// Frees the handle and the header list on every return path of Post. Both must stay alive until
// the transfer ends. A copy of the guard would free them twice.
struct HandleGuard {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    ~HandleGuard() {
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

}  // namespace

void EnsureCurlReady() { transfer::GlobalInit(); }

int CurlHttpClient::Post(const std::string& url, const std::string& header, const std::string& body) {
    EnsureCurlReady();
    HandleGuard h;
    h.curl = curl_easy_init();
    if (!h.curl) {
        DiagnosticLog("Failed to create CURL connection\n");
        return CURLE_FAILED_INIT;
    }
    CURL* c = h.curl;
    transfer::AnswerBuffer answer;
    transfer::RequestOptions options;
    options.maxRedirects = 10;
    options.connectTimeoutS = kConnectTimeoutS;
    options.timeoutS = kTotalTimeoutS;
    options.answer = &answer;
    // A handle without the shared policy is never used: the report is not sent.
    CURLcode rc = transfer::PrepareRequest(c, url, options);
    if (rc != CURLE_OK) {
        DiagnosticLogCode("Failed to apply the transfer policy [%d]\n", rc);
        return rc;
    }
    if (!proxy_.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, proxy_.c_str());
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");  // a chosen proxy serves every host
    }
    h.headers = curl_slist_append(nullptr, header.c_str());
    if ((rc = curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers)) != CURLE_OK) {
        DiagnosticLogCode("Failed to set CURLOPT_HTTPHEADER [%d]\n", rc);
        return rc;
    }
    if ((rc = curl_easy_setopt(c, CURLOPT_POST, 1L)) != CURLE_OK) {
        DiagnosticLogCode("Failed to set CURLOPT_POST [%d]\n", rc);
        return rc;
    }
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if ((rc = curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str())) != CURLE_OK) {
        DiagnosticLogCode("Failed to set CURLOPT_POSTFIELDS [%d]\n", rc);
        return rc;
    }
    rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        DiagnosticLogCode("Failed to perform request [%d]\n", rc);
        return rc;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    responseCode_ = status;
    return CURLE_OK;
}

}  // namespace weblog
