/*
 * Builds the complete static tree in a temporary folder and then puts it where the old one was.
 * WriteTree drives it: it checks the target, the package and the version published before, then
 * BuildTree copies the package in and writes the answers that quote the copy's address, size and
 * MD5, and PutInPlace makes the result live. Optional JSON inputs and banner images become further
 * answers on the way. Packages from the previous tree are carried over before the swap, because
 * that tree is deleted afterwards. Failures are thrown, and WriteTree removes the temporary folder
 * before passing them on.
 */
#include "kit/publish/PublishTree.h"

#include <json/json.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "config/LanguageNames.h"
#include "config/Languages.h"
#include "download/checkMD5.h"
#include "kit/common/KitCommon.h"
#include "kit/package/PackageIdentity.h"
#include "kit/sign/VerifyFile.h"
#include "platform/Clock.h"
#include "platform/SignatureBlock.h"
#include "queries/DataService.h"
#include "queries/QueryHttp.h"
#include "queries/SubProgramInfo.h"
#include "text/Text.h"

namespace fs = std::filesystem;

namespace kit::publish {

namespace {

// Blank items vanish, so "1033, de,," gives 1033 and de. A list with nothing in it comes back
// empty, and the callers report that themselves.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        // min turns npos into the end of the string, so the last item is cut like the others and
        // the next start lies past the end, which stops the loop.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = text::Trim(list.substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        start = comma + 1;
    }
    return out;
}

// Accepts ASCII digits alone: an empty string, a sign or a blank fails. ParseId relies on this
// before it calls stoll.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// The bytes are compared as unsigned, so UTF-8 bytes above 0x7F pass; with a signed char they
// would be negative and count as control characters.
bool HasControlOrBlank(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

// Call it right after the failing call, since a later library call may change errno.
std::string ErrnoText() { return std::strerror(errno); }

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw Failure(folder.string(), ec.message());
    // The mode is set explicitly because the umask may have taken away the read access a web
    // server needs. A failure here is not reported.
    fs::permissions(folder, fs::perms(0755), ec);
}

// Files of the tree are made in a folder of our own: no replacement needed.
void WriteNew(const fs::path& path, const std::string& bytes) {
    MakeFolder(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a full disk may show up only here; the stream is tested after
    // the close for that reason.
    out.close();
    if (!out) throw Failure(path.string(), "cannot be written");
    std::error_code ec;
    fs::permissions(path, fs::perms(0644), ec);
}

// Copies source into the tree and describes the copy: what is served is
// what the digest was taken of.
Published CopyIn(const std::string& source, const fs::path& root, const std::string& relative,
                 const std::string& baseUrl) {
    const fs::path target = root / relative;
    MakeFolder(target.parent_path());
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) throw Failure(source, ec.message());
    fs::permissions(target, fs::perms(0644), ec);
    Published p;
    p.url = baseUrl + "/" + relative;
    p.size = fs::file_size(target, ec);
    if (ec) throw Failure(target.string(), ec.message());
    p.md5 = FuntionImpl::FileMd5Hex(target.string());
    return p;
}

std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

Json::Value ReadJsonFile(const std::string& path) {
    const std::string body = ReadWholeFile(path);
    Json::Value root;
    std::string errors;
    // Text in errors is refused even when the parser reports success, so input it merely tolerated
    // does not get through.
    if (!queries::ParseJson(body, root, errors) || !errors.empty())
        throw Failure(path, "not JSON: " + text::Trim(errors.empty() ? std::string("syntax error") : errors));
    return root;
}

// Stops an answer the program would find too large at publish time instead of at the client. An
// answer of exactly the limit passes.
void CheckAnswerSize(const std::string& source, const std::string& answer) {
    if (answer.size() > queries::kMaxAnswerBytes)
        throw Failure(source, "the answer would be " + std::to_string(answer.size()) + " bytes, above the program's " +
                                  std::to_string(queries::kMaxAnswerBytes));
}

