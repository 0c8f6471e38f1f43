#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Os.h"
#include "platform/ServiceControl.h"

namespace fakes {

// Answers StopService from a table (0 for names not in it) and records the
// names asked for; installs itself into platform::Os() for its lifetime.
class FakeServiceControl final : public platform::ServiceControl {
public:
    FakeServiceControl();
    ~FakeServiceControl() override;
    FakeServiceControl(const FakeServiceControl&) = delete;
    FakeServiceControl& operator=(const FakeServiceControl&) = delete;

    int StopService(const std::string& name) override;
    std::vector<std::string> Stopped() const;

    std::map<std::string, int> results;

private:
    platform::ServiceControl* saved_;
    mutable std::mutex mutex_;
    std::vector<std::string> stopped_;
};

}  // namespace fakes
