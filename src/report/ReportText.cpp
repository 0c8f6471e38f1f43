/*
 * Derives short tags from a file name, a language name and a site number, and builds the query
 * text and the JSON record that carry such values. The functions share no state and work from
 * their arguments alone. For a record, FunnelActions or FunnelExActions makes the inner object
 * first, and FunnelRecordText then nests it under "actions" and turns the whole into text.
 */
#include "report/ReportText.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "weblog/StyledJson.h"

namespace report {

// "setup_full_ab12.exe" gives "ab12". "my_app.v2_x" gives an empty text, because its last dot
// stands before its last underscore.
std::string CrossEndIdOf(const std::string& fileName) {
    const auto underscore = fileName.rfind('_');
    const auto dot = fileName.rfind('.');
    if (underscore == std::string::npos || dot == std::string::npos || dot < underscore) return {};
    return fileName.substr(underscore + 1, dot - underscore - 1);
}

std::pair<std::string, std::string> SplitLanguageName(const std::string& name) {
    // Only the first underscore splits, so "A_B_C" gives "A" and "B_C".
    const auto p = name.find('_');
    if (p == std::string::npos) return {"Unknown", "Unknown"};
    return {name.substr(0, p), name.substr(p + 1)};
}

std::string TrafficTypeOf(int siteId) {
    static const int kPaid[] = {2, 8, 74, 84, 206, 293, 305, 338};
    return std::find(std::begin(kPaid), std::end(kPaid), siteId) != std::end(kPaid) ? "PPC" : "SEO";
}

// With the table "7=base|abc>x|def>y" and site 7, an address containing "DEF" gives "y", and one
// with neither marker gives "base". Only the address is lower-cased, so markers must be written in
// lower case to match.
std::string ChannelTagOf(int siteId, const std::string& extraDownloadUrl, const std::string& table) {
    std::string lower = extraDownloadUrl;
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string wanted = std::to_string(siteId);
    std::istringstream entries(table);
    for (std::string entry; std::getline(entries, entry, ';');) {
        const auto eq = entry.find('=');
        // The site is compared as text, so "07=tag" or " 7=tag" does not match site 7. The first
        // matching entry decides; later ones for the same site are not reached.
        if (eq == std::string::npos || entry.substr(0, eq) != wanted) continue;
        std::istringstream parts(entry.substr(eq + 1));
        std::string tag;
        std::getline(parts, tag, '|');
        for (std::string alt; std::getline(parts, alt, '|');) {
            const auto gt = alt.find('>');
            // An empty marker would be found in every address and hide the alternatives after it,
            // so it is skipped like one without ">".
            if (gt == std::string::npos || gt == 0) continue;
            if (lower.find(alt.substr(0, gt)) != std::string::npos) return alt.substr(gt + 1);
        }
        return tag;
    }
    return wanted;
}

// Each field starts with "&", the first included, so the result continues a query rather than
// opening one. The action goes in twice, as a parameter and as the event name "en".
std::string BuildAnalyticsQuery(const AnalyticsFields& f) {
    std::string q;
    q += "&tid=" + f.measurementId;
    q += "&ep.qv_productname=Downloader";
    q += "&ep.qv_productversion=" + f.toolsVersion;
    q += "&ep.qv_category=" + f.category;
    q += "&ep.qv_action=" + f.action;
    q += "&ep.qv_label=" + f.label;
    q += "&en=" + f.action;
    q += "&ep.cd1=" + f.toolsVersion;
    q += "&ep.cd2=" + f.trafficType;
    q += "&ep.cd3=" + f.channelTag;
    q += "&ep.cd4=" + f.productName;
    q += "&ep.cd5=" + f.countryPart;
    q += "&ep.cd6=" + f.languagePart;
    q += "&ep.cd7=" + f.osText;
    // The flag is inverted here: toolkit gives "0", everything else "1".
    q += "&ep.cd8=" + std::string(f.toolkit ? "0" : "1");
    return q;
}

Json::Value FunnelActions(const std::string& eventType, const std::string& coreFuncName, int step,
                          const std::string& category, const std::string& action, const std::string& label) {
    Json::Value actions(Json::objectValue);
    actions["event_category"] = category;
    actions["event_action"] = action;
    actions["event_label"] = label;
    // Without a core function name the step is dropped, whatever number the caller passed.
    if (!coreFuncName.empty()) {
        actions["core_func_name"] = coreFuncName;
        actions["func_step"] = step;
    }
    actions["event_type"] = eventType.empty() ? std::string("event") : eventType;
    return actions;
}

Json::Value FunnelExActions(const std::string& category, const std::string& action,
                            const std::map<std::string, std::string>& values) {
    Json::Value actions(Json::objectValue);
    actions["event_type"] = "event";
    actions["event_category"] = category;
    actions["event_action"] = action;
    // Entries are set after the fixed members, so a key such as "event_action" replaces the value
    // set above.
    for (const auto& [key, value] : values)
        if (!key.empty()) actions[key] = value;
    return actions;
}

std::string FunnelRecordText(const FunnelFields& f, const Json::Value& actions) {
    Json::Value rec(Json::objectValue);
    rec["is_new"] = f.isNew;
    rec["brand"] = "PC";
    rec["model"] = "PC";
    rec["product"] = f.product;
    rec["product_version"] = f.productVersion;
    rec["email"] = "";
    rec["phone"] = "";
    rec["cross_end_id"] = f.crossEndId;
    // One id fills both members, so they are equal in each record.
    rec["rnclid"] = f.crossEndId;
    rec["source_type"] = "downloader";
    rec["tools_version"] = f.toolsVersion;
    rec["tools_lang"] = f.toolsLang;
    rec["kit_type"] = f.kitType;
    rec["actions"] = actions;
    rec["pid"] = f.pid;
    return weblog::StyledJson(rec);
}

}  // namespace report