// A missing member and an explicit null both read as an empty string; a number or another type is
// an error. The callers make sure first that object is a JSON object, which the lookup requires.
std::string StringMember(const Json::Value& object, const char* name, const std::string& where) {
    const Json::Value& v = object[name];
    if (v.isNull()) return {};
    if (!v.isString()) throw Failure(where, std::string(name) + " is not a string");
    return v.asString();
}

// "p" and "tc" links per language code, as the data service answers them.
std::string PrivacyAnswer(const std::string& file) {
    const Json::Value input = ReadJsonFile(file);
    if (!input.isObject() || input.empty())
        throw Failure(file, "must be an object of language codes, each {\"p\": url, \"tc\": url}");
    Json::Value answer(Json::arrayValue);
    for (const std::string& code : input.getMemberNames()) {
        // Mapping the code to a language value and back must return the same text. That refuses a
        // code that is merely mapped to some other language, as well as a different spelling of a
        // known one.
        if (FuntionImpl::LanguageCodeOf(FuntionImpl::LanguageValueOf(code)) != code)
            throw Failure(file, "unknown language code \"" + code + "\"");
        const Json::Value& links = input[code];
        if (!links.isObject()) throw Failure(file, code + ": must be {\"p\": url, \"tc\": url}");
        Json::Value entry;
        entry["lang_code"] = code;
        entry["urls"] = Json::Value(Json::arrayValue);
        // Either link may be left out, as only the members present are visited; a language given
        // as {} gets an empty urls list.
        for (const std::string& field : links.getMemberNames()) {
            if (field != "p" && field != "tc") throw Failure(file, code + ": unknown field \"" + field + "\"");
            const std::string url = StringMember(links, field.c_str(), file);
            if (!text::IsHttpUrl(url) || HasControlOrBlank(url))
                throw Failure(file, code + "." + field + ": not an http or https address");
            Json::Value link;
            link["field"] = field;
            link["url"] = url;
            entry["urls"].append(link);
        }
        answer.append(entry);
    }
    const std::string text = JsonText(answer);
    CheckAnswerSize(file, text);
    return text;
}

// Judges by the first bytes, so a text file renamed to .png is refused. The gcount tests keep a
// short or unreadable file from matching: PNG needs all 8 bytes, JPEG 3.
bool IsImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool png = in.gcount() == 8 && std::memcmp(head, kPng, 8) == 0;
    const bool jpeg = in.gcount() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    return png || jpeg;
}

