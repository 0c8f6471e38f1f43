#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/SharedText.h"

// The resumable task file beside an output file: the plan as stored, one row
// per segment. A row is a few dozen bytes; the texts the rows repeat are
// shared copies.
struct TaskFileContent {
    struct Row {
        int64_t start = 0;         // "StartPos"
        int64_t end = 0;           // "EndPos"
        int64_t downloaded = 0;    // "DownloadedPos"
        SharedText remotePath;     // "RemotePath"
        SharedText localPath;      // "LocalPath"
        int32_t status = 0;        // "TaskStatus"
        int32_t id = 0;            // "TaskId"
        int32_t requestTimes = 0;  // "RequestTimes"
    };
    int32_t taskCount = 0;      // "TasksCount"
    int64_t contentLength = 0;  // "ContentLength"
    int64_t downloadTime = 0;   // "DownloadTime"
    // "ETag" and "LastModified", after the rows; left out when empty.
    std::string etag, lastModified;
    std::vector<Row> rows;
};

// Nullopt when the file cannot be read or parsed, or has no root element.
// Elements it does not know are skipped; missing ones keep their defaults.
std::optional<TaskFileContent> ReadTaskFile(const std::string& path);
// Replaces the file atomically (mode 0644); false when it was not written.
bool WriteTaskFile(const std::string& path, const TaskFileContent& content);
