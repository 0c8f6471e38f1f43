// The kit service's answer: the sub-programs of a tool kit. Every accepted
// one names a file in the working folder and a folder below the install path.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "queries/QueryHttp.h"
#include "queries/SubProgramInfo.h"

namespace {

// True when path, taken lexically, stays inside folder.
bool Inside(const std::string& folder, const std::string& path) {
    // Works on the text of the path alone, so symbolic links are not followed. With folder
    // /opt/Product, "/opt/Product/a/x" becomes "a/x" and passes, while "/opt/Product/../x" becomes
    // "../x" and fails. The folder itself gives "." and fails too.
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    const std::filesystem::path relative = normal.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const queries::SubProgramAnswer answer = queries::ParseSubProgramAnswer(body);
    if (!answer.parsed) FUZZ_CHECK(answer.entries.empty());
    FUZZ_CHECK(answer.entries.size() <= size);

    const std::string work = "/work/folder", install = "/opt/Product";
    queries::SubProgramLists lists;
    for (const queries::SubProgramEntry& e : answer.entries) {
        // Entries not marked safe skip both the checks and the lists, so everything below may rely
        // on the parser's acceptance.
        if (!e.safe) continue;
        FUZZ_CHECK(e.isObject);
        FUZZ_CHECK(e.record.download.empty() || queries::IsHttpUrl(e.record.download));
        const std::string local = work + "/" + e.localName;
        FUZZ_CHECK(e.localName.find('/') == std::string::npos);
        // Catches a name of "..", which has no slash: the path normalises to "/work/", whose
        // parent is "/work".
        FUZZ_CHECK(std::filesystem::path(local).lexically_normal().parent_path() == work);
        // The added "/x" stands for a file in the folder, so an installDir of "." passes while
        // ".." fails.
        if (!e.record.installDir.empty()) FUZZ_CHECK(Inside(install, install + "/" + e.record.installDir + "/x"));
        if (!e.record.launchName.empty()) FUZZ_CHECK(e.record.launchName.find('/') == std::string::npos);
        lists.Append(e.record, local);
    }
    const auto snapshot = lists.Snapshot();
    // The lists run in parallel by index, so Append must add to each one even when a field such as
    // installDir is empty.
    FUZZ_CHECK(snapshot.urls.size() == snapshot.records.size());
    FUZZ_CHECK(snapshot.files.size() == snapshot.records.size());
    FUZZ_CHECK(snapshot.folders.size() == snapshot.records.size());
    return 0;
}
