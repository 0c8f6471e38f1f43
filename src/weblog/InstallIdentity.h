#pragma once
#include <optional>
#include <string>

namespace weblog {

// What names this installation to the collection services. Both values are
// random, made once and kept in the private folder, so nothing about the
// machine (volume, network adapter, machine-id) leaves it.
struct InstallIdentity {
    std::string clientId;  // analytics client id: 20 upper-case hexadecimal digits
    std::string uid;       // data-record uid: 32 lower-case hexadecimal digits
};

// Name of the file in the private folder; a JSON object with the text
// members "client_id" and "uid", in the JSON library's styled form.
inline constexpr const char* kInstallIdentityFile = "install_id.json";

// The identity of the file's text; nothing unless both members have exactly
// their shape.
std::optional<InstallIdentity> ParseInstallIdentity(const std::string& text);
std::string InstallIdentityText(const InstallIdentity& identity);
// Fresh values from OpenSSL's random generator; nothing when it has none.
std::optional<InstallIdentity> NewInstallIdentity();

// The identity kept in folder. A missing, damaged or wrong-shaped file, or
// one we would not have written (a link, another owner, writable by others),
// is replaced by a new identity. When folder is empty or cannot be written,
// one identity made then serves the rest of the process. Nothing only when
// no random bytes are available. Safe to call from any thread.
std::optional<InstallIdentity> LoadOrCreateInstallIdentity(const std::string& folder);

}  // namespace weblog
