#include "fakes/FakeServiceControl.h"

namespace fakes {

FakeServiceControl::FakeServiceControl() : saved_(platform::Os().serviceControl) {
    platform::Os().serviceControl = this;
}

FakeServiceControl::~FakeServiceControl() { platform::Os().serviceControl = saved_; }

int FakeServiceControl::StopService(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_.push_back(name);
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
}

std::vector<std::string> FakeServiceControl::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

}  // namespace fakes
