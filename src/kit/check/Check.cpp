// online-installer-kit check: the maker's rehearsal. Given the branded
// installer alone, it asks what the installer asks, through the brand's
// endpoints and TLS trust, and reads the answers with the program's parsers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>

#include "config/Brand.h"
#include "config/CConfigure.h"
#include "config/ConfigureLabels.h"
#include "config/Settings.h"
#include "download/checkMD5.h"
#include "kit/Subcommands.h"
#include "kit/check/Probe.h"
#include "kit/common/KitCommon.h"
#include "kit/package/PackageIdentity.h"
#include "kit/sign/VerifyFile.h"
#include "platform/Clock.h"
#include "platform/Trust.h"
#include "queries/DataService.h"
#include "queries/DownloadInfo.h"
#include "queries/QueryHttp.h"
#include "queries/RegionCheck.h"
#include "queries/SubProgramInfo.h"
#include "text/Text.h"
#include "toolkit/LayoutTexts.h"
#include "toolkit/ZipSkinPackage.h"

namespace kit {

namespace {

const char kUsage[] =
    "usage: online-installer-kit check INSTALLER\n"
    "\n"
    "Rehearses what the branded INSTALLER does on a user's machine, with its own brand and nothing\n"
    "else: the update query for each package type it can send, read by its own parser; the package,\n"
    "fetched with a ranged request, checked against the answer's MD5 and the brand's code-signing\n"
    "CAs; then the data, kit, region, service-address and collector services once each.\n"
    "One line per check: ok, FAIL (a user would not install) or warn (a user installs, without\n"
    "what that service gives). Exit 0 only when a user would install.\n";

// The text QueryFor both cuts off and appends; it has to match the parameter exactly as
// BuildDownloadInfoUrl writes it, or the cut finds nothing.
constexpr const char* kTypeSuffix = "&package_type=2";

// Prints one line per check and remembers whether one of them failed. Only Fail sets failed_, and
// nothing clears it, so warnings leave the exit code alone and a later ok cannot undo a failure.
class Report {
public:
    void Ok(const std::string& what, const std::string& host, const std::string& detail) {
        Line("ok  ", what, host, detail);
    }
    void Warn(const std::string& what, const std::string& host, const std::string& detail) {
        Line("warn", what, host, detail);
    }
    void Fail(const std::string& what, const std::string& host, const std::string& detail) {
        failed_ = true;
        Line("FAIL", what, host, detail);
    }
    bool Failed() const { return failed_; }

private:
    void Line(const char* mark, const std::string& what, const std::string& host, const std::string& detail) {
        std::cout << mark << " " << what << (host.empty() ? "" : " [" + host + "]") << ": " << detail << "\n";
    }
    bool failed_ = false;
};

// The program's query for a package type: as it sends it without
// package_type (type 1) and with package_type=2 (a 64-bit machine).
std::string QueryFor(const CConfigure& config, int type) {
    // The built address may or may not end in the suffix, depending on the machine this runs on.
    // It is first cut from there to its end and then put back for type 2, so either type comes out
    // the same on any machine and never carries the parameter twice.
    std::string url = queries::BuildDownloadInfoUrl(config);
    const size_t at = url.find(kTypeSuffix);
    if (at != std::string::npos) url.erase(at);
    return type == 2 ? url + kTypeSuffix : url;
}

check::ProbeAnswer Get(const std::string& url) {
    check::ProbeRequest request;
    request.url = url;
    return check::Probe(request);
}

std::string StatusFault(long status) { return "HTTP " + std::to_string(status); }

// The product's skin from the brand: what the program reads at start.
ConfigureFields SkinFields(const std::string& installer, const config::Brand& brand) {
    auto package = toolkit::ZipSkinPackage::Open(brand.skinZip.data(), brand.skinZip.size());
    auto xml = package ? package->Read("configure/configure.xml") : std::nullopt;
    // Without the configuration there is no product to ask about, so the whole check stops here
    // instead of printing a FAIL line.
    if (!xml) throw Failure(installer, "its brand carries no configure/configure.xml");
    const auto labels = toolkit::LayoutTexts(*xml, "configure/configure.xml");
    // Both steps read the same labels into one set of fields, the startup labels first and the
    // fallback labels after them.
    ConfigureFields fields;
    config::ApplyStartupLabels(labels, fields);
    config::ApplyFallbackLabels(labels, fields);
    return fields;
}

// Plays through the installer's requests for one brand. The skin is copied, but brand_ is a
// reference, so the brand has to outlive the Checker. skin_ is not changed after construction: it
// stays the measure for both answers and for each package.
class Checker {
public:
    Checker(const std::string& installer, const config::Brand& brand, const ConfigureFields& skin)
        : installer_(installer), brand_(brand), skin_(skin) {
        config_.Update([&](ConfigureFields& f) { f = skin; });
    }

