#pragma once

// Results of the download operations. Values reach usage events ("error%d"),
// so they never change meaning; values not listed are not used.
enum EnumErrorCode : int {
    EC_Success = 1,
    EC_GetSizeFailed = 6,        // the size probe failed 5 times
    EC_OpenLocalFileFailed = 7,  // the output file could not be opened
    EC_NoThreads = 8,            // no download thread could be created
    EC_NetworkDown = 9,          // the system reports no network
    EC_NoSpeed = 10,             // no byte for the no-data limit (30 s), or below the speed floor (1 KiB/s over 60 s)
    EC_CdnFailed = 11,           // a CDN download needed too many segment retries
    EC_Incomplete = 12,          // the downloader stopped before all bytes arrived
    EC_TooManyRedirects = 13,    // the last size probe ended with libcurl's code 47
    EC_FileTooSmall = 15,        // the finished file is below 1 MiB where a minimum was asked for
    EC_SizeRefused = 16,         // the size probe claimed more than the download may be
    EC_RangesRefused = 17,       // the server honours no ranges and does not send the whole file either
    EC_TrafficLimit = 18,        // more than four times the file asked for or received
};
