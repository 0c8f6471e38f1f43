/*
 * Takes over the platform's service-control slot when constructed and puts the saved one back when
 * destroyed, so nested instances must end in reverse order.
 */
#include "fakes/FakeServiceControl.h"

namespace fakes {

FakeServiceControl::FakeServiceControl()
    : saved_(platform::ReplaceService<platform::ServiceControl>(&platform::Services::serviceControl, this)) {}

FakeServiceControl::~FakeServiceControl() { platform::ReplaceService(&platform::Services::serviceControl, saved_); }

int FakeServiceControl::StopService(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_.push_back(name);
    // Writers of results take no lock, so fill it before other threads call.
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
}

std::vector<std::string> FakeServiceControl::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

}  // namespace fakes
