/*
 * Swaps the object into the platform services and keeps the previous identity pointer for the
 * destructor to restore.
 */
#include "fakes/FakeMachineIdentity.h"

namespace fakes {

FakeMachineIdentity::FakeMachineIdentity()
    : saved_(platform::ReplaceService<platform::MachineIdentity>(&platform::Services::identity, this)) {}

FakeMachineIdentity::~FakeMachineIdentity() { platform::ReplaceService(&platform::Services::identity, saved_); }

}  // namespace fakes
