#pragma once
#include <cstdint>

namespace install {

// Time constants of the install subsystem. Production values; tests shorten
// them with ScopedTuning or SetTuning, never by waiting. Read and written under one lock.
struct InstallTuning {
    int64_t installerWaitStepMs = 1000;  // one of the 242 waits on an installer
    int64_t subProgramPollMs = 1000;     // pause between looks at the sub-program lists
    int subProgramPolls = 10;
    int64_t autoRunExitPauseMs = 2000;  // before the automatic run deletes its files
    int64_t subTargetDelayMs = 2000;    // between the product and its sub-program
};

InstallTuning Tuning();
void SetTuning(const InstallTuning& tuning);

// Installs a tuning for the lifetime of the object and restores the previous one.
class ScopedTuning {
public:
    explicit ScopedTuning(const InstallTuning& tuning) : saved_(Tuning()) { SetTuning(tuning); }
    ~ScopedTuning() { SetTuning(saved_); }
    ScopedTuning(const ScopedTuning&) = delete;
    ScopedTuning& operator=(const ScopedTuning&) = delete;

private:
    InstallTuning saved_;
};

}  // namespace install