bool HasImageExtension(const fs::path& p) {
    const std::string ext = text::Lower(p.extension().string());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The banners of dir: those banners.json lists, else every image by name.
std::string BannerAnswer(const std::string& dir, const fs::path& root, const std::string& baseUrl) {
    struct Banner {
        std::string image, jumpUrl, prompt;
    };
    std::vector<Banner> banners;
    const fs::path list = fs::path(dir) / "banners.json";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Failure(dir, "not a folder");
    // With banners.json present its order is the display order, and images it does not list are
    // left out of the tree.
    if (fs::exists(list, ec)) {
        const Json::Value input = ReadJsonFile(list.string());
        if (!input.isArray()) throw Failure(list.string(), "must be a list of {\"image\", \"jump_url\", \"prompt\"}");
        for (const Json::Value& e : input) {
            if (!e.isObject()) throw Failure(list.string(), "every entry must be an object");
            banners.push_back({StringMember(e, "image", list.string()), StringMember(e, "jump_url", list.string()),
                               StringMember(e, "prompt", list.string())});
        }
    } else {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file() && HasImageExtension(entry.path())) names.push_back(entry.path().filename());
        // A folder listing has no defined order, so sorting keeps repeated runs alike. The order
        // is by bytes: 10.png comes before 2.png.
        std::sort(names.begin(), names.end());
        for (const auto& n : names) banners.push_back({n, "", ""});
    }
    if (banners.empty()) throw Failure(dir, "holds no PNG or JPEG banner");
    if (banners.size() > queries::kMaxBanners)
        throw Failure(dir, std::to_string(banners.size()) + " banners, the program shows at most " +
                               std::to_string(queries::kMaxBanners));
    Json::Value answer(Json::arrayValue);
    int sort = 0;
    for (const Banner& b : banners) {
        const std::string source = (fs::path(dir) / b.image).string();
        // The plain-name rule also keeps an image entry such as ../x.png from reaching outside
        // dir. It runs before the file is opened or copied.
        if (!IsPlainUrlName(b.image) || !HasImageExtension(b.image))
            throw Failure(source, "a banner must be a .png, .jpg or .jpeg file with a plain name");
        if (!fs::is_regular_file(source, ec) || !IsImage(source)) throw Failure(source, "not a PNG or JPEG image");
        if (!b.jumpUrl.empty() && (!text::IsHttpUrl(b.jumpUrl) || HasControlOrBlank(b.jumpUrl)))
            throw Failure(source, "jump_url is not an http or https address");
        // Named by content: a changed image gets a new address, so it may be cached for ever.
        const std::string digest = FuntionImpl::FileMd5Hex(source).substr(0, 16);
        // The digest makes up a folder of its own, so the file name stays readable in the address
        // and two images with different content do not overwrite each other under the same name.
        const Published copy = CopyIn(source, root, "banners/" + digest + "/" + b.image, baseUrl);
        Json::Value entry;
        entry["banner_url"] = copy.url;
        entry["jump_url"] = b.jumpUrl;
        entry["prompt"] = b.prompt;
        // Numbering starts at 1 and follows the list, so the first banner gets 1 and the third 3.
        entry["sort"] = ++sort;
        answer.append(entry);
    }
    const std::string text = JsonText(answer);
    CheckAnswerSize(dir, text);
    return text;
}

// The kit service's answer: each sub-program copied in, its digest and
// size taken from the copy, then read back by the program's own parser.
std::string KitAnswer(const std::string& file, const fs::path& root, const std::string& baseUrl) {
    const Json::Value input = ReadJsonFile(file);
    if (!input.isArray()) throw Failure(file, "must be a list of sub-programs");
    const fs::path folder = fs::path(file).parent_path();
    Json::Value data(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < input.size(); ++i) {
        const Json::Value& e = input[i];
        const std::string where = "entry " + std::to_string(i + 1);
        if (!e.isObject()) throw Failure(file, where + " is not an object");
        const std::string local = StringMember(e, "file", file);
        const std::string version = StringMember(e, "version", file);
        if (local.empty()) throw Failure(file, where + ": \"file\" names no file");
        // A relative "file" is taken from the folder of the JSON file, not from the working
        // directory, so the list and its programs can be moved together.
        const fs::path source = fs::path(local).is_absolute() ? fs::path(local) : folder / local;
        const std::string name = source.filename();
        // Name and version both become parts of the path subprograms/<version>/<name> and of the
        // address, so neither may hold a slash.
        if (!IsPlainUrlName(name))
            throw Failure(source.string(), "the file name must be plain (letters, digits, . _ - + ~)");
        if (!IsPlainUrlName(version))
            throw Failure(file, where + ": \"version\" must be plain (letters, digits, . _ - + ~)");
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) throw Failure(source.string(), "not a file");
        const Published copy = CopyIn(source.string(), root, "subprograms/" + version + "/" + name, baseUrl);
        Json::Value out;
        for (const char* key : {"pid", "parent_pid"}) {
            // A missing id is null and fails this test as well, as does a number written as a
            // string.
            if (!e[key].isInt()) throw Failure(file, where + ": \"" + key + "\" must be a whole number");
            out[key] = e[key].asInt();
        }
        out["download"] = copy.url;
        // The size is sent as a string, while the ids above are sent as numbers.
        out["file_size"] = std::to_string(copy.size);
        out["file_md5"] = copy.md5;
        out["version"] = version;
        // These three are optional; one that is missing is sent as an empty string.
        for (const char* key : {"launch_name", "install_dir", "country_limit"}) out[key] = StringMember(e, key, file);
        data.append(out);
    }
    Json::Value answer;
    answer["status"] = 200;
    answer["msg"] = "success";
    answer["data"] = data;
    const std::string text = JsonText(answer);
    CheckAnswerSize(file, text);
    // Reading the finished text back applies the program's own rules for launch_name and
    // install_dir, so they need not be repeated here and cannot drift apart. A refused entry stops
    // the publish; the message counts entries from 1.
    const queries::SubProgramAnswer parsed = queries::ParseSubProgramAnswer(text);
    for (size_t i = 0; i < parsed.entries.size(); ++i)
        if (!parsed.entries[i].safe)
            throw Failure(file, "entry " + std::to_string(i + 1) +
                                    ": the program would refuse it (launch_name a plain name, install_dir relative)");
    return text;
}

