#pragma once

namespace platform {

class Clock;
class Disks;
class Environment;
class Folders;
class Locale;
class MachineIdentity;
class Network;
class Processes;
class Registry;
class ServiceControl;
class SystemInfo;
class Trust;

// The OS services the program uses. Os() starts with the real Linux ones;
// tests swap single members (see tests/fakes) and restore them afterwards.
struct Services {
    Clock* clock = nullptr;
    Environment* env = nullptr;
    Folders* folders = nullptr;
    Locale* locale = nullptr;
    Network* network = nullptr;
    Registry* registry = nullptr;
    SystemInfo* system = nullptr;
    MachineIdentity* identity = nullptr;
    Processes* processes = nullptr;
    ServiceControl* serviceControl = nullptr;
    Disks* disks = nullptr;
    Trust* trust = nullptr;
};

Services& Os();

// Restores the previous service set when it goes out of scope.
class ScopedServices {
public:
    ScopedServices() : saved_(Os()) {}
    ~ScopedServices() { Os() = saved_; }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services saved_;
};

}  // namespace platform
