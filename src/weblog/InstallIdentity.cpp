#include "weblog/InstallIdentity.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "log/Log.h"
#include "platform/AtomicFile.h"
#include "platform/Digest.h"
#include "platform/PrivateFiles.h"
#include "weblog/StyledJson.h"

namespace weblog {

namespace {

// The lengths of the values they replace: a volume serial ("%X", eight
// digits) and an adapter address (twelve), and an MD5 digest.
constexpr size_t kClientIdDigits = 20;
constexpr size_t kUidDigits = 32;

bool IsHex(const std::string& text, size_t digits, bool upper) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [upper](char c) {
               return (c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'));
           });
}

std::optional<std::string> RandomHex(size_t digits, bool upper) {
    unsigned char bytes[32];
    const size_t size = (digits + 1) / 2;
    if (size > sizeof bytes || RAND_bytes(bytes, static_cast<int>(size)) != 1) return std::nullopt;
    std::string hex = platform::LowerHex(bytes, size).substr(0, digits);
    if (upper) std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return std::toupper(c); });
    return hex;
}

// One load-or-create at a time in the process, so two objects agree. Never
// destroyed: the reporter's sending thread may still send while the process ends.
std::mutex& FileMutex() {
    static auto* m = new std::mutex;
    return *m;
}

}  // namespace

std::optional<InstallIdentity> ParseInstallIdentity(const std::string& text) {
    Json::Value v;
    if (!ParseJson(text, v) || !v.isObject()) return std::nullopt;
    const Json::Value& clientId = v["client_id"];
    const Json::Value& uid = v["uid"];
    if (!clientId.isString() || !uid.isString()) return std::nullopt;
    InstallIdentity identity{clientId.asString(), uid.asString()};
    if (!IsHex(identity.clientId, kClientIdDigits, true) || !IsHex(identity.uid, kUidDigits, false))
        return std::nullopt;
    return identity;
}

std::string InstallIdentityText(const InstallIdentity& identity) {
    Json::Value v(Json::objectValue);
    v["client_id"] = identity.clientId;
    v["uid"] = identity.uid;
    return StyledJson(v);
}

std::optional<InstallIdentity> NewInstallIdentity() {
    auto clientId = RandomHex(kClientIdDigits, true);
    auto uid = RandomHex(kUidDigits, false);
    if (!clientId || !uid) return std::nullopt;
    return InstallIdentity{*clientId, *uid};
}

std::optional<InstallIdentity> LoadOrCreateInstallIdentity(const std::string& folder) {
    const std::string path = folder + "/" + kInstallIdentityFile;
    std::string why;
    bool stored = false;
    std::optional<InstallIdentity> identity;
    {
        std::lock_guard<std::mutex> lock(FileMutex());
        std::string text;
        if (!folder.empty() && platform::ReadOwnedFile(path, text, why)) {
            if (auto kept = ParseInstallIdentity(text)) return kept;
            why = "not an identity";
        }
        identity = NewInstallIdentity();
        if (!identity) return std::nullopt;
        stored = !folder.empty() && platform::ReplaceFileAtomically(path, InstallIdentityText(*identity), 0600);
        if (!stored) {
            // Without a file the process still keeps one identity for all its objects.
            static auto* unstored = new std::optional<InstallIdentity>;
            if (!*unstored) *unstored = identity;
            identity = *unstored;
        }
    }
    // Logged after the lock: the logger has locks of its own.
    if (stored && !why.empty()) LOG(INFO) << " weblog: " << path << " replaced (" << why << ")";
    if (!stored) LOG(INFO) << " weblog: no install identity could be kept in \"" << folder << "\"; one for this run";
    return identity;
}

}  // namespace weblog
