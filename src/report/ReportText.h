#pragma once
#include <json/json.h>

#include <map>
#include <string>
#include <utility>

// Pure helpers of the usage reporter.
namespace report {

// The text between the last "_" and the last "." of a file name (no folder);
// empty when there is no "_" or no "." after it.
std::string CrossEndIdOf(const std::string& fileName);

// "English_United States" -> {"English", "United States"}; both "Unknown"
// when there is no "_".
std::pair<std::string, std::string> SplitLanguageName(const std::string& uiLanguageName);

// "PPC" for the paid sites, "SEO" for all others.
std::string TrafficTypeOf(int siteId);

// Channel tag of a site from the table text of the settings: entries
// "site=tag" separated by ";", a tag optionally followed by alternatives
// "|marker>tag" chosen when the lower-cased extra download address contains
// the marker (first match wins). Sites not in the table give their number.
std::string ChannelTagOf(int siteId, const std::string& extraDownloadUrl, const std::string& table);

struct AnalyticsFields {
    std::string measurementId, toolsVersion;
    std::string category, action, label;
    std::string trafficType, channelTag, productName, countryPart, languagePart, osText;
    bool toolkit = false;
};
// The query handed to SendGA4, values inserted as they are.
std::string BuildAnalyticsQuery(const AnalyticsFields& f);

// "actions" of a funnel call: the event texts, "core_func_name" and
// "func_step" only with a core function name, "event_type" ("event" when empty).
Json::Value FunnelActions(const std::string& eventType, const std::string& coreFuncName, int step,
                          const std::string& category, const std::string& action, const std::string& label);
// "actions" of the map form: "event_type" "event", the two texts, then one
// member per entry whose key is not empty.
Json::Value FunnelExActions(const std::string& category, const std::string& action,
                            const std::map<std::string, std::string>& values);

struct FunnelFields {
    int isNew = 0;
    std::string product, productVersion, crossEndId, toolsVersion, toolsLang;
    int kitType = 0;
    int pid = 0;
};
// The funnel record's text in the JSON library's styled form.
std::string FunnelRecordText(const FunnelFields& f, const Json::Value& actions);

}  // namespace report