    bool Run() {
        std::cout << "checking " << skin_.brandedName << " " << skin_.brandedVersion << " (Downloader_id "
                  << skin_.downloaderId << ", SiteID " << skin_.siteId << ", LanguageId " << skin_.languageId << ") as "
                  << installer_ << " asks\n";
        // Both types are asked even when the first fails, and the services follow in any case, so
        // one run shows every problem. The verdict comes last because each step may add a failure.
        for (int type : {1, 2}) UpdateQuery(type);
        Services();
        return !report_.Failed();
    }

private:
    void UpdateQuery(int type) {
        const std::string what = "update query, package type " + std::to_string(type);
        const std::string url = QueryFor(config_, type);
        const check::ProbeAnswer a = Get(url);
        if (!a.Answered()) return report_.Fail(what, a.host, a.fault);
        // Kept apart from other statuses because the remedy differs: the server works, but nothing
        // is published under this id.
        if (a.status == 404)
            return report_.Fail(what, a.host,
                                "HTTP 404: Downloader_id " + std::to_string(skin_.downloaderId) +
                                    " is not published for this site, language and package type (publish --id " +
                                    std::to_string(skin_.downloaderId) + "); users get the skin's own addresses");
        if (a.status != 200) return report_.Fail(what, a.host, StatusFault(a.status));
        const std::string element = queries::CutDownloaderElement(a.body);
        if (element.empty()) return report_.Fail(what, a.host, "the answer holds no <Downloader> element");
        // The parser writes into a copy that starts with the skin's fields. skin_ keeps the id the
        // installer asked for, which the comparison below needs, and the second package type
        // starts from it unchanged.
        ConfigureFields answer = skin_;
        std::string error;
        if (queries::ApplyDownloadAnswer(element, answer, error) != 1)
            return report_.Fail(what, a.host, "the program's parser refuses the answer: " + error);
        if (answer.downloaderId != skin_.downloaderId)
            return report_.Fail(what, a.host, "the answer is for Downloader_id " + std::to_string(answer.downloaderId));
        // The extra address counts only when the main one is empty, so at most one package is
        // fetched for each answer.
        const std::string address = answer.downloadUrl.empty() ? answer.extraDownloadUrl : answer.downloadUrl;
        if (!text::IsHttpUrl(address)) return report_.Fail(what, a.host, "the answer names no http or https package");
        // The query is reported as ok before its package is looked at; a bad package adds a FAIL
        // line of its own, and that alone decides the verdict.
        report_.Ok(what, a.host, answer.softwareName + " " + answer.softwareVersion + " at " + address);
        Package(address, answer);
    }

    void Package(const std::string& url, const ConfigureFields& answer) {
        const std::string what = "package " + url;
        // The key joins address and MD5, so the same address with a different MD5 is fetched and
        // checked again.
        if (!checked_.insert(url + "\n" + answer.md5).second) return;  // both types name it: once is enough
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/oi-kit-check-XXXXXX";
        // mkstemp creates and opens the file and writes its real name over the X's in pattern. The
        // path can therefore be copied only after the call.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return report_.Fail(what, "", "no temporary file in " + pattern);
        const std::string path = pattern;
        std::FILE* file = ::fdopen(fd, "w+");
        check::ProbeRequest request;
        request.url = url;
        // Asks for the whole file, yet as a range. A server that supports ranges answers 206 with
        // all of the bytes, and one that ignores the header answers 200, which PackageFault tells
        // apart.
        request.range = "0-";
        request.sink = file;
        request.timeoutS = 600;
        const check::ProbeAnswer a = check::Probe(request);
        // Closing writes out the buffered bytes and closes fd as well. It has to come before
        // PackageFault, which opens the file by its path and would otherwise miss the end of the
        // package.
        std::fclose(file);
        const std::string fault = a.Answered() ? PackageFault(path, a.status, answer) : a.fault;
        // The signer is read from the file once more for the ok line, so the file is removed only
        // after the report, on both branches.
        if (fault.empty()) {
            report_.Ok(
                what, a.host,
                "ranges served, MD5 as answered, signed by " + SignerSubjectOf(path) + ", names " + skin_.brandedName);
        } else {
            report_.Fail(what, a.host, fault);
        }
        ::unlink(path.c_str());
    }

