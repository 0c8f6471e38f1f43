/*
 * Turns POSIX locale names into Windows language identifiers and two-letter regions. A name is
 * split into language, territory and modifier, then matched against the rows from the most exact
 * form to the loosest. PosixLocale takes the name from the environment and reads it anew on each
 * call, so a changed variable shows at once; the Environment it refers to must outlive it.
 */
#include "platform/Locale.h"

#include <utility>

#include "platform/Environment.h"
#include "platform/LocaleTable.h"

namespace platform {

namespace {
struct Parts {
    std::string language, territory, modifier;
};

// "ll_TT.codeset@modifier"
Parts Split(const std::string& locale) {
    // The modifier goes first and the codeset next, so "sr_RS.UTF-8@latin" leaves "sr_RS" to be
    // split at the underscore.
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

int LocaleToLanguageId(const std::string& posixLocale) { return LocaleToLanguageId(posixLocale, {}); }

int LocaleToLanguageId(const std::string& posixLocale, std::span<const LocaleRow> first) {
    Parts p = Split(posixLocale);
    if (p.language.empty() || p.language == "C" || p.language == "POSIX") return 0;
    const std::span<const LocaleRow> tables[] = {first, {kLocaleRows, static_cast<size_t>(kLocaleRowCount)}};
    // Gives 0 for no match, so each step below can test the result directly and fall through to a
    // looser form.
    auto find = [&](auto&& matches) {
        for (const auto& table : tables)
            for (const LocaleRow& row : table)
                if (!row.posix.empty() && matches(row.posix)) return row.lcid;
        return 0;
    };
    std::string full = p.language + "_" + p.territory;
    if (!p.modifier.empty()) {
        const std::string withModifier = full + "@" + p.modifier;
        if (int id = find([&](std::string_view posix) { return posix == withModifier; })) return id;
    }
    if (!p.territory.empty()) {
        if (int id = find([&](std::string_view posix) { return posix == full; })) return id;
    }
    // The underscore keeps "ko" from matching "kok_IN". An unlisted territory also ends here:
    // "sv_XX" gives 1053 from the first "sv_" row.
    const std::string prefix = p.language + "_";
    return find([&](std::string_view posix) { return posix.substr(0, prefix.size()) == prefix; });
}

std::string LocaleToRegion(const std::string& posixLocale) {
    Parts p = Split(posixLocale);
    if (p.territory.size() != 2) return {};
    return p.territory;
}

PosixLocale::PosixLocale(const Environment& env, std::vector<LocaleRow> first) : env_(env), first_(std::move(first)) {}

std::string PosixLocale::ActiveLocale() const {
    for (const char* name : kVariables) {
        auto v = env_.Get(name);
        if (!v || v->empty()) continue;
        // LANGUAGE may be a list: "sv:en" gives "sv". Without a colon, find returns npos and the
        // whole value is kept.
        std::string first = v->substr(0, v->find(':'));
        if (!first.empty()) return first;
    }
    return {};
}

int PosixLocale::UserUiLanguageId() const { return LocaleToLanguageId(ActiveLocale(), first_); }

std::string PosixLocale::UserRegion() const {
    // Unlike ActiveLocale, this moves on when a locale has no two-letter territory: LANGUAGE=sv
    // with LANG=sv_SE.UTF-8 gives "SE".
    for (const char* name : kVariables) {
        auto v = env_.Get(name);
        if (!v || v->empty()) continue;
        std::string region = LocaleToRegion(v->substr(0, v->find(':')));
        if (!region.empty()) return region;
    }
    return {};
}

}  // namespace platform