// Packages of earlier versions stay: a client holding an answer from
// before the swap still finds its package.
void CarryOverPackages(const fs::path& previous, const fs::path& root) {
    std::error_code ec;
    const fs::path packages = previous / "packages";
    if (!fs::is_directory(packages, ec)) return;
    for (auto it = fs::recursive_directory_iterator(packages, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->is_symlink()) continue;
        // The path relative to the old tree is kept, so packages/1.1/app.run lands at the same
        // place and its old address still works.
        const fs::path target = root / fs::relative(it->path(), previous);
        // The package of this run was copied in first and wins over an old file of the same path.
        if (fs::exists(target)) continue;
        MakeFolder(target.parent_path());
        std::error_code linkError;
        // A hard link costs no space and outlives the deletion of the old tree, which removes just
        // one of the file's names. Where linking fails the file is copied instead.
        fs::create_hard_link(it->path(), target, linkError);
        if (linkError) {
            fs::copy_file(it->path(), target, linkError);
            if (linkError) throw Failure(it->path().string(), linkError.message());
        }
    }
}

// outDir may be replaced only when it is missing, empty, or a tree publish made.
bool IsReplaceable(const fs::path& out, bool& exists) {
    std::error_code ec;
    // symlink_status does not follow links, so an outDir that is itself a symbolic link is refused
    // even when it points to a folder, and a dangling link still counts as existing.
    const fs::file_status st = fs::symlink_status(out, ec);
    exists = fs::exists(st);
    if (!exists) return true;
    if (!fs::is_directory(st)) return false;
    // The marker is what BuildTree writes as its last file. It keeps a mistyped --out from
    // replacing an unrelated folder that has files in it.
    return fs::is_empty(out, ec) || fs::exists(out / kTreeMarker, ec);
}

void PutInPlace(const fs::path& made, const fs::path& out, bool exists) {
    if (!exists) {
        if (::rename(made.c_str(), out.c_str()) != 0) throw Failure(out.string(), ErrnoText());
        return;
    }
    // One step swaps the trees, so a server always sees a whole one.
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) != 0) {
        // These two codes are taken to mean that the exchange is not supported; any other one is a
        // real failure, and the old tree is still in place.
        if (errno != EINVAL && errno != ENOSYS) throw Failure(out.string(), ErrnoText());
        // A file system without the exchange: the old tree steps aside first.
        const fs::path aside = made.string() + ".old";
        // The old tree is moved next to the new one, on the same file system. Until the second
        // rename is done there is briefly nothing at out.
        if (::rename(out.c_str(), aside.c_str()) != 0) throw Failure(out.string(), ErrnoText());
        if (::rename(made.c_str(), out.c_str()) != 0) {
            // The reason is saved before the old tree is moved back, since that rename may
            // overwrite errno.
            const std::string why = ErrnoText();
            ::rename(aside.c_str(), out.c_str());
            throw Failure(out.string(), why);
        }
        std::error_code ec;
        fs::remove_all(aside, ec);
        return;
    }
    std::error_code ec;
    // After the exchange the name made refers to the old tree. The new one is already live, so a
    // failure to delete is ignored and does not fail the publish.
    fs::remove_all(made, ec);  // now the previous tree
}

