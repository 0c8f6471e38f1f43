/*
 * Separates the opt-out test from the environment lookup; an absent value, like an empty one, is
 * no opt-out.
 */
#include "report/DoNotTrack.h"

#include "platform/Environment.h"
#include "platform/Os.h"

namespace report {

bool OptsOut(const std::optional<std::string>& doNotTrack) {
    return doNotTrack && !doNotTrack->empty() && *doNotTrack != "0";
}

bool UserOptedOut() { return OptsOut(platform::Os().env->Get("DO_NOT_TRACK")); }

}  // namespace report
