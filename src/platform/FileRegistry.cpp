#include "platform/FileRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <thread>

#include <json/json.h>

#include "log/Log.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/PrivateFiles.h"
#include "text/Text.h"

namespace platform {

const char* HiveName(Hive hive) { return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"; }

namespace {

// "\Software\\Foo\" -> "Software\Foo"
std::string CleanKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '/') c = '\\';
        // Drops leading and repeated separators, so "/Software//Foo/" has at most one "\" left at
        // its end for the loop below.
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

class FileLock {
public:
    FileLock(const std::string& path, bool exclusive) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct Hivefile {
    // Starts as an empty object, so a missing or damaged hive can be searched and filled like any
    // other.
    Json::Value root{Json::objectValue};
    bool damaged = false;
};

// jsoncpp throws when a non-object is indexed by name, so a hive whose keys or
// values have another shape is treated as damaged rather than read.
bool WellShaped(const Json::Value& root) {
    if (!root.isObject()) return false;
    // A missing "keys" or "values" is accepted: the lookups take it as having no entries.
    if (!root.isMember("keys")) return true;
    const Json::Value& keys = root["keys"];
    if (!keys.isObject()) return false;
    for (const auto& key : keys) {
        if (!key.isObject()) return false;
        if (!key.isMember("values")) continue;
        const Json::Value& values = key["values"];
        if (!values.isObject()) return false;
        for (const auto& value : values) {
            if (!value.isObject()) return false;
        }
    }
    return true;
}

// A planted link must not make us read, or later replace, another file.
std::string ReadNoFollow(const std::string& path) {
    const int fd = OpenNoFollow(path);
    if (fd < 0) return {};
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

Hivefile Load(const std::string& path) {
    Hivefile h;
    const std::string text = ReadNoFollow(path);
    if (text.empty()) return h;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    Json::Value v;
    std::string err;
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &err) || !WellShaped(v)) {
        LOG(INFO) << " Registry file damaged, read as empty: " << path;
        h.damaged = true;
        return h;
    }
    h.root = v;
    return h;
}

}  // namespace

FileRegistry::FileRegistry(std::string folder) : folder_(std::move(folder)) {}

std::string FileRegistry::HiveFile(Hive hive) const { return folder_ + "/" + HiveName(hive) + ".json"; }

namespace {

// Runs fn on the hive's JSON under the lock; writes the file back when fn
// answers true. The answer of the whole call is fn's second output.
// The hive's folder is ours alone (0700). One that an earlier version made
// 0755 is closed; another user's, or a link, is refused.
bool PrepareHiveFolder(const std::string& folder) {
    std::string why = PreparePrivateFolder(folder);
    struct stat st {};
    if (!why.empty() && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        ::chmod(folder.c_str(), 0700) == 0)
        why = PreparePrivateFolder(folder);
    if (why.empty()) return true;
    LOG(INFO) << " Registry folder cannot be made: " << folder << ": " << why;
    return false;
}

template <typename Fn>
bool Modify(const std::string& folder, const std::string& file, Fn fn) {
    if (!PrepareHiveFolder(folder)) return false;
    FileLock lock(file + ".lock", true);
    if (!lock.ok()) return false;
    Hivefile h = Load(file);
    bool result = false;
    if (!fn(h.root, result)) return result;
    if (h.damaged) {
        // Keep the unreadable file for a person to look at rather than overwrite it.
        ::rename(file.c_str(), (file + ".damaged").c_str());
    }
    Json::StreamWriterBuilder w;
    w["indentation"] = "  ";
    if (!ReplaceFileAtomically(file, Json::writeString(w, h.root) + "\n", 0600)) {
        LOG(INFO) << " Registry file cannot be written: " << file;
        return false;
    }
    return result;
}

// Runs fn on the hive under a shared lock and returns its answer by value. The parsed root dies
// with this call, so fn must not return a pointer or reference into it.
template <typename Fn>
auto Read(const std::string& file, Fn fn) {
    FileLock lock(file + ".lock", false);
    Hivefile h = Load(file);
    return fn(static_cast<const Json::Value&>(h.root));
}

const Json::Value* FindKey(const Json::Value& root, const std::string& key) {
    // Indexing a const object by a missing name gives a null value and adds nothing, so the
    // isObject test also covers a hive without "keys".
    const Json::Value& keys = root["keys"];
    if (!keys.isObject()) return nullptr;
    const std::string id = text::Lower(CleanKey(key));
    if (!keys.isMember(id)) return nullptr;
    return &keys[id];
}

const Json::Value* FindValue(const Json::Value& root, const std::string& key, const std::string& name) {
    const Json::Value* k = FindKey(root, key);
    if (!k) return nullptr;
    const Json::Value& values = (*k)["values"];
    if (!values.isObject() || !values.isMember(text::Lower(name))) return nullptr;
    return &values[text::Lower(name)];
}

// Adds the key and each missing parent as separate entries: "Software\Foo" gives "software" and
// then "software\foo". Entries already there keep their values.
void EnsureKey(Json::Value& root, const std::string& key) {
    const std::string clean = CleanKey(key);
    Json::Value& keys = root["keys"];
    size_t pos = 0;
    while (true) {
        size_t next = clean.find('\\', pos);
        std::string part = clean.substr(0, next);
        std::string id = text::Lower(part);
        if (!keys.isMember(id)) {
            // The index is lower case, so "path" keeps the spelling used when the key was first
            // created.
            keys[id]["path"] = part;
            keys[id]["values"] = Json::Value(Json::objectValue);
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
}

}  // namespace

bool FileRegistry::KeyExists(Hive hive, const std::string& key) {
    return Read(HiveFile(hive), [&](const Json::Value& root) { return FindKey(root, key) != nullptr; });
}

bool FileRegistry::CreateKey(Hive hive, const std::string& key) {
    // A key of separators alone cleans to nothing and would otherwise be stored under an empty
    // index.
    if (CleanKey(key).empty()) return false;
    // Saves rewriting the file for a known key. The lock is released before Modify takes its own,
    // but a key made in between does no harm, as EnsureKey adds only what is missing.
    if (KeyExists(hive, key)) return true;
    return Modify(folder_, HiveFile(hive), [&](Json::Value& root, bool& result) {
        EnsureKey(root, key);
        result = true;
        return true;
    });
}

std::optional<std::string> FileRegistry::GetString(Hive hive, const std::string& key, const std::string& name) {
    return Read(HiveFile(hive), [&](const Json::Value& root) -> std::optional<std::string> {
        const Json::Value* v = FindValue(root, key, name);
        // A value of another type counts as absent, with no conversion: a REG_MULTI_SZ gives
        // nullopt here.
        if (!v || (*v)["type"].asString() != "REG_SZ" || !(*v)["data"].isString()) return std::nullopt;
        return (*v)["data"].asString();
    });
}

std::optional<std::vector<std::string>> FileRegistry::GetMultiString(Hive hive, const std::string& key,
                                                                     const std::string& name) {
    return Read(HiveFile(hive), [&](const Json::Value& root) -> std::optional<std::vector<std::string>> {
        const Json::Value* v = FindValue(root, key, name);
        if (!v || (*v)["type"].asString() != "REG_MULTI_SZ" || !(*v)["data"].isArray()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& item : (*v)["data"]) out.push_back(item.asString());
        return out;
    });
}

namespace {
bool SetValue(const std::string& folder, const std::string& file, const std::string& key, const std::string& name,
              const char* type, const Json::Value& data) {
    return Modify(folder, file, [&](Json::Value& root, bool& result) {
        const std::string id = text::Lower(CleanKey(key));
        Json::Value& keys = root["keys"];
        if (!keys.isObject() || !keys.isMember(id)) {
            result = false;
            return false;
        }
        Json::Value& value = keys[id]["values"][text::Lower(name)];
        value["name"] = name;
        value["type"] = type;
        value["data"] = data;
        result = true;
        return true;
    });
}
}  // namespace

bool FileRegistry::SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    return SetValue(folder_, HiveFile(hive), key, name, "REG_SZ", Json::Value(value));
}

bool FileRegistry::SetMultiString(Hive hive, const std::string& key, const std::string& name,
                                  const std::vector<std::string>& value) {
    Json::Value arr(Json::arrayValue);
    for (const auto& s : value) arr.append(s);
    return SetValue(folder_, HiveFile(hive), key, name, "REG_MULTI_SZ", arr);
}

// Removes the value alone; its key stays even when no values are left. A missing key or value
// gives false without a write.
bool FileRegistry::DeleteValue(Hive hive, const std::string& key, const std::string& name) {
    return Modify(folder_, HiveFile(hive), [&](Json::Value& root, bool& result) {
        const std::string id = text::Lower(CleanKey(key));
        Json::Value& keys = root["keys"];
        if (!keys.isObject() || !keys.isMember(id) || !keys[id]["values"].isMember(text::Lower(name))) {
            result = false;
            return false;
        }
        keys[id]["values"].removeMember(text::Lower(name));
        result = true;
        return true;
    });
}

}  // namespace platform
