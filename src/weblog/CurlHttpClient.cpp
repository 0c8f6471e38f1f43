#include "weblog/CurlHttpClient.h"

#include <curl/curl.h>

#include <mutex>

#include "transfer/DesktopProxy.h"
#include "transfer/TransferPolicy.h"
#include "weblog/DiagnosticLog.h"

namespace weblog {

namespace {

size_t AppendText(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct HandleGuard {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    ~HandleGuard() {
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

}  // namespace

void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int CurlHttpClient::Post(const std::string& url, const std::string& header, const std::string& body) {
    EnsureCurlReady();
    response_.clear();
    HandleGuard h;
    h.curl = curl_easy_init();
    if (!h.curl) {
        DiagnosticLog("Failed to create CURL connection\n");
        return CURLE_FAILED_INIT;
    }
    CURL* c = h.curl;
    CURLcode rc;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!proxy_.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, proxy_.c_str());
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");  // a chosen proxy serves every host
    }
    if ((rc = curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L)) != CURLE_OK) {
        DiagnosticLogCode("Failed to set connection time out [%d]\n", rc);
        return rc;
    }
    if ((rc = curl_easy_setopt(c, CURLOPT_TIMEOUT, 40L)) != CURLE_OK) {
        DiagnosticLogCode("Failed to set time out [%d]\n", rc);
        return rc;
    }
    if ((rc = curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendText)) != CURLE_OK) {
        DiagnosticLogCode("Failed to set CURLOPT_WRITEFUNCTION [%d]\n", rc);
        return rc;
    }
    if ((rc = curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L)) != CURLE_OK) {
        DiagnosticLogCode("Failed to CURLOPT_FOLLOWLOCATION [%d]\n", rc);
        return rc;
    }
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A handle without the shared policy is never used: the report is not sent.
    if ((rc = transfer::ApplyTransferPolicy(c)) != CURLE_OK) {
        DiagnosticLogCode("Failed to apply the transfer policy [%d]\n", rc);
        return rc;
    }
    if ((rc = curl_easy_setopt(c, CURLOPT_URL, url.c_str())) != CURLE_OK) {
        DiagnosticLogCode("Failed to set CURLOPT_URL [%d]\n", rc);
        return rc;
    }
    if (proxy_.empty()) transfer::ApplyDesktopProxy(c, url);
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
    if ((rc = curl_easy_setopt(c, CURLOPT_WRITEDATA, &response_)) != CURLE_OK) {
        DiagnosticLogCode("Failed to set CURLOPT_WRITEDATA [%d]\n", rc);
        return rc;
    }
    if ((rc = curl_easy_perform(c)) != CURLE_OK) {
        DiagnosticLogCode("Failed to perform request [%d]\n", rc);
        return rc;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    responseCode_ = status;
    return CURLE_OK;
}

}  // namespace weblog