// The text of the marker file: it records what was published, and its presence is what lets a
// later run replace the tree.
std::string Manifest(const Request& r, const Published& package) {
    Json::Value m;
    m["name"] = r.name;
    m["software_id"] = r.softwareId;
    m["version"] = r.version;
    m["package"] = package.url;
    m["md5"] = package.md5;
    m["size"] = Json::UInt64(package.size);
    for (int id : r.languageIds) m["language_ids"].append(id);
    for (int id : r.siteIds) m["site_ids"].append(id);
    return JsonText(m);
}

void BuildTree(const Request& r, const fs::path& root, const fs::path& previous) {
    const std::string packageName = fs::path(r.packagePath).filename();
    // The package goes first, because each download answer quotes the address, size and digest of
    // this copy.
    const Published package = CopyIn(r.packagePath, root, "packages/" + r.version + "/" + packageName, r.baseUrl);
    for (int site : r.siteIds) {
        // The answer depends on the site but not on package type or language, so it is made once
        // per site and written many times. Three languages give four files in each type folder, at
        // answers/<software id>/<site>/<type>/, counting default.xml.
        const std::string answer = DownloadAnswer(r, site, package);
        for (int type : kPackageTypes) {
            const fs::path folder =
                root / "answers" / std::to_string(r.softwareId) / std::to_string(site) / std::to_string(type);
            for (int language : r.languageIds) WriteNew(folder / (std::to_string(language) + ".xml"), answer);
            WriteNew(folder / "default.xml", answer);
        }
    }
    if (!r.privacyLinksFile.empty()) WriteNew(root / "answers/privacy.json", PrivacyAnswer(r.privacyLinksFile));
    if (!r.bannersDir.empty()) WriteNew(root / "answers/banners.json", BannerAnswer(r.bannersDir, root, r.baseUrl));
    if (!r.subProgramsFile.empty()) WriteNew(root / "answers/kit.json", KitAnswer(r.subProgramsFile, root, r.baseUrl));
    // The service-address file every run asks for: the user service's base.
    WriteNew(root / "answers/softwarelog.txt", (r.userServiceUrl.empty() ? r.baseUrl : r.userServiceUrl) + "\n");
    // This must follow the copy of the new package, because CarryOverPackages skips paths that
    // exist already, and precede the swap, after which the old tree is deleted.
    if (!previous.empty()) CarryOverPackages(previous, root);
    WriteNew(root / kTreeMarker, Manifest(r, package));
}

}  // namespace

std::vector<int> AllLanguageIds() {
    // The set drops identifiers that occur in several rows and leaves the result in ascending
    // order.
    std::set<int> ids;
    for (int i = 0; i < FuntionImpl::kLanguageNameCount; ++i) {
        const auto& row = FuntionImpl::kLanguageNames[i];
        // English is value 0, as is an identifier the program does not know.
        const bool english = std::string(row.name).rfind("English_", 0) == 0;
        // A value of 0 alone cannot tell English from unknown, so the row's name decides: English
        // rows stay and other rows with value 0 are dropped.
        if (english || FuntionImpl::LanguageValueOfLcid(row.lcid) != 0) ids.insert(row.lcid);
    }
    return {ids.begin(), ids.end()};
}

std::vector<int> ParseLanguageIds(const std::string& list) {
    const std::vector<int> all = AllLanguageIds();
    // "all" has this meaning only as the whole argument; inside a list it is looked up like a
    // language code.
    if (list == "all") return all;
    std::vector<int> out;
    // Keeps the order of the first mention and drops repeats, so 1033 together with a code that
    // covers it is added once.
    auto add = [&](int id) {
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    };
    for (const std::string& item : SplitList(list)) {
        if (AllDigits(item)) {
            const int id = ParseId("languages", item);
            if (std::find(all.begin(), all.end(), id) == all.end())
                throw UsageError("--languages: " + item + " is no LanguageId the program sends");
            add(id);
            continue;
        }
        // One code can stand for several LanguageIds, and each id with the same value is added.
        // For English, value 0 is no danger here, as AllLanguageIds has already left out the
        // unknown identifiers that share it.
        const int value = FuntionImpl::LanguageValueOf(item);
        if (FuntionImpl::LanguageCodeOf(value) != item)
            throw UsageError("--languages: \"" + item + "\" is neither a LanguageId nor a language code");
        for (int id : all)
            if (FuntionImpl::LanguageValueOfLcid(id) == value) add(id);
    }
    if (out.empty()) throw UsageError("--languages names no language");
    return out;
}