    // Gives the first reason to refuse the package, or an empty string. The status comes first,
    // because the body of an error answer is no package and would only show up as a wrong MD5.
    std::string PackageFault(const std::string& path, long status, const ConfigureFields& answer) {
        if (status == 200) return "HTTP 200 to a ranged request: the server ignores Range, which the download needs";
        if (status != 206) return StatusFault(status);
        const std::string md5 = FuntionImpl::FileMd5Hex(path);
        // The digest is compared without regard to letter case, and only when the answer gives
        // one.
        if (!answer.md5.empty() && !text::EqualNoCase(md5, answer.md5))
            return "MD5 " + md5 + ", the answer says " + answer.md5 + " (publish again)";
        platform::SystemClock clock;
        // Trust rests on the CAs the brand carries, so a package signed under another CA is
        // refused here even when its MD5 is right.
        platform::OpenSslTrust trust(clock, brand_.signerAnchorsPem);
        const platform::TrustVerdict verdict = trust.VerifyEmbeddedSignature(path, "");
        if (!verdict.ok())
            return "signature refused: " + TrustFaultText(verdict.result, verdict.lastError) +
                   " (against the brand's --ca)";
        if (const auto identity = kitpkg::ReadPackageIdentity(path)) {
            // The expected name, id and version come from the installer's skin and not from the
            // answer. An answer that points to another product's package is thus caught even if
            // its MD5 and signature fit.
            kitpkg::ExpectedProduct expected;
            expected.name = skin_.brandedName;
            expected.downloaderId = skin_.brandedDownloaderId;
            expected.version = skin_.brandedVersion;
            if (const std::string why = kitpkg::IdentityFault(*identity, expected); !why.empty())
                return "refused: " + why + ", the installer's brand";
        }
        return {};
    }

    // These checks report only ok or warn, so none of them can change the verdict set by the
    // update queries and packages. Each one stands alone, and their order affects only the output.
    void Services() {
        DataService();
        KitService();
        RegionService();
        ServiceAddressFile();
        Collector();
    }

    void DataService() {
        const check::ProbeAnswer a = Get(FuntionImpl::GetPrivacyUrl(skin_.mainPid));
        Json::Value root;
        std::string errors;
        if (!a.Answered()) return report_.Warn("data service", a.host, a.fault + "; users see the skin's links");
        if (a.status != 200)
            return report_.Warn("data service", a.host, StatusFault(a.status) + "; users see the skin's links");
        // Fills root and errors; root is read only after the answer was found usable.
        if (queries::CheckAnswer(a.body, root, errors) != queries::AnswerCheck::kUsable)
            return report_.Warn("data service", a.host, "an answer the program cannot use: " + errors);
        report_.Ok("data service", a.host,
                   std::to_string(queries::ParsePrivacyLinks(root).size()) + " languages' links");
    }

    void KitService() {
        using S = config::Settings;
        const std::string host = S::Get(S::kKitServiceHost);
        const check::ProbeAnswer a =
            Get(S::Get(S::kKitServiceScheme) + "://" + host + "/kitDownloads?t=&package_type=2");
        // The service is probed for every product, but a failure matters only to a tool kit. For
        // other products it is still an ok line, because their installer does not ask this
        // service.
        if (!a.Answered() || a.status != 200) {
            const std::string why = a.Answered() ? StatusFault(a.status) : a.fault;
            if (skin_.isToolkit != 0) return report_.Warn("kit service", a.host, why + "; no sub-program is installed");
            return report_.Ok("kit service", a.host, why + "; not a tool kit, never asked");
        }
        const queries::SubProgramAnswer parsed = queries::ParseSubProgramAnswer(a.body);
        if (!parsed.parsed) return report_.Warn("kit service", a.host, "an answer the program cannot read");
        report_.Ok("kit service", a.host, std::to_string(parsed.entries.size()) + " sub-programs");
    }

