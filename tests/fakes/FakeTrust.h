#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Os.h"
#include "platform/Trust.h"

namespace fakes {

// Answers the signature check from a table of paths (defaultResult for the
// others), with the real messages and log line; records every call.
// Installs itself into platform::Os() for its lifetime.
class FakeTrust final : public platform::Trust {
public:
    struct Call {
        std::string path, extraCaFile;
    };

    FakeTrust();
    ~FakeTrust() override;
    FakeTrust(const FakeTrust&) = delete;
    FakeTrust& operator=(const FakeTrust&) = delete;

    platform::TrustVerdict VerifyEmbeddedSignature(const std::string& path, const std::string& extraCaFile) override;
    std::vector<Call> Calls() const;

    uint32_t defaultResult = platform::kTrustOk;
    std::map<std::string, uint32_t> results;

private:
    platform::Trust* saved_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace fakes
