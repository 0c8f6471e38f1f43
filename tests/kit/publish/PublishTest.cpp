// online-installer-kit publish as a maker runs it: the real executable, the
// signed sample package, and the program's own parsers reading the answers.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>

#include "config/CConfigure.h"
#include "download/checkMD5.h"
#include "fakes/FakeOs.h"
#include "kit/publish/RunProcess.h"
#include "queries/DataService.h"
#include "queries/DownloadInfo.h"
#include "queries/SubProgramInfo.h"

namespace fs = std::filesystem;

namespace {

// Each test publishes a package with the real executable into a tree below a temporary folder,
// then reads the answer files with the parsers the program itself uses. Args gives a complete,
// valid command line, and With and Replace derive the variants from copies of it. KitPackage makes
// and signs further packages for tests that publish a second time. The tree doesn't exist before a
// test's first publish, so a refused run can be recognised by its absence.
const std::string kBase = "https://downloads.example.com:8443/arbelo";

// The temporary folder is new for each test, so trees, packages and keys never carry over from one
// to the next.
class Publish : public ::testing::Test {
protected:
    std::vector<std::string> Args(const std::string& out) const {
        // The base address is passed with a trailing slash, while the expected addresses are kBase
        // followed by "/packages/...", so publish must not double the slash.
        return {KIT_PATH,    "publish", "--name",    "Arbelo Picture Reader", "--id",       "301",
                "--version", "3.2.1",   "--package", SAMPLE_PACKAGE_PATH,     "--base-url", kBase + "/",
                "--out",     out,       "--process", "ArbeloPictureReader"};
    }
    kittest::ProcessResult Run(std::vector<std::string> args) { return kittest::RunProcess(args, dir.path()); }
    // Takes the list by value, as Replace does, so one base list can serve many rows and the calls
    // can be nested.
    static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Replaces the value of option in args (or drops the option when value is null).
    static std::vector<std::string> Replace(std::vector<std::string> args, const std::string& option,
                                            const char* value) {
        // Stops one short of the end because an option needs a value after it. Only the first
        // match is changed, and a list without the option comes back as it was.
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] != option) continue;
            if (value) args[i + 1] = value;
            else args.erase(args.begin() + i, args.begin() + i + 2);
            break;
        }
        return args;
    }
    // The answer as the program keeps it: the Downloader element, parsed onto fresh fields.
    static ConfigureFields Parse(const std::string& file) {
        // Starts from empty fields, so each value a test sees comes from this answer. The parser
        // reports success with 1; on failure the fields are still returned and the comparisons of
        // the caller fail too.
        ConfigureFields fields;
        std::string error;
        const std::string element = queries::CutDownloaderElement(kittest::ReadText(file));
        EXPECT_EQ(queries::ApplyDownloadAnswer(element, fields, error), 1) << file << ": " << error;
        return fields;
    }
    static std::string SampleMd5() {
        std::string md5;
        // Reading with >> stops at the first blank, so a file name after the sum would be left
        // out. A missing file gives an empty string.
        std::ifstream(std::string(SAMPLE_PACKAGE_PATH) + ".md5") >> md5;
        return md5;
    }
    // Only names the place; publish itself has to create it.
    std::string Tree() const { return dir.path() + "/tree"; }
    // A small kit package of the sample product at version, signed by the
    // sample's signer; its path.
    std::string KitPackage(const std::string& version, const std::string& name = "Arbelo Picture Reader",
                           const std::string& downloaderId = "301") {
        // Both folders carry the version, so packages of different versions lie side by side,
        // while a second call with the same version would overwrite the first. The package's file
        // name is the same for each version.
        const std::string folder = dir.path() + "/product-" + version, out = dir.path() + "/pkg-" + version;
        fs::create_directories(folder);
        std::ofstream(folder + "/ArbeloPictureReader") << "#!/bin/sh\n";
        fs::create_directories(out);
        const std::string file = out + "/ArbeloPictureReader_setup.exe";
        EXPECT_EQ(Run({KIT_PATH, "package", "--folder", folder, "--exe", "ArbeloPictureReader", "--icon",
                       SAMPLE_ICON_PATH, "--name", name, "--id", "com.example.Arbelo", "--version", version,
                       "--downloader-id", downloaderId, "--out", file})
                      .exitCode,
                  0);
        // Signing changes the file in place, after packaging has finished it. The path returned is
        // therefore that of the signed package.
        EXPECT_EQ(Run({KIT_PATH, "sign", "--cert", SAMPLE_SIGNER_CERT, "--key", SAMPLE_SIGNER_KEY, file}).exitCode, 0);
        return file;
    }

    fakes::TempDir dir;
};

