#pragma once
#include <string>

namespace platform {

class Clock;
class Environment;

// Stopping a system service of the maker before its product is installed.
class ServiceControl {
public:
    virtual ~ServiceControl() = default;
    // Stops the service if it is running and waits until it reports stopped.
    // 0 not running, or stopped; 1 the service manager cannot be reached;
    // 2 there is no such service; 3 its state cannot be read; 4 the stop
    // request failed.
    virtual int StopService(const std::string& name) = 0;
};

// systemd units (name + ".service" unless the name has a suffix), driven
// through systemctl. After a stop the state is polled every 100 ms of the
// clock for at most 30 s.
class SystemdServiceControl final : public ServiceControl {
public:
    SystemdServiceControl(const Environment& env, Clock& clock, std::string systemctl = "systemctl");
    int StopService(const std::string& name) override;

private:
    const Environment& env_;
    Clock& clock_;
    std::string systemctl_;
};

// The service that belongs to a product: 6 "CorvalightAgentService",
// 105 "CorvalightKeeperService", none (empty) for any other Software_id.
std::string ProductServiceName(int softwareId);

// Stops the product's service through Os().serviceControl: 0 when there is
// none or it was stopped, else the codes of StopService.
int StopProductService(int softwareId);

}  // namespace platform
