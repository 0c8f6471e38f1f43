/*
 * Holds the process-wide set of pointers to the OS services. The first use builds the Linux
 * implementations and stores their addresses; after that callers copy the set out, install another
 * or exchange a single member. The lock covers the pointers, not the calls made through them. A
 * service put in later is not owned here, so it must live until no copy of the set can still lead
 * to it.
 */
#include "platform/Os.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/Disks.h"
#include "platform/Environment.h"
#include "platform/FileRegistry.h"
#include "platform/Folders.h"
#include "platform/Locale.h"
#include "platform/Locked.h"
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
    // The order matters, since these are initialised as control passes them: folders, locale,
    // processes and serviceControl take env, registry asks folders for its path, and
    // serviceControl and trust take the clock.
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

// Never destroyed either: threads may still read it while the process ends.
Locked<Services>& Current() {
    // A local static is initialised once even when several threads arrive together, so they all
    // get the same set.
    static auto* services = new Locked<Services>(MakeLinuxServices());
    return *services;
}
}  // namespace

Services Os() { return Current().Get(); }

void SetOs(const Services& services) { Current().Set(services); }

template <class T>
T* ReplaceService(T* Services::*member, T* service) {
    // Reading the old pointer and writing the new one happen under one lock. Os() followed by
    // SetOs() could undo a swap that another thread made in between.
    return Current().Update([&](Services& s) { return std::exchange(s.*member, service); });
}

// The template's body is in this file, so other files can link only against the instantiations
// listed here. A new member of Services needs its own line before ReplaceService can be used on it
// elsewhere.
template Clock* ReplaceService(Clock* Services::*, Clock*);
template Environment* ReplaceService(Environment* Services::*, Environment*);
template Folders* ReplaceService(Folders* Services::*, Folders*);
template Locale* ReplaceService(Locale* Services::*, Locale*);
template Network* ReplaceService(Network* Services::*, Network*);
template Registry* ReplaceService(Registry* Services::*, Registry*);
template SystemInfo* ReplaceService(SystemInfo* Services::*, SystemInfo*);
template MachineIdentity* ReplaceService(MachineIdentity* Services::*, MachineIdentity*);
template Processes* ReplaceService(Processes* Services::*, Processes*);
template ServiceControl* ReplaceService(ServiceControl* Services::*, ServiceControl*);
template Disks* ReplaceService(Disks* Services::*, Disks*);
template Trust* ReplaceService(Trust* Services::*, Trust*);

}  // namespace platform