    void RegionService() {
        using S = config::Settings;
        const check::ProbeAnswer a = Get(queries::DecodeBase64(S::Get(S::kGeoJsonUrlBase64)));
        // The body is parsed only after a 200. An unreachable service, another status and an
        // answer without a country all end as no country, and the lines below sort out which of
        // them it was.
        const auto country = a.Answered() && a.status == 200 ? queries::ParseIpCountry(a.body) : std::nullopt;
        if (country) return report_.Ok("region service", a.host, "answers a country");
        const std::string why = !a.Answered()     ? a.fault
                                : a.status == 200 ? "no country in the answer"
                                                  : StatusFault(a.status);
        report_.Warn("region service", a.host, why + "; ForbidCountries then holds nobody back");
    }

    void ServiceAddressFile() {
        using S = config::Settings;
        const check::ProbeAnswer a = Get(S::Get(S::kServiceAddressFileUrl));
        const char* what = "service-address file";
        if (!a.Answered() || a.status != 200)
            return report_.Warn(what, a.host,
                                (a.Answered() ? StatusFault(a.status) : a.fault) + "; UserServiceBaseUrl is used");
        // A light test that looks for "http" anywhere in the body; the trimmed body is then shown
        // for the maker to read.
        if (a.body.find("http") == std::string::npos)
            return report_.Warn(what, a.host, "names no address; UserServiceBaseUrl is used");
        report_.Ok(what, a.host, text::Trim(a.body));
    }

    void Collector() {
        using S = config::Settings;
        // An empty address is a valid choice and sends nothing. Otherwise HEAD shows that the host
        // answers without posting any data, and any HTTP status counts as reached, even a 405.
        check::ProbeRequest request;
        request.url = S::Get(S::kDataCollectorUrl);
        if (request.url.empty()) return report_.Ok("collector", "", "not used (DataCollectorUrl is empty)");
        request.head = true;
        const check::ProbeAnswer a = check::Probe(request);
        if (!a.Answered()) return report_.Warn("collector", a.host, a.fault + "; nothing is collected");
        report_.Ok("collector", a.host, "reached (HTTP " + std::to_string(a.status) + " to HEAD)");
    }

    std::string installer_;
    const config::Brand& brand_;
    ConfigureFields skin_;
    CConfigure config_;
    Report report_;
    std::set<std::string> checked_;
};

// Wrong arguments and an installer without usable product data end in an exception. The two return
// values stand for a finished rehearsal, passed or failed.
int Check(const std::vector<std::string>& args) {
    const Arguments a = ParseArguments(args, {});
    if (a.positional.size() != 1) throw UsageError("give the branded installer");
    const std::string installer = a.positional.front();
    const config::BrandRead read = config::ReadBrandFile(installer);
    if (read.state == config::BrandRead::kAbsent)
        throw Failure(installer, "carries no product (make it with online-installer-kit brand)");
    if (read.state == config::BrandRead::kDamaged)
        throw Failure(installer, "carries damaged product data: " + read.fault);
    // Everything below reads the brand as the program does: endpoints, TLS CAs.
    config::SetProgramBrand(read.brand);
    // Runs after the brand is set, because the settings read by the checks come from the program's
    // brand. Reading the skin first also means that a brand without a configuration stops before
    // any request goes out.
    const ConfigureFields skin = SkinFields(installer, read.brand);
    // Takes the brand as the program now holds it, not the local copy, and keeps a reference to it
    // for the whole run.
    Checker checker(installer, *config::ProgramBrand(), skin);
    if (checker.Run()) {
        std::cout << installer << ": a user would install " << skin.brandedName << "\n";
        return kExitOk;
    }
    std::cout << installer << ": a user would not install " << skin.brandedName << " (see FAIL above)\n";
    return kExitFailed;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) { return RunSubcommand(args, kUsage, Check); }

}  // namespace kit
