#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace app {

// The running main window listens on an abstract Unix socket named after its
// window class, the user and the user's runtime folder (one per session); a
// second start connects and asks it to present itself.
std::string InstanceSocketName(const std::string& windowClass, unsigned uid, const std::string& runtimeFolder);

// True when an instance answered and was asked to present its window.
bool AskRunningInstanceToPresent(const std::string& socketName);

class PresentListener {
public:
    PresentListener() = default;
    ~PresentListener();
    PresentListener(const PresentListener&) = delete;
    PresentListener& operator=(const PresentListener&) = delete;
    // onPresent runs on the listener's thread. False when the name is taken.
    bool Start(const std::string& socketName, std::function<void()> onPresent);
    void Stop();

private:
    int fd_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace app
