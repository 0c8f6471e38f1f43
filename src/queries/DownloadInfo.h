#pragma once
#include <memory>
#include <string>

#include "report/UsageSink.h"

class CConfigure;
struct ConfigureFields;

namespace queries {

class QueryHost;

// The download-information query to the update server and its XML answer,
// stored in and parsed into the one CConfigure. The asynchronous and the
// synchronous query may overlap: each store, and each parse with the fields
// it fills, is one swap of the configuration's fields.

// "<scheme>://<update host>/queryDownloaderV2?LanguageId=..&SoftWareID=..&SiteID=..[&package_type=2]"
std::string BuildDownloadInfoUrl(const CConfigure& config);
// The first "<Downloader>" element of an answer, tags included; "" when none.
std::string CutDownloaderElement(const std::string& body);

// Runs the query and stores the request address and, when the answer has a
// "Downloader" element, the element as raw answer. 1 when stored, else 0
// (the previous raw answer stays). A failed request, an HTTP status other
// than 2xx, an empty body and a web page are no answer; why goes to the log
// and to cause (when given). sync only selects the words in logs and events.
int getDownloadInfoXml(CConfigure& config, bool sync, report::UsageSink& events, std::string* cause = nullptr);
// Parses the stored raw answer into the fields and returns the fields it
// swapped in, the answer as the install flow follows it: state 2, load
// source 1, direct URLs appended; state 1 when there is none, it is no XML,
// or a name that becomes a path component (Software_name, Software_version,
// Process_name) is no plain file name.
std::shared_ptr<const ConfigureFields> ParseDownloadInfo(CConfigure& config);
// The parse itself, on a copy of the fields: raw is the Downloader element.
// Fields the answer does not name keep their value; an unusable answer
// changes none but the state. Why it is unusable goes to error.
int ApplyDownloadAnswer(const std::string& raw, ConfigureFields& fields, std::string& error);

// Thread body of the asynchronous query: parses the answer unless the
// installation has started meanwhile (the install thread then parses).
// Returns 0.
int AsyncGetCbsInfoThreadFunc(QueryHost& host);

}  // namespace queries
