#include "queries/QueryTestSupport.h"

#include <openssl/evp.h>

#include <algorithm>

#include "config/TestSettings.h"

namespace qtest {

namespace {

DownloadTuning ShortTuning() {
    DownloadTuning t = GetDownloadTuning();
    t.httpGetTimeoutMs = SimEnvironment::kShortTimeoutMs;
    t.probeRetryDelayMs = 10;  // banner downloads of missing files
    return t;
}

}  // namespace

report::RecordingSink& Usage() {
    // Created on first use and never deleted, so references to it stay valid until the process
    // ends.
    static auto* sink = new report::RecordingSink();
    return *sink;
}

std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const auto& c : qtest::Usage().Calls())
        if (c.kind == "event") out.push_back(c.category + "|" + c.action + "|" + c.label);
    return out;
}

std::string Base64(const std::string& text) {
    // Every started group of three bytes takes four characters, and EVP_EncodeBlock also writes a
    // closing NUL. Four bytes of text need 4 * 2 + 1 = 9; the call returns 8 and the resize drops
    // the NUL.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

SimEnvironment::SimEnvironment() : tuning(ShortTuning()) {
    qtest::Usage().Clear();
    host.workFolder = os.folders.temp + "/Sample_setup";
    WriteSettings();
}

void SimEnvironment::WriteSettings(const std::string& extraSettings,
                                   const std::map<std::string, std::string>& endpoints) {
    const std::string hostPort = "127.0.0.1:" + std::to_string(sim.Port());
    std::map<std::string, std::string> keys = {
        {"UpdateHost", hostPort},
        {"DataServiceTestHost", hostPort},
        {"DataServiceScheme", "http"},
        {"DataSignKey", "0123456789abcdef"},
        {"GeoJsonUrlBase64", Base64(sim.Url("/geo/json"))},
        {"KitServiceHost", hostPort},
        {"KitServiceHostAlt", "localhost:" + std::to_string(sim.Port())},
        {"KitServiceScheme", "http"},
    };
    // Applied after the defaults, so a caller's entry replaces the one of the same name.
    for (const auto& [k, v] : endpoints) keys[k] = v;
    std::string ini = "[Settings]\nTestEnv=1\n" + extraSettings + "\n[Endpoints]\n";
    for (const auto& [k, v] : keys) ini += k + "=" + v + "\n";
    os.WriteTestSettings(ini);
    FuntionImpl::ReloadTestSettings();
}

void SimEnvironment::Answer(const std::string& path, const std::string& body, int status, int count, int delayMs,
                            bool close) {
    Json::Value a;
    a["path"] = path;
    a["status"] = status;
    a["body"] = body;
    a["count"] = count;
    a["delay_ms"] = delayMs;
    a["close"] = close;
    sim.Answer(a);
}

}  // namespace qtest
