/*
 * Sets up curl handles so that requests share the same protocol, TLS, proxy, size and time rules.
 * Preparing a request resets the handle, applies the policy, and only then sets the address and
 * the caller's choices, so a refused policy returns before the handle has an address. The policy
 * limits the protocols, turns certificate checks on and attaches the trust store that matches the
 * current settings. A capped write callback gathers the body in the caller's buffer, which must
 * outlive the transfer.
 */
#include "transfer/TransferPolicy.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <string_view>

#include "config/Brand.h"
#include "config/Settings.h"
#include "log/Log.h"
#include "transfer/DesktopProxy.h"
#include "transfer/TrustStore.h"

namespace transfer {

namespace {

// HTTP and HTTPS for the request; every redirect too, unless the request
// starts on https: then https only, so nobody on the path can answer in
// plain text. libcurl before 7.85 (Ubuntu 22.04 has 7.81) does not know the
// text options and answers CURLE_UNKNOWN_OPTION; it takes the bit masks,
// deprecated since.
CURLcode SetProtocols(CURL* curl, bool httpsOnlyRedirects) {
    CURLcode rc = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (rc == CURLE_OK)
        return curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, httpsOnlyRedirects ? "https" : "http,https");
    // Only an unknown option leads on to the bit masks; any other error is a real refusal and goes
    // back to the caller.
    if (rc != CURLE_UNKNOWN_OPTION) return rc;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const long mask = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    rc = curl_easy_setopt(curl, CURLOPT_PROTOCOLS, mask);
    // curl_easy_setopt is variadic and reads a long here, so the value has to have exactly that
    // type.
    const long redirects = httpsOnlyRedirects ? static_cast<long>(CURLPROTO_HTTPS) : mask;
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, redirects);
#pragma GCC diagnostic pop
    return rc;
}

// Keeps the body up to the buffer's cap; past it the transfer ends.
size_t KeepAnswer(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<AnswerBuffer*>(user);
    const size_t n = size * count;
    // Compares with the room left instead of adding sizes, which could overflow. With a cap of
    // 1000 and 990 bytes held, 10 more fit and 11 end the transfer, with nothing of that chunk
    // kept. The min stops the subtraction from wrapping when text is already longer than cap.
    if (n > answer->cap - std::min(answer->cap, answer->text.size())) {
        answer->overflowed = true;
        return 0;
    }
    answer->text.append(data, n);
    return n;
}

// The policy's options; on failure what says which part was refused.
CURLcode SetPolicy(CURL* curl, const std::string& url, std::string& what) {
    CURLcode rc = SetProtocols(curl, IsHttpsUrl(url));
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl require that the certificate matches the host name.
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (rc != CURLE_OK) {
        what = "protocols or TLS verification";
        return rc;
    }
    // The key is worked out afresh for each request, so a changed setting or CA file takes effect
    // without a restart.
    TrustStore& trust = TrustStore::For(CurrentTrustKey());
    // Apply would refuse a faulty store with the same code, but without words; asking first puts
    // the reason into the log line.
    if (!trust.Fault().empty()) {
        what = trust.Fault();
        return CURLE_SSL_CACERT_BADFILE;
    }
    rc = trust.Apply(curl);
    if (rc != CURLE_OK) what = "the shared TLS store cannot be handed to libcurl";
    return rc;
}

}  // namespace

bool IsTlsFailure(int curlCode) {
    switch (curlCode) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE: return true;
        default: return false;
    }
}

bool IsHttpsUrl(const std::string& url) {
    constexpr std::string_view kHttps = "https://";
    if (url.size() < kHttps.size()) return false;
    for (size_t i = 0; i < kHttps.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return false;
    return true;
}

// Looks the sources up again at the time of the call. A file "/f" and a folder "/d" give "the
// system CAs of /f and the folder /d".
std::string DescribeCaStore() {
    const CaStore store = SystemCaStore();
    std::string text;
    if (store.file.empty() && store.dir.empty()) text = "no system CA store was found";
    else if (!store.file.empty()) text = "the system CAs of " + store.file;
    if (!store.dir.empty()) text += (store.file.empty() ? "the system CA folder " : " and the folder ") + store.dir;
    const std::string caFile = config::Settings::Get(config::Settings::kCaFile);
    if (!caFile.empty()) text += ", with CaFile " + caFile;
    const config::Brand* brand = config::ProgramBrand();
    if (brand != nullptr && !brand->tlsCasPem.empty()) text += ", with the brand's CAs";
    return text;
}

CURLcode ApplyTransferPolicy(CURL* curl, const std::string& url) {
    std::string what;
    const CURLcode rc = SetPolicy(curl, url, what);
    if (rc != CURLE_OK)
        LOG(INFO) << " Transfer policy not applied, request not sent: " << what << " (" << curl_easy_strerror(rc)
                  << ", " << static_cast<int>(rc) << ")";
    return rc;
}

CURLcode PrepareRequest(CURL* curl, const std::string& url, const RequestOptions& options) {
    // Clears every option set earlier, so callers add headers, method or a write function of their
    // own after this call. Live connections and the handle's caches survive the reset.
    curl_easy_reset(curl);
    if (CURLcode rc = ApplyTransferPolicy(curl, url); rc != CURLE_OK) return rc;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ApplyDesktopProxy(curl, url);
    // Without this libcurl may use signals to time out name lookups, which does not work in a
    // program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // No Accept-Encoding is sent, and an encoding the server sends anyway is
    // not undone: a small compressed answer never grows into a large one.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Chunked framing is still removed; otherwise the chunk sizes would end up in the body.
    curl_easy_setopt(curl, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    // Zero or less leaves redirects off, as the reset set them. A negative count never reaches
    // libcurl, where -1 would mean no limit.
    if (options.maxRedirects > 0) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    }
    if (options.connectTimeoutS > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutS);
    // Milliseconds win when both limits are given: timeoutMs 500 with timeoutS 10 ends the request
    // after half a second.
    if (options.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    else if (options.timeoutS > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutS);
    else curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kDefaultTotalTimeoutMs);
    if (options.http11) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (options.answer != nullptr) {
        // Only the flag is reset. Text already in the buffer stays in front of the new body and
        // counts towards the cap.
        options.answer->overflowed = false;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepAnswer);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, options.answer);
    }
    return CURLE_OK;
}

void GlobalInit() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished, so none goes on with
    // libcurl half initialised.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl_easy_escape needs neither a handle nor curl_global_init.
std::string EscapeQueryValue(const std::string& text) {
    // A length of 0 makes libcurl measure the string itself, which still gives an empty result for
    // empty text. "a b" becomes "a%20b".
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped) return {};
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

}  // namespace transfer
