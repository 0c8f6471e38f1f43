/*
 * Maps the bytes of the current download onto its slice of the progress bar and posts the value to
 * the window. The session's tool kit flag, file index and sub-program count pick the slice, so
 * that successive files carry on where the previous one stopped.
 */
#include "ui/ProgressMeter.h"

#include "install/InstallHost.h"
#include "install/InstallSession.h"
#include "queries/WindowMessages.h"
#include "report/Events.h"
#include "ui/UiContext.h"

namespace ui {

void ProgressMeter::OnDownloadProgress(int64_t downloaded, int64_t total) {
    const int file = session_.subProgramCounter.load();
    const size_t programs = session_.SubPrograms().Size();
    int base = 0, span = 80;
    if (session_.toolkit.load()) {
        if (file == 0) span = 40;
        else if (file == 1 && programs == 1) base = 40, span = 40;
        else if (file == 1 && programs == 2) base = 40, span = 20;
        else if (file == 2 && programs == 2) base = 60, span = 20;
    }
    // With two sub-programs, file 1 at 50 of 100 bytes gives 0.5 * 20 + 40 = 60 - 10 = 50. An
    // unknown total stays at base.
    float share = total > 0 ? static_cast<float>(downloaded) / static_cast<float>(total) * span : 0.0f;
    int value = static_cast<int>(share + base);
    if (value < 0) value = 0;
    const bool mainPackage = !session_.toolkit.load() || file == 0;
    int64_t expected = 0;
    // The exchange succeeds only while the stored size is 0, so the first nonzero total is kept
    // and reported once.
    if (mainPackage && session_.packageSize.compare_exchange_strong(expected, total) && total != 0) {
        report::events::PackageSize(host_.UsageEvents(), total);
    }
    if (mainPackage) presenter_.OnBytes(downloaded, total);
    host_.PostWindowMessage(MSG_PROGRESS, value);
}

}  // namespace ui
