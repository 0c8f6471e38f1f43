/*
 * Swaps itself into the shared service table on construction and puts the previous service back on
 * destruction, so overlapping fakes must end in reverse order. Each check is looked up and
 * recorded under one lock; message and log line follow outside it.
 */
#include "fakes/FakeTrust.h"

#include "log/Log.h"

namespace fakes {

FakeTrust::FakeTrust() : saved_(platform::ReplaceService<platform::Trust>(&platform::Services::trust, this)) {}

FakeTrust::~FakeTrust() { platform::ReplaceService(&platform::Services::trust, saved_); }

platform::TrustVerdict FakeTrust::VerifyEmbeddedSignature(const std::string& path, const std::string& extraCaFile) {
    platform::TrustVerdict v;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({path, extraCaFile});
        auto it = results.find(path);
        v.result = it == results.end() ? defaultResult : it->second;
    }
    // Other results leave lastError at its default.
    if (v.result == platform::kTrustNoSignature) v.lastError = platform::kTrustNoSignature;
    v.message = platform::TrustMessage(v.result, v.lastError, path);
    LOG(INFO) << " VerifyEmbeddedSignature result is " << static_cast<int32_t>(v.result) << ", " << v.message;
    return v;
}

std::vector<FakeTrust::Call> FakeTrust::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

}  // namespace fakes
