#include "fakes/FakeMachineIdentity.h"

namespace fakes {

FakeMachineIdentity::FakeMachineIdentity() : saved_(platform::Os().identity) { platform::Os().identity = this; }

FakeMachineIdentity::~FakeMachineIdentity() { platform::Os().identity = saved_; }

}  // namespace fakes
