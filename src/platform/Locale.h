#pragma once
#include <span>
#include <string>
#include <vector>

#include "platform/LocaleTable.h"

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

// Reads LANGUAGE, LC_ALL, LC_MESSAGES, LANG in that order. The caller's rows
// (the program's languages) are matched before the built-in table.
class PosixLocale final : public Locale {
public:
    explicit PosixLocale(const Environment& env, std::vector<LocaleRow> first = {});
    int UserUiLanguageId() const override;
    std::string UserRegion() const override;

private:
    std::string ActiveLocale() const;
    const Environment& env_;
    std::vector<LocaleRow> first_;
};

// "sv_SE.UTF-8" -> 1053; "sv" -> 1053 (the language's main identifier);
// "C", "POSIX" and unknown locales -> 0.
int LocaleToLanguageId(const std::string& posixLocale);
// The same with `first` searched before the built-in table at every step.
int LocaleToLanguageId(const std::string& posixLocale, std::span<const LocaleRow> first);
// "sv_SE.UTF-8" -> "SE"; no territory -> "".
std::string LocaleToRegion(const std::string& posixLocale);

}  // namespace platform
