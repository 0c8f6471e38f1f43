#pragma once
#include <cstdint>

#include "download/IDownloadProgress.h"

namespace install {
class InstallHost;
class InstallSession;
}  // namespace install

namespace ui {

class Presenter;

// Turns the bytes of the main package and the tool kit's sub-programs into
// the window's percent (0 to 80 for the downloads) and posts it; tells the
// presenter the main package's bytes. Any download thread.
class ProgressMeter final : public IDownloadProgress {
public:
    ProgressMeter(install::InstallSession& session, install::InstallHost& host, Presenter& presenter)
        : session_(session), host_(host), presenter_(presenter) {}

    void OnDownloadProgress(int64_t downloaded, int64_t total) override;

private:
    install::InstallSession& session_;
    install::InstallHost& host_;
    Presenter& presenter_;
};

}  // namespace ui
