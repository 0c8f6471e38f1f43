#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "download/EnumErrorCode.h"
#include "download/IDownloadProgress.h"
#include "report/UsageSink.h"

class CDownloader;

// The download engine's face to the install flow and the banner download.
class CDownLoadImpl {
public:
    // events: where the download's usage events go. receiver may be null.
    // Neither is owned.
    explicit CDownLoadImpl(report::UsageSink& events, IDownloadProgress* receiver = nullptr)
        : m_events(events), m_receiver(receiver) {}

    // Downloads url to localPath (resuming from localPath + ".xml"), watching
    // for a dead network, no data for 30 s and, on CDN addresses, too many
    // segment retries. Synchronous; returns an EnumErrorCode. cdnReport gets
    // the CDN answers that differed from the size probe's ("" when none).
    // mainPackage: report the size probe as usage events ("Download").
    // requireMinSize: a finished file below 1 MiB gives EC_FileTooSmall.
    // sizeLimit: the largest size the caller expects (the download
    // information's file size), 0 when it names none; a size probe that claims
    // more, or more than DownloadTuning::maxContentLength, gives EC_SizeRefused.
    int SuperDownloadFile(const std::string& url, const std::string& localPath, std::string& cdnReport,
                          bool mainPackage, bool requireMinSize, int64_t sizeLimit = 0);

    // Same as FuntionImpl::checkMD5.
    static int checkMD5(const std::string& path, const std::string& expectedA, const std::string& expectedB,
                        const std::string& marker);

private:
    // Watches a started download until it stops (nothing), fails (its result,
    // the downloader finished) or the remote file changed (replan set).
    std::optional<int> watch(CDownloader& d, const std::string& url, int round, std::string& cdnReport, bool& replan);
    // The result of a download that stopped by itself.
    int conclude(CDownloader& d, const std::string& url, const std::string& localPath, bool requireMinSize,
                 std::string& cdnReport);

    report::UsageSink& m_events;
    IDownloadProgress* m_receiver;
};
