/*
 * Keeps one small JSON object on disk that remembers the last day seen and a version text. Both
 * writers take the same path under one process-wide mutex: read the whole object, change their own
 * members, replace the file. That way neither loses what the other stored. A file that is missing
 * or does not parse as an object is treated as empty and written anew.
 */
#include "report/GaLogFile.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "log/Log.h"
#include "platform/PrivateFiles.h"
#include "weblog/StyledJson.h"

namespace report {

namespace {

std::mutex& FileMutex() {
    static std::mutex m;
    return m;
}

// Leaves out untouched on failure, so callers pass in an empty object and go on with it. exists
// only says that the file could be opened; it is also true when the content is unusable.
bool ReadObject(const std::string& path, Json::Value& out, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    Json::Value v;
    if (!weblog::ParseJson(text.str(), v) || !v.isObject()) return false;
    out = v;
    return true;
}

// Temporary file, flush, rename: a reader never sees half a file.
bool WriteAtomically(const std::string& path, const std::string& text) {
    // Stays in the target's folder, so the rename does not cross file systems; the process id
    // keeps two running programs from writing the same temporary file.
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    if (!platform::WriteFileNoFollow(tmp, text)) {
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string GaLogPath(const std::string& workFolder) { return workFolder + "/galog.json"; }

int UpdateGaLogDay(const std::string& workFolder, std::chrono::system_clock::time_point now) {
    const time_t t = std::chrono::system_clock::to_time_t(now);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    tm local{};
    localtime_r(&t, &local);
    const int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;

    const std::string path = GaLogPath(workFolder);
    std::unique_lock<std::mutex> lock(FileMutex());
    Json::Value obj(Json::objectValue);
    bool exists = false;
    ReadObject(path, obj, exists);
    // The isInt tests come first because asInt throws on a value it cannot convert, such as an
    // object. Looking up a missing member inserts a null, which the assignments below overwrite.
    if (exists && obj["year"].isInt() && obj["month"].isInt() && obj["day"].isInt() && obj["year"].asInt() == year &&
        obj["month"].asInt() == month && obj["day"].asInt() == day)
        return 0;
    obj["year"] = year;
    obj["month"] = month;
    obj["day"] = day;
    const bool written = WriteAtomically(path, weblog::StyledJson(obj));
    lock.unlock();  // the logger has a lock of its own
    if (!written) LOG(INFO) << " galog.json could not be written: " << path;
    return 1;
}

bool StoreGaLogVersion(const std::string& workFolder, const std::string& version) {
    std::lock_guard<std::mutex> lock(FileMutex());
    const std::string path = GaLogPath(workFolder);
    Json::Value obj(Json::objectValue);
    bool exists = false;
    ReadObject(path, obj, exists);
    obj["version"] = version;
    return WriteAtomically(path, weblog::StyledJson(obj));
}

}  // namespace report
