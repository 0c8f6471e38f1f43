#pragma once
#include <cstdint>

// Receives download progress on the thread that runs SuperDownloadFile.
// Implementations must not block (the main window posts a message).
class IDownloadProgress {
public:
    virtual ~IDownloadProgress() = default;
    virtual void OnDownloadProgress(int64_t downloaded, int64_t total) = 0;
};
