#include <gtest/gtest.h>

#include "download/DownloadTuning.h"
#include "download/formatSize.h"

TEST(FormatSize, Table) {
    struct Row {
        int64_t bytes;
        const char* parts;
        const char* text;
    } rows[] = {
        {0, "", "0.00B"},
        {100, "100B", "100B"},
        {1024, "1024B", "1024B"},  // comparisons are strict
        {1536, "1K512B", "1.5K"},
        {1048576, "1024K", "1024K"},
        {1572864, "1M512K", "1.5M"},                            // 1.5 MiB
        {3221225472LL, "3G", "3G"},                             // 3 GiB
        {1073741824LL + 1023LL * 1048576, "1G1023M", "1.99G"},  // fraction cut, not rounded
        {5368709120LL + 1, "5G1B", "5G"},                       // fraction from the next unit only
        {-5, "", "0.00B"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(FuntionImpl::formatSizeParts(r.bytes), r.parts);
        EXPECT_EQ(FuntionImpl::formatSize(r.bytes), r.text);
    }
}

// The count has a floor: 1 and 2 processors both give 4.
TEST(DownloadThreadCount, ScalesWithProcessors) {
    struct Row {
        int processors, threads;
    } rows[] = {{1, 4}, {2, 4}, {8, 12}, {16, 25}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.processors);
        EXPECT_EQ(DownloadThreadCount(r.processors), r.threads);
    }
}
