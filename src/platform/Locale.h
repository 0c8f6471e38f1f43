#pragma once
#include <string>

namespace platform {

class Environment;

// The user's interface language as a Windows language identifier, and region.
class Locale {
public:
    virtual ~Locale() = default;
    // 0 when nothing is known.
    virtual int UserUiLanguageId() const = 0;
    // Two-letter territory code ("SE"), empty when unknown.
    virtual std::string UserRegion() const = 0;
};

// Reads LANGUAGE, LC_ALL, LC_MESSAGES, LANG in that order.
class PosixLocale final : public Locale {
public:
    explicit PosixLocale(const Environment& env);
    int UserUiLanguageId() const override;
    std::string UserRegion() const override;

private:
    std::string ActiveLocale() const;
    const Environment& env_;
};

// "sv_SE.UTF-8" -> 1053; "sv" -> 1053 (the language's main identifier);
// "C", "POSIX" and unknown locales -> 0.
int LocaleToLanguageId(const std::string& posixLocale);
// "sv_SE.UTF-8" -> "SE"; no territory -> "".
std::string LocaleToRegion(const std::string& posixLocale);

}  // namespace platform
