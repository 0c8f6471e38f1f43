#include "platform/Os.h"

#include "platform/Clock.h"
#include "platform/Disks.h"
#include "platform/Environment.h"
#include "platform/FileRegistry.h"
#include "platform/Folders.h"
#include "platform/Locale.h"
#include "platform/MachineIdentity.h"
#include "platform/Network.h"
#include "platform/Processes.h"
#include "platform/ServiceControl.h"
#include "platform/SystemInfo.h"
#include "platform/Trust.h"

namespace platform {

namespace {
// Built once, never destroyed: worker threads may still use them at exit.
Services MakeLinuxServices() {
    static auto* clock = new SystemClock();
    static auto* env = new LinuxEnvironment();
    static auto* folders = new LinuxFolders(*env);
    static auto* locale = new PosixLocale(*env);
    static auto* network = new LinuxNetwork();
    static auto* registry = new FileRegistry(folders->RegistryFolder());
    static auto* system = new LinuxSystemInfo();
    static auto* identity = new LinuxMachineIdentity();
    static auto* processes = new LinuxProcesses(*env);
    static auto* serviceControl = new SystemdServiceControl(*env, *clock);
    static auto* disks = new LinuxDisks();
    static auto* trust = new OpenSslTrust(*clock);
    Services s;
    s.clock = clock;
    s.env = env;
    s.folders = folders;
    s.locale = locale;
    s.network = network;
    s.registry = registry;
    s.system = system;
    s.identity = identity;
    s.processes = processes;
    s.serviceControl = serviceControl;
    s.disks = disks;
    s.trust = trust;
    return s;
}
}  // namespace

Services& Os() {
    static Services services = MakeLinuxServices();
    return services;
}

}  // namespace platform