std::vector<int> ParseSiteIds(const std::string& list) {
    std::vector<int> out;
    for (const std::string& item : SplitList(list)) {
        const int id = ParseId("sites", item);
        // A repeated SiteID would write the same answer files twice, so "1,2,1" gives 1 and 2.
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    if (out.empty()) throw UsageError("--sites names no SiteID");
    return out;
}

int ParseId(const std::string& option, const std::string& text) {
    // The order matters: stoll sees digits alone and at most ten of them, which fit a long long,
    // so it cannot throw. 2147483648 is refused as above INT_MAX; 0000000007 passes as 7, but an
    // eleventh character is refused even if it is a leading zero.
    if (!AllDigits(text) || text.size() > 10 || std::stoll(text) > INT_MAX || std::stoll(text) == 0)
        throw UsageError("--" + option + ": \"" + text + "\" is not a whole number from 1 to " +
                         std::to_string(INT_MAX));
    return static_cast<int>(std::stoll(text));
}

// The characters allowed can stand in a URL path without escaping, so the same string serves as
// file name and as address part. The unsigned char matters, as isalnum is undefined for negative
// values.
bool IsPlainUrlName(const std::string& name) {
    if (!queries::IsSafeFileName(name)) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+' || c == '~';
    });
}

std::string CheckBaseUrl(const std::string& url) {
    static const std::string scheme = "https://";
    if (!text::StartsWithNoCase(url, scheme)) throw UsageError("--base-url must start with https://");
    if (HasControlOrBlank(url) || url.find_first_of("?#\"'<>\\") != std::string::npos)
        throw UsageError("--base-url: no blanks, quotes, query or fragment");
    std::string out = url;
    while (out.size() > scheme.size() && out.back() == '/') out.pop_back();
    const std::string rest = out.substr(scheme.size());
    const std::string host = rest.substr(0, rest.find('/'));
    // A leading colon means a port without a host, and an @ in this part would mean user
    // information before the host. An @ further along in the path is accepted.
    if (host.empty() || host.front() == ':' || host.find('@') != std::string::npos)
        throw UsageError("--base-url names no host");
    return out;
}

std::string DownloadAnswer(const Request& r, int siteId, const Published& package) {
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* response = doc.NewElement("Response");
    doc.InsertEndChild(response);
    tinyxml2::XMLElement* downloader = doc.NewElement("Downloader");
    response->InsertEndChild(downloader);
    auto add = [&](const char* name, const std::string& value) {
        tinyxml2::XMLElement* e = doc.NewElement(name);
        // The value goes in as plain text and tinyxml2 escapes it when printing, so a product name
        // with & or < still gives well-formed XML.
        e->SetText(value.c_str());
        downloader->InsertEndChild(e);
    };
    // The names and order the program's parser reads; Software_id and the
    // pages stay the program's own.
    add("Downloader_id", std::to_string(r.softwareId));
    add("Site_id", std::to_string(siteId));
    add("Software_name", r.name);
    add("Software_version", r.version);
    // Left out when not given, so the installer falls back on its own setting.
    if (!r.processName.empty()) add("Process_name", r.processName);
    add("Download_url", package.url);
    add("Md5", package.md5);
    add("Filesize", std::to_string(package.size));
    // The extra address and digest repeat the main ones, since the tree holds a single copy of the
    // package.
    add("Extra_download_url", package.url);
    add("Md5_extra", package.md5);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

// Caches keep packages/<version>/ a year: a version, once published, holds
// one file with one content.
void CheckVersionUnchanged(const Request& r, const fs::path& previous) {
    const fs::path folder = previous / "packages" / r.version;
    std::error_code ec;
    // A first publish has no earlier tree, and a new version has no folder in it; both pass.
    if (previous.empty() || !fs::is_directory(folder, ec)) return;
    const std::string name = fs::path(r.packagePath).filename();
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename() != name)
            throw Failure(r.packagePath, "version " + r.version + " is published already as " + entry.path().string() +
                                             "; publish another file as a new version");
        // The same file may be published again under its version, for example to change languages
        // or sites. Both files are read whole into memory for the comparison.
        if (ReadWholeFile(entry.path().string()) != ReadWholeFile(r.packagePath))
            throw Failure(r.packagePath, "other bytes than " + entry.path().string() + ", published as version " +
                                             r.version + " before (caches keep it a year); publish a new version");
    }
}

