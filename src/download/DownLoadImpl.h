#pragma once
#include <string>

#include "download/EnumErrorCode.h"
#include "download/IDownloadProgress.h"

// The download engine's face to the install flow and the banner download.
class CDownLoadImpl {
public:
    // receiver may be null; not owned.
    explicit CDownLoadImpl(IDownloadProgress* receiver = nullptr) : m_receiver(receiver) {}

    // Downloads url to localPath (resuming from localPath + ".xml"), watching
    // for a dead network, no data for 30 s and, on CDN addresses, too many
    // segment retries. Synchronous; returns an EnumErrorCode. cdnReport gets
    // the CDN answers that differed from the size probe's ("" when none).
    // mainPackage: report the size probe as usage events ("Download").
    // requireMinSize: a finished file below 1 MiB gives EC_FileTooSmall.
    int SuperDownloadFile(const std::string& url, const std::string& localPath, std::string& cdnReport,
                          bool mainPackage, bool requireMinSize);

    // Same as FuntionImpl::checkMD5.
    static int checkMD5(const std::string& path, const std::string& expectedA, const std::string& expectedB,
                        const std::string& marker);

private:
    IDownloadProgress* m_receiver;
};
