/*
 * Turns the command line of the publish subcommand into a publish::Request and hands it to
 * WriteTree. The options are checked here for form, so a mistyped one stops the run before the
 * output folder is looked at. Checks that need the package or the existing tree are left to
 * WriteTree. Errors travel as exceptions: Publish catches none of them, and its success line is
 * printed after WriteTree has returned.
 */
#include <iostream>

#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"
#include "kit/publish/PublishTree.h"
#include "queries/SubProgramInfo.h"
#include "text/Text.h"

namespace kit {

namespace {

const char* const kUsage =
    "usage: online-installer-kit publish --name NAME --id SOFTWAREID --version V --package SIGNED_FILE\n"
    "                                    --base-url https://host[:port][/prefix] --out DIR\n"
    "                                    [--languages all|LIST] [--sites LIST] [--process NAME]\n"
    "                                    [--privacy-links FILE] [--banners DIR] [--sub-programs FILE]\n"
    "                                    [--ca CA.pem] [--user-service URL]\n"
    "Writes the static tree a web server serves (docs/KIT-PUBLISH.md): the update server's answer for\n"
    "every LanguageId, SiteID and package type, the package under packages/V/, and the data and kit\n"
    "services' answers when given. DIR is replaced in one step, and only when it is missing, empty or\n"
    "an earlier tree of publish.\n"
    "  --languages  \"all\" (default), or LanguageIds and language codes: 1033,de\n"
    "  --sites      SiteIDs (default 1)\n"
    "  --process    the product's program the installer starts (default: the installer's own setting)\n"
    "  --ca         refuse the package unless its signature verifies against CA.pem, as the installer's\n"
    "  --user-service  the user service's base address that /softwarelog.txt answers (default --base-url)\n"
    "A package made by `package` must name the same --name, --id (its --downloader-id) and --version;\n"
    "a version published before must keep the same bytes.\n";

int Publish(const std::vector<std::string>& args) {
    const Arguments a =
        ParseArguments(args, {"name", "id", "version", "package", "base-url", "out", "languages", "sites", "process",
                              "privacy-links", "banners", "sub-programs", "ca", "user-service"});
    if (!a.positional.empty()) throw UsageError("unexpected argument " + a.positional.front());
    publish::Request r;
    r.name = a.Required("name");
    if (!queries::IsSafeFileName(r.name))
        throw UsageError("--name becomes a folder name: no \"/\", \"..\" or control character");
    r.softwareId = publish::ParseId("id", a.Required("id"));
    r.version = a.Required("version");
    // The version becomes a folder under packages/ and a part of the download address, so it must
    // be a single path component that needs no escaping.
    if (!publish::IsPlainUrlName(r.version)) throw UsageError("--version may hold only letters, digits and . _ - + ~");
    r.processName = a.Optional("process");
    // The test on Has lets the option be left out, while a name that is given must pass.
    if (a.Has("process") && !queries::IsSafeFileName(r.processName))
        throw UsageError("--process must be a plain file name");
    r.packagePath = a.Required("package");
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare file name is kept
    // whole; build/app-1.2.run gives app-1.2.run.
    const std::string packageName = r.packagePath.substr(r.packagePath.rfind('/') + 1);
    if (!publish::IsPlainUrlName(packageName))
        throw UsageError("--package: the file name may hold only letters, digits and . _ - + ~");
    r.baseUrl = publish::CheckBaseUrl(a.Required("base-url"));
    r.outDir = a.Required("out");
    r.languageIds = publish::ParseLanguageIds(a.Optional("languages", "all"));
    r.siteIds = publish::ParseSiteIds(a.Optional("sites", "1"));
    r.privacyLinksFile = a.Optional("privacy-links");
    r.bannersDir = a.Optional("banners");
    r.subProgramsFile = a.Optional("sub-programs");
    r.caFile = a.Optional("ca");
    r.userServiceUrl = a.Optional("user-service");
    if (a.Has("user-service") && !text::IsHttpUrl(r.userServiceUrl))
        throw UsageError("--user-service must be an http or https address");
    // WriteTree takes an empty string to mean that the option was not given. Without this check an
    // empty --ca, for instance from an unset shell variable, would quietly skip the signature
    // verification.
    for (const char* option : {"privacy-links", "banners", "sub-programs", "ca"})
        if (a.Has(option) && a.Optional(option).empty()) throw UsageError(std::string("--") + option + " is empty");
    publish::WriteTree(r);
    std::cout << "published " << r.name << " " << r.version << " into " << r.outDir << "\n";
    return kExitOk;
}

}  // namespace

int RunPublish(const std::vector<std::string>& args) { return RunSubcommand(args, kUsage, Publish); }

}  // namespace kit
