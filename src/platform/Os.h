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
// The set is read and written only under its lock, so a swap never tears.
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

// A copy of the current set, taken under its lock: platform::Os().clock->NowMs().
Services Os();
// Installs a whole set under the lock.
void SetOs(const Services& services);
// Puts one service in place under the lock and answers the one it replaced
// (ReplaceService(&Services::clock, &fake)).
template <class T>
T* ReplaceService(T* Services::*member, T* service);

// Restores the previous service set when it goes out of scope.
class ScopedServices {
public:
    ScopedServices() : saved_(Os()) {}
    ~ScopedServices() { SetOs(saved_); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services saved_;
};

// One service in place for the lifetime of the object; the previous one comes back.
template <class T>
class ScopedService {
public:
    ScopedService(T* Services::*member, T* service) : member_(member), saved_(ReplaceService(member, service)) {}
    ~ScopedService() { ReplaceService(member_, saved_); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    T* Services::*member_;
    T* saved_;
};

}  // namespace platform