// Samples the tree over two sites, two package types and several languages, and expects the same
// product data in each answer.
TEST_F(Publish, EveryAnswerIsReadByTheProgramsParser) {
    const auto r = Run(With(Args(Tree()), {"--sites", "1,7"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string url = kBase + "/packages/3.2.1/ArbeloPictureReader_setup.exe";
    const std::string copy = Tree() + "/packages/3.2.1/ArbeloPictureReader_setup.exe";
    ASSERT_TRUE(fs::is_regular_file(copy));
    // Equal sums show that the package was copied byte for byte; any change would also break its
    // signature.
    EXPECT_EQ(FuntionImpl::FileMd5Hex(copy), SampleMd5()) << "the package is served as signed";
    // A LanguageId holds the language in its low ten bits: 1033 is hex 409 and 12297 is hex 3009,
    // and both end in 9 for English.
    struct Row {
        int site, packageType;
        std::string language;
    } rows[] = {
        {1, 1, "1033"},     // English (United States), the sample's own
        {1, 2, "1033"},     // the same asked by a 32-bit system
        {7, 1, "1031"},     // German on another site
        {7, 2, "2052"},     // Simplified Chinese
        {1, 1, "12297"},    // an English the program treats as English too
        {7, 1, "default"},  // what an unpublished LanguageId gets
    };
    for (const Row& row : rows) {
        // The answer's path spells out the request as id, site, package type and language, for
        // example answers/301/7/2/2052.xml.
        const std::string file = Tree() + "/answers/301/" + std::to_string(row.site) + "/" +
                                 std::to_string(row.packageType) + "/" + row.language + ".xml";
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::is_regular_file(file));
        const ConfigureFields f = Parse(file);
        EXPECT_EQ(f.state, CConfigure::kDownloadInfoPresent);
        EXPECT_EQ(f.downloaderId, 301);
        EXPECT_EQ(f.siteId, row.site);
        EXPECT_EQ(f.softwareName, "Arbelo Picture Reader");
        EXPECT_EQ(f.softwareVersion, "3.2.1");
        EXPECT_EQ(f.processName, "ArbeloPictureReader");
        EXPECT_EQ(f.downloadUrl, url);
        EXPECT_EQ(f.extraDownloadUrl, url);
        EXPECT_EQ(f.md5, SampleMd5());
        EXPECT_EQ(f.md5Extra, SampleMd5());
        EXPECT_EQ(f.fileContentLength, static_cast<int64_t>(fs::file_size(SAMPLE_PACKAGE_PATH)));
        // The main and the extra address are the same here, so the list of direct addresses holds
        // it twice.
        EXPECT_EQ(f.directUrls, std::vector<std::string>({url, url}));
    }
    // Answer names are numbers the program sends: plain file names all.
    for (const auto& e : fs::recursive_directory_iterator(Tree() + "/answers"))
        EXPECT_TRUE(queries::IsSafeFileName(e.path().filename().string())) << e.path();
}

TEST_F(Publish, LanguagesNarrowTheAnswersToThoseIdsAndCodes) {
    // Mixes both ways to name a language: the code de stands for a whole family of ids, the number
    // 1041 for just one.
    const auto r = Run(With(Args(Tree()), {"--languages", "de,1041"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // No --sites is given, and the answers are expected under site 1.
    const std::string folder = Tree() + "/answers/301/1/1/";
    // The first five are the German ids: 1031 is hex 407 and 2055 is hex 807, alike in their low
    // bits. The default answer is written even when the languages are narrowed.
    for (const char* id : {"1031", "2055", "3079", "4103", "5127", "1041", "default"})
        EXPECT_TRUE(fs::exists(folder + id + ".xml")) << id;
    for (const char* id : {"1033", "2052"}) EXPECT_FALSE(fs::exists(folder + id + ".xml")) << id;
}

// The inputs are prepared once, and every row then changes one thing in a command line that would
// otherwise work. No row may leave a tree, so they need no cleaning up in between.
TEST_F(Publish, RefusalsAreOneLineAndWriteNothing) {
    const std::string unsignedFile = dir.path() + "/Unsigned_setup.exe";
    std::ofstream(unsignedFile) << "not a signed package";
    const std::string foreign = dir.path() + "/www";
    fs::create_directories(foreign);
    // The file makes this a folder with content that publish didn't make. It has to survive each
    // row.
    std::ofstream(foreign + "/index.html") << "someone's site";
    const std::string badLinks = dir.path() + "/links.json";
    std::ofstream(badLinks) << R"({"xx": {"p": "https://example.com/p"}})";
    const std::string badKit = dir.path() + "/kit.json";
    // The helper exists next to the list that names it, so the entry is refused for its
    // install_dir and not for a missing file.
    std::ofstream(dir.path() + "/Helper_setup.exe") << "helper";
    std::ofstream(badKit) << R"([{"file": "Helper_setup.exe", "pid": 5, "parent_pid": 301, "version": "1.0",
                                  "install_dir": "../../elsewhere"}])";
    const std::string otherKeys = dir.path() + "/other-keys";
    // Makes a second, unrelated CA. The sample package is intact, but that CA didn't issue its
    // signer.
    ASSERT_EQ(Run({KIT_PATH, "keys", "--out", otherKeys, "--name", "Another Maker"}).exitCode, 0);
    const std::string broken = dir.path() + "/broken/ArbeloPictureReader_setup.exe";
    fs::create_directories(dir.path() + "/broken");
    fs::copy_file(SAMPLE_PACKAGE_PATH, broken);
    {
        // Opening for reading and writing keeps the content; writing alone would empty the file
        // first.
        std::fstream f(broken, std::ios::in | std::ios::out | std::ios::binary);
        // One byte in the middle is overwritten, so the size and the signature at hand stay while
        // the signed content differs. The row using this file names the sample's own CA, which
        // rules out a refusal over the issuer.
        f.seekp(static_cast<std::streamoff>(fs::file_size(broken) / 2));
        f.put('\x5a');
    }
    const std::string sample = SAMPLE_PACKAGE_PATH;
    const auto base = Args(Tree());
    // Exit code 2 goes with an option whose value is no good in itself, 1 with a file or folder
    // that doesn't fit. The messages of the second kind begin with the path concerned.
    struct Row {
        const char* why;
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } rows[] = {
        {"no package", Replace(base, "--package", nullptr), 2, "missing --package"},
        {"id not a number", Replace(base, "--id", "30x"), 2, "--id: \"30x\""},
        {"id zero", Replace(base, "--id", "0"), 2, "--id: \"0\""},
        {"plain http", Replace(base, "--base-url", "http://downloads.example.com"), 2, "https://"},
        {"base with a query", Replace(base, "--base-url", "https://h.example/?a=1"), 2, "query"},
        {"name leaves its folder", Replace(base, "--name", "../Arbelo"), 2, "--name"},
        {"version with a blank", Replace(base, "--version", "3.2 beta"), 2, "--version"},
        {"unknown language", With(base, {"--languages", "xx"}), 2, "\"xx\""},
        {"LanguageId nobody sends", With(base, {"--languages", "4242"}), 2, "4242"},
        {"unsigned package", Replace(base, "--package", unsignedFile.c_str()), 1,
         unsignedFile + ": carries no code signature"},
        {"missing package", Replace(base, "--package", (dir.path() + "/none.exe").c_str()), 1,
         dir.path() + "/none.exe: no such file"},
        {"out is someone's folder", Replace(base, "--out", foreign.c_str()), 1,
         foreign + ": exists and is not a tree made by publish"},
        {"unknown language code in the links", With(base, {"--privacy-links", badLinks}), 1,
         badLinks + ": unknown language code \"xx\""},
        {"sub-program installed outside", With(base, {"--sub-programs", badKit}), 1,
         badKit + ": entry 1: the program would refuse it"},
        {"signed under another CA", With(base, {"--ca", otherKeys + "/ca.pem"}), 1,
         sample + ": signed by a certificate the CA did not issue"},
        {"a broken signature", With(Replace(base, "--package", broken.c_str()), {"--ca", SAMPLE_PACKAGE_CA_FILE}), 1,
         broken + ": changed after signing"},
        {"the package's version is another", Replace(base, "--version", "3.2.0"), 1,
         sample + ": the package is version 3.2.1, not 3.2.0"},
        {"the package's name is another", Replace(base, "--name", "Arbelo Photo Reader"), 1,
         sample + ": the package is of \"Arbelo Picture Reader\", not of \"Arbelo Photo Reader\""},
        {"the package's id is another", Replace(base, "--id", "302"), 1,
         sample + ": the package is of Downloader_id 301, not 302"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto r = Run(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        if (row.exitCode == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_FALSE(fs::exists(Tree()));
        EXPECT_TRUE(fs::exists(foreign + "/index.html"));
        // Looks beside the tree, not in it: a refused run must not leave a half-built folder under
        // a temporary name.
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".publish-"), std::string::npos) << "a half tree stayed";
    }
}

// Publishes 3.2.1 and then 3.2.2 to the same tree. Answers are replaced as a whole, whereas
// packages add up.
TEST_F(Publish, RepublishSwapsTheTreeAndKeepsEarlierPackages) {
    ASSERT_EQ(Run(Args(Tree())).exitCode, 0);
    // Marks the first tree with a file publish never wrote. It would still be there if new answers
    // were merely written over the old ones.
    std::ofstream(Tree() + "/answers/301/1/1/stale.xml") << "from the first tree";
    // The package states its own version, and publish refuses one that differs from --version, so
    // a new package is needed and not just a new option.
    const std::string next = KitPackage("3.2.2");
    const auto r = Run(Replace(Replace(Args(Tree()), "--version", "3.2.2"), "--package", next.c_str()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Parse(Tree() + "/answers/301/1/1/1033.xml").downloadUrl,
              kBase + "/packages/3.2.2/ArbeloPictureReader_setup.exe");
    EXPECT_FALSE(fs::exists(Tree() + "/answers/301/1/1/stale.xml")) << "the answers are the new tree's only";
    EXPECT_TRUE(fs::exists(Tree() + "/packages/3.2.1/ArbeloPictureReader_setup.exe"))
        << "a client holding the earlier answer still finds its package";
    EXPECT_TRUE(fs::exists(Tree() + "/packages/3.2.2/ArbeloPictureReader_setup.exe"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    for (const auto& n : names) EXPECT_EQ(n.find("publish-"), std::string::npos) << n;
}

// A version that has been published stays bound to its bytes. The test tries a different package
// under the same version and then the first package once more.
TEST_F(Publish, OtherBytesUnderAPublishedVersionAreRefused) {
    ASSERT_EQ(Run(With(Args(Tree()), {"--ca", SAMPLE_PACKAGE_CA_FILE})).exitCode, 0);
    const std::string served = Tree() + "/packages/3.2.1/ArbeloPictureReader_setup.exe";
    // Keeps the text of the tree's own record, to show later that the refused run didn't rewrite
    // it.
    const std::string before = kittest::ReadText(Tree() + "/" + std::string(".online-installer-publish"));
    // Name, id, version and file name all agree with the first package, and it is properly signed.
    // Only its bytes are different, so no earlier check can refuse it.
    const std::string rebuilt = KitPackage("3.2.1");
    const auto r = Run(Replace(Args(Tree()), "--package", rebuilt.c_str()));
    EXPECT_EQ(r.exitCode, 1);
    // The complete error text is compared, with its line break, so any additional output fails.
    EXPECT_EQ(r.err, rebuilt + ": other bytes than " + served +
                         ", published as version 3.2.1 before (caches keep it a year); publish a new version\n");
    EXPECT_EQ(FuntionImpl::FileMd5Hex(served), SampleMd5()) << "the tree stays as it was";
    EXPECT_EQ(kittest::ReadText(Tree() + "/.online-installer-publish"), before);
    // The same bytes again are the same publish.
    EXPECT_EQ(Run(Args(Tree())).exitCode, 0);
    EXPECT_EQ(kittest::ReadText(Tree() + "/answers/softwarelog.txt"), kBase + "\n")
        << "the service-address file names the user service, by default the tree's base";
}

// Covers the three answers made from optional inputs: links, banners and sub-programs. Each is
// read back with its own parser.
TEST_F(Publish, ServiceAnswersAreReadByTheProgramsParsers) {
    const std::string in = dir.path() + "/in";
    fs::create_directories(in + "/banners");
    std::ofstream(in + "/links.json")
        << R"({"en": {"p": "https://example.com/privacy", "tc": "https://example.com/terms"},
                                             "de": {"p": "https://example.com/de/privacy"}})";
    // The second banner is written first, so the expected order has to come from the numbers at
    // the start of the names.
    std::ofstream(in + "/banners/2-second.jpg") << "\xFF\xD8\xFF\xE0 jpeg bytes";
    std::ofstream(in + "/banners/1-first.png") << "\x89PNG\r\n\x1A\n png bytes";
    std::ofstream(in + "/Helper_setup.exe") << "the helper";
    std::ofstream(in + "/kit.json") << R"([{"file": "Helper_setup.exe", "pid": 5, "parent_pid": 301, "version": "1.4",
                                           "launch_name": "Helper", "install_dir": "Helper", "country_limit": "KP"}])";
    const auto r = Run(With(Args(Tree()), {"--privacy-links", in + "/links.json", "--banners", in + "/banners",
                                           "--sub-programs", in + "/kit.json"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    Json::Value root;
    std::string errors;
    // CheckAnswer fills root, which the parser then reads, so it has to come first and must
    // succeed. The same variable is filled again for the banners.
    ASSERT_EQ(queries::CheckAnswer(kittest::ReadText(Tree() + "/answers/privacy.json"), root, errors),
              queries::AnswerCheck::kUsable);
    const auto links = queries::ParsePrivacyLinks(root);
    ASSERT_EQ(links.size(), 2u);
    // The input names en before de, but the answer gives de first, so these checks don't follow
    // the input's order.
    EXPECT_EQ(links[1].langCode, "en");
    EXPECT_EQ(links[1].privacy, "https://example.com/privacy");
    EXPECT_EQ(links[1].license, "https://example.com/terms");
    EXPECT_EQ(links[0].privacy, "https://example.com/de/privacy");

    ASSERT_EQ(queries::CheckAnswer(kittest::ReadText(Tree() + "/answers/banners.json"), root, errors),
              queries::AnswerCheck::kUsable);
    const auto banners = queries::ParseBanners(root);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[0].sort, 1);
    // Cutting off the base leaves a path such as /banners/..., which also leads to the file inside
    // the tree. The picture can then be compared with its source.
    const std::string firstPath = banners[0].bannerUrl.substr(kBase.size());
    EXPECT_EQ(firstPath.rfind("/banners/", 0), 0u) << firstPath;
    EXPECT_EQ(kittest::ReadText(Tree() + firstPath), kittest::ReadText(in + "/banners/1-first.png"));
    EXPECT_TRUE(banners[1].bannerUrl.ends_with("/2-second.jpg")) << banners[1].bannerUrl;

    const auto kit = queries::ParseSubProgramAnswer(kittest::ReadText(Tree() + "/answers/kit.json"));
    ASSERT_TRUE(kit.parsed) << kit.errors;
    EXPECT_EQ(kit.status, 200);
    ASSERT_EQ(kit.entries.size(), 1u);
    const auto& helper = kit.entries[0];
    // The parser's own verdict on the entry; the refusal test shows publish turning away an entry
    // the program wouldn't take.
    EXPECT_TRUE(helper.safe);
    EXPECT_EQ(helper.record.download, kBase + "/subprograms/1.4/Helper_setup.exe");
    EXPECT_EQ(helper.record.fileMd5, FuntionImpl::FileMd5Hex(in + "/Helper_setup.exe"));
    // The size is kept as text: "the helper" is ten bytes long.
    EXPECT_EQ(helper.record.fileSize, "10");
    EXPECT_EQ(helper.countryLimit, "KP");
    // The version goes before the extension, so Helper_setup.exe at 1.4 becomes
    // Helper_setup_1.4.exe.
    EXPECT_EQ(helper.localName, "Helper_setup_1.4.exe");
}

}  // namespace