// A package of the kit says which product and version it is.
void CheckPackageIdentity(const Request& r) {
    const auto identity = kitpkg::ReadPackageIdentity(r.packagePath);
    // A package without a readable identity is let through, so the three options are then taken as
    // given.
    if (!identity) return;
    kitpkg::ExpectedProduct expected;
    expected.name = r.name;
    expected.downloaderId = r.softwareId;
    expected.version = r.version;
    expected.rule = kitpkg::ExpectedProduct::Version::Exactly;
    // An empty string means that name, id and version agree; otherwise the text says what differs
    // and becomes part of the error.
    const std::string fault = kitpkg::IdentityFault(*identity, expected);
    if (!fault.empty()) throw Failure(r.packagePath, fault + " (--name, --id and --version must be the package's)");
}

void CheckSignature(const Request& r) {
    // Without --ca the signature is not verified; WriteTree has by then just made sure that a
    // signature block is there.
    if (r.caFile.empty()) return;
    platform::SystemClock clock;
    const Verification v = VerifyFile(r.packagePath, r.caFile, clock);
    if (!v.good) throw std::runtime_error(v.line + " (against " + r.caFile + ")");
}

void WriteTree(const Request& r) {
    const fs::path out = fs::absolute(fs::path(r.outDir)).lexically_normal();
    const fs::path target = out.has_filename() ? out : out.parent_path();
    bool exists = false;
    if (!IsReplaceable(target, exists))
        throw Failure(target.string(),
                      "exists and is not a tree made by publish (no " + std::string(kTreeMarker) + ")");
    const fs::path parent = target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) throw Failure(parent.string(), "no such folder");
    if (!fs::is_regular_file(r.packagePath, ec)) throw Failure(r.packagePath, "no such file");
    if (!platform::FindSignatureBlock(r.packagePath))
        throw Failure(r.packagePath, "carries no code signature (sign it first)");
    // The checks all come before the temporary folder is made, so a refused package leaves nothing
    // behind on disk.
    CheckPackageIdentity(r);
    CheckSignature(r);
    CheckVersionUnchanged(r, exists ? target : fs::path());

    // Made beside the target, on its file system, so the last step is a rename.
    std::string pattern = (parent / ("." + target.filename().string() + ".publish-XXXXXX")).string();
    // mkdtemp replaces the X characters inside pattern itself, so made may be taken from it only
    // after this call. For the target /srv/kit the folder is /srv/.kit.publish- with six
    // characters added.
    if (!::mkdtemp(pattern.data())) throw Failure(parent.string(), ErrnoText());
    const fs::path made = pattern;
    try {
        // mkdtemp makes the folder for its owner alone, and this folder becomes the published one,
        // so a web server under another user needs the wider mode.
        fs::permissions(made, fs::perms(0755), ec);
        BuildTree(r, made, exists ? target : fs::path());
        PutInPlace(made, target, exists);
    } catch (...) {
        // The error code overload keeps a failed cleanup from replacing the exception that is
        // rethrown, so the user sees the first cause.
        fs::remove_all(made, ec);
        throw;
    }
}

}  // namespace kit::publish
