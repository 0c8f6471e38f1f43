#include "platform/Locale.h"

#include "platform/Environment.h"
#include "platform/LocaleTable.h"

namespace platform {

namespace {
struct Parts {
    std::string language, territory, modifier;
};

// "ll_TT.codeset@modifier"
Parts Split(const std::string& locale) {
    Parts p;
    std::string s = locale;
    if (auto at = s.find('@'); at != std::string::npos) {
        p.modifier = s.substr(at + 1);
        s = s.substr(0, at);
    }
    if (auto dot = s.find('.'); dot != std::string::npos) s = s.substr(0, dot);
    if (auto us = s.find('_'); us != std::string::npos) {
        p.language = s.substr(0, us);
        p.territory = s.substr(us + 1);
    } else {
        p.language = s;
    }
    return p;
}

const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
}  // namespace

int LocaleToLanguageId(const std::string& posixLocale) {
    Parts p = Split(posixLocale);
    if (p.language.empty() || p.language == "C" || p.language == "POSIX") return 0;
    std::string full = p.language + "_" + p.territory;
    if (!p.modifier.empty()) {
        for (int i = 0; i < kLocaleRowCount; ++i)
            if (kLocaleRows[i].posix == full + "@" + p.modifier) return kLocaleRows[i].lcid;
    }
    if (!p.territory.empty()) {
        for (int i = 0; i < kLocaleRowCount; ++i)
            if (kLocaleRows[i].posix == full) return kLocaleRows[i].lcid;
    }
    const std::string prefix = p.language + "_";
    for (int i = 0; i < kLocaleRowCount; ++i)
        if (kLocaleRows[i].posix.substr(0, prefix.size()) == prefix) return kLocaleRows[i].lcid;
    return 0;
}

std::string LocaleToRegion(const std::string& posixLocale) {
    Parts p = Split(posixLocale);
    if (p.territory.size() != 2) return {};
    return p.territory;
}

PosixLocale::PosixLocale(const Environment& env) : env_(env) {}

std::string PosixLocale::ActiveLocale() const {
    for (const char* name : kVariables) {
        auto v = env_.Get(name);
        if (!v || v->empty()) continue;
        std::string first = v->substr(0, v->find(':'));
        if (!first.empty()) return first;
    }
    return {};
}

int PosixLocale::UserUiLanguageId() const { return LocaleToLanguageId(ActiveLocale()); }

std::string PosixLocale::UserRegion() const {
    for (const char* name : kVariables) {
        auto v = env_.Get(name);
        if (!v || v->empty()) continue;
        std::string region = LocaleToRegion(v->substr(0, v->find(':')));
        if (!region.empty()) return region;
    }
    return {};
}

}  // namespace platform
