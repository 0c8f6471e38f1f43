// The services simulator over real loopback HTTP(S), driven with libcurl.
#include "support/SimServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Result of one Fetch. When no status line arrived, status stays 0 and code alone tells what
// happened, so tests of broken connections look at code first.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::map<std::string, std::string> headers;  // last response of a chain, names lower-cased
    std::string body;
    // Stays 0 unless the fetch follows redirects, because libcurl counts the hops it took itself.
    long redirects = 0;
};

// Request settings built by chaining: each setter returns *this, so Opt().Range("0-9").Head() is
// one expression that can stand inside a table row, where the finished temporary is copied.
struct FetchOptions {
    std::string range;
    bool head = false;
    bool follow = false;
    std::vector<std::string> headers;
    std::string post;  // non-empty: POST this body
    // Tells "POST with an empty body" from "no POST". Post() sets it for any body, so Post("")
    // still sends a POST although the string is empty.
    bool postEmpty = false;
    // Left empty, libcurl keeps its default certificate store; the TLS tests name the CA file
    // here.
    std::string caFile;
    // Limit for the whole transfer, not for a pause within it. Tests of a stalled or late server
    // lower it so that the client gives up quickly.
    long timeoutMs = 30000;

    FetchOptions& Range(std::string v) {
        range = std::move(v);
        return *this;
    }
    FetchOptions& Head() {
        head = true;
        return *this;
    }
    FetchOptions& Follow() {
        follow = true;
        return *this;
    }
    FetchOptions& Header(std::string v) {
        headers.push_back(std::move(v));
        return *this;
    }
    FetchOptions& Post(std::string v) {
        post = std::move(v);
        postEmpty = true;
        return *this;
    }
    FetchOptions& Ca(std::string v) {
        caFile = std::move(v);
        return *this;
    }
    FetchOptions& TimeoutMs(long v) {
        timeoutMs = v;
        return *this;
    }
};
using Opt = FetchOptions;

// libcurl hands over the body in pieces of its own choosing, so they are appended. Returning a
// count other than size * n would make libcurl abort the transfer with a write error.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
    static_cast<Reply*>(user)->body.append(data, size * n);
    return size * n;
}

// Called by libcurl for each header line, the status line and the closing blank line included. The
// data is not zero-terminated, hence the explicit length.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<Reply*>(user);
    std::string line(data, size * n);
    // A status line begins a new response. Dropping the earlier headers here keeps a Location of a
    // followed redirect from showing up among the headers of the final answer.
    if (line.rfind("HTTP/", 0) == 0) r->headers.clear();
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // Cuts the line end. For a header without a value, "\r\n" is left, find_last_not_of gives
        // npos, and npos + 1 wraps to 0, so the whole rest is erased and an empty value is stored.
        value.erase(value.find_last_not_of("\r\n") + 1);
        r->headers[name] = value;
    }
    return size * n;
}

// Performs one request on a libcurl handle of its own, so no option, connection or cookie carries
// over from one call to the next. The callbacks fill the same Reply that is returned, while code,
// status and redirects are read after the transfer ends.
Reply Fetch(const std::string& url, const FetchOptions& o = {}) {
    Reply r;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters in a program that runs
    // transfers on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, o.timeoutMs);
    if (!o.range.empty()) curl_easy_setopt(c, CURLOPT_RANGE, o.range.c_str());
    // NOBODY turns the request into a HEAD. It can be combined with a range, which the header
    // probes below make use of.
    if (o.head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (o.follow) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        // The limit must stay above the three hops of the redirect chain test, and it is what ends
        // the redirect loop test.
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    }
    if (!o.post.empty() || o.postEmpty) {
        // libcurl keeps the pointer and does not copy the body, so o.post has to live until the
        // transfer is over. The explicit size on the next line lets the body be empty or contain
        // zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, o.post.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(o.post.size()));
    }
    if (!o.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, o.caFile.c_str());
    curl_slist* list = nullptr;
    // curl_slist_append returns the head of the list, which changes from null on the first call.
    // The list belongs to this function and may be freed only after the transfer.
    for (const auto& h : o.headers) list = curl_slist_append(list, h.c_str());
    if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    // An HTTP error status is no libcurl error here: a 404 gives CURLE_OK with status 404. Tests
    // therefore check code and status separately.
    r.code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &r.redirects);
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return r;
}

// Builds the bytes a virtual file of this seed holds at the given offset, without generating what
// lies before. The tests compare downloads with this result, so no test data has to be stored.
std::string Expected(uint64_t seed, uint64_t offset, size_t len) {
    std::string s(len, '\0');
    sim::VirtualFill(seed, offset, reinterpret_cast<uint8_t*>(s.data()), len);
    return s;
}

// Lower-case hex digest of the data. MD5 yields 16 bytes; each snprintf writes two digits and a
// terminator, the last one at out + 30, so the final terminator lands in out[32] and fills the 33
// bytes exactly.
std::string Md5Hex(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    char out[33];
    for (unsigned int i = 0; i < n; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
    return std::string(out, 32);
}

// gtest builds a new fixture object for each test, so each starts with its own server and sees no
// files, faults or recorded requests of another test.
class ServicesSimTest : public ::testing::Test {
protected:
    sim::SimServer server;
};

// The last byte has offset 2999999. The range rows below are worked out from this size and have to
// change with it.
constexpr uint64_t kSize = 3'000'000;
constexpr uint64_t kSeed = 42;

TEST_F(ServicesSimTest, RangesHeadAndIfRange) {
    Json::Value file;
    file["path"] = "/files/a.bin";
    file["size"] = static_cast<Json::UInt64>(kSize);
    file["seed"] = static_cast<Json::UInt64>(kSeed);
    // The server chooses the ETag and the date. The test takes them from the control answer and
    // then expects the same values in the HTTP headers and as If-Range conditions.
    Json::Value info = server.Control("file", file);
    const std::string etag = info["etag"].asString();
    const std::string lastModified = info["last_modified"].asString();
    ASSERT_FALSE(etag.empty());

    struct Row {
        const char* what;
        FetchOptions options;
        long status;
        std::string contentRange;  // empty: none expected
        uint64_t first, length;    // expected body slice (HEAD: expected Content-Length)
    };
    // Both ends of a byte range are included: 1048576-2097151 is 2097151 - 1048576 + 1 = 1048576
    // bytes. The clipped range holds 3000000 - 2097152 = 902848 bytes, and the suffix -5 starts at
    // 2999995.
    const Row rows[] = {
        // A header probe tells the size and the range support.
        {"HEAD", Opt().Head(), 200, "", 0, kSize},
        {"HEAD with range", Opt().Range("0-99").Head(), 206, "bytes 0-99/3000000", 0, 100},
        {"whole body", Opt(), 200, "", 0, kSize},
        {"closed range", Opt().Range("1048576-2097151"), 206, "bytes 1048576-2097151/3000000", 1048576, 1048576},
        {"open range", Opt().Range("2999990-"), 206, "bytes 2999990-2999999/3000000", 2999990, 10},
        // The end of the last segment may lie one past the last byte; the server clips it.
        {"range past the end", Opt().Range("2097152-3000000"), 206, "bytes 2097152-2999999/3000000", 2097152, 902848},
        {"suffix range", Opt().Range("-5"), 206, "bytes 2999995-2999999/3000000", 2999995, 5},
        {"start beyond the end", Opt().Range("3000000-"), 416, "bytes */3000000", 0, 0},
        {"If-Range with the ETag", Opt().Range("10-19").Header("If-Range: " + etag), 206, "bytes 10-19/3000000", 10,
         10},
        {"If-Range with the date", Opt().Range("10-19").Header("If-Range: " + lastModified), 206, "bytes 10-19/3000000",
         10, 10},
        {"If-Range mismatch gives the whole file", Opt().Range("10-19").Header("If-Range: \"other\""), 200, "", 0,
         kSize},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reply r = Fetch(server.Url("/files/a.bin"), row.options);
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, row.status);
        // These three headers are expected on all rows, the 416 answer included, so a client can
        // check the identity of the file even when its range is refused.
        EXPECT_EQ(r.headers["accept-ranges"], "bytes");
        EXPECT_EQ(r.headers["etag"], etag);
        EXPECT_EQ(r.headers["last-modified"], lastModified);
        if (row.contentRange.empty()) {
            EXPECT_EQ(r.headers.count("content-range"), 0u);
        } else {
            EXPECT_EQ(r.headers["content-range"], row.contentRange);
        }
        // A HEAD answer has no body, so the length of the slice is checked through Content-Length:
        // 100 for the range 0-99, the full size without a range.
        if (row.options.head) {
            EXPECT_EQ(r.headers["content-length"], std::to_string(row.length));
            EXPECT_TRUE(r.body.empty());
        } else {
            ASSERT_EQ(r.body.size(), row.length);
            // Comparing inside EXPECT_TRUE keeps gtest from printing up to three megabytes of
            // binary data on a mismatch, which EXPECT_EQ on the strings would do.
            EXPECT_TRUE(r.body == Expected(kSeed, row.first, row.length));
        }
    }
}

TEST_F(ServicesSimTest, VirtualContentMatchesVirtualFillAndMd5) {
    // Odd offsets and lengths cross the 8-byte words of the generator.
    std::string whole = Expected(7, 0, 1000);
    // A slice made on its own must equal the same slice cut from the whole. Offset 7 with length
    // 9, for example, takes the last byte of the first 8-byte word and all of the second.
    for (uint64_t off : {0u, 1u, 7u, 8u, 13u}) {
        for (size_t len : {1u, 7u, 8u, 9u, 100u}) {
            SCOPED_TRACE(std::to_string(off) + "+" + std::to_string(len));
            EXPECT_EQ(Expected(7, off, len), whole.substr(off, len));
        }
    }
    EXPECT_NE(Expected(7, 0, 64), Expected(8, 0, 64));

    // 2500001 is 312500 words of 8 bytes plus one byte, so the download and the digest both end in
    // a partial word.
    server.AddVirtualFile("/files/b.bin", 2'500'001, 7);
    Reply r = Fetch(server.Url("/files/b.bin"));
    ASSERT_EQ(r.code, CURLE_OK);
    ASSERT_EQ(r.body.size(), 2'500'001u);
    EXPECT_EQ(Md5Hex(r.body), sim::VirtualMd5Hex(7, 2'500'001));

    // A 5 GiB file costs nothing until its bytes are asked for.
    constexpr uint64_t huge = 5ULL << 30;
    server.AddVirtualFile("/files/huge.bin", huge, 9);
    EXPECT_EQ(Fetch(server.Url("/files/huge.bin"), Opt().Head()).headers["content-length"], std::to_string(huge));
    // The size is 5368709120, beyond 32 bits, so this range starts at 5368709100. A size or offset
    // cut to 32 bits anywhere on the way would show in the header or in the bytes.
    Reply tail = Fetch(server.Url("/files/huge.bin"), Opt().Range(std::to_string(huge - 20) + "-"));
    EXPECT_EQ(tail.headers["content-range"],
              "bytes " + std::to_string(huge - 20) + "-" + std::to_string(huge - 1) + "/" + std::to_string(huge));
    EXPECT_EQ(tail.body, Expected(9, huge - 20, 20));
}

TEST_F(ServicesSimTest, RealFilesAndReplacedFiles) {
    // The process id in the name keeps test runs that overlap from sharing, and deleting, one
    // directory.
    auto dir = std::filesystem::temp_directory_path() / ("simtest-" + std::to_string(server.Pid()));
    std::filesystem::create_directories(dir);
    std::string local = (dir / "pkg.exe").string();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the server is told its path. Offsets 3 to 6 of the text spell "real".
    std::ofstream(local, std::ios::binary) << "MZ real package bytes";
    server.AddRealFile("/files/pkg.exe", local);
    Reply r = Fetch(server.Url("/files/pkg.exe"), Opt().Range("3-6"));
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body, "real");
    std::filesystem::remove_all(dir);

    // A file posted again with another seed is a file that changed on the server.
    server.AddVirtualFile("/files/c.bin", 4096, 1);
    std::string etag1 = Fetch(server.Url("/files/c.bin"), Opt().Head()).headers["etag"];
    server.AddVirtualFile("/files/c.bin", 4096, 2);
    Reply second = Fetch(server.Url("/files/c.bin"));
    EXPECT_NE(second.headers["etag"], etag1);
    EXPECT_EQ(second.body, Expected(2, 0, 4096));
    // The ETag of the replaced file no longer matches, so the range is dropped and the whole new
    // file comes with 200. A resuming client learns this way that its earlier bytes belong to
    // other content.
    EXPECT_EQ(Fetch(server.Url("/files/c.bin"), Opt().Range("0-9").Header("If-Range: " + etag1)).status, 200);

    // Reset also forgets the hosted files, which is why the path now answers 404.
    server.Reset();
    EXPECT_EQ(Fetch(server.Url("/files/c.bin")).status, 404);
}

TEST_F(ServicesSimTest, RecordsEveryRequest) {
    // The event travels in the query; the POST itself has no body.
    Reply ga = Fetch(server.Url("/g/collect?v=2&cid=ABC&en=Download%20Start"), Opt().Post(""));
    EXPECT_EQ(ga.status, 204);
    Reply collect = Fetch(server.Url("/collect"),
                          Opt().Post(R"({"actions":[1]})").Header("Content-Type: application/json; charset=utf-8"));
    EXPECT_EQ(collect.status, 200);
    // Refused because the body is no JSON. Its path also begins with "/collect", which matters for
    // the count checked further down.
    EXPECT_EQ(Fetch(server.Url("/collector"), Opt().Post("not json")).status, 400);
    server.AddVirtualFile("/files/r.bin", 10, 1);
    Fetch(server.Url("/files/r.bin"), Opt().Head());

    Json::Value g = server.Requests("/g/collect");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]["method"].asString(), "POST");
    EXPECT_EQ(g[0]["query"].asString(), "v=2&cid=ABC&en=Download%20Start");
    // The record keeps the query as it was sent and, next to it, the parameters with their percent
    // escapes decoded.
    EXPECT_EQ(g[0]["params"]["en"].asString(), "Download Start");
    EXPECT_GT(g[0]["time_ms"].asInt64(), 0);
    Json::Value c = server.Requests("/collect");
    // One record and not two: Requests compares the whole path, so the call to /collector is not
    // counted here.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]["body"].asString(), R"({"actions":[1]})");
    // Recorded header names keep the spelling the client sent, unlike those in Reply, which
    // OnHeader lower-cases.
    EXPECT_EQ(c[0]["headers"]["Content-Type"].asString(), "application/json; charset=utf-8");
    EXPECT_EQ(server.Requests("/files/r.bin")[0]["method"].asString(), "HEAD");

    server.ClearRequests();
    EXPECT_EQ(server.Requests("/g/collect").size(), 0u);
}

// Runs one fault per row against the same file and lets the row judge the reply. The checks
// capture base, and some use size and seed, so these must outlive the table.
TEST_F(ServicesSimTest, EachFaultKind) {
    constexpr uint64_t size = 200'000, seed = 5;
    struct Row {
        const char* fault;  // JSON without "path"
        FetchOptions options;
        std::function<void(const Reply&)> check;
    };
    const std::string base = server.BaseUrl();
    const Row rows[] = {
        {R"({"kind":"status","status":503})", Opt(), [](const Reply& r) { EXPECT_EQ(r.status, 503); }},
        {R"({"kind":"redirect","to":"/files/g.bin","code":307})", Opt(),
         [&](const Reply& r) {
             EXPECT_EQ(r.status, 307);
             // The reply is const, so its headers are read with at(). A missing header throws, and
             // gtest reports that as a failure of the test.
             EXPECT_EQ(r.headers.at("location"), base + "/files/g.bin");
         }},
        // The client gives up after its redirect limit.
        {R"({"kind":"redirect_loop"})", Opt().Follow(),
         [](const Reply& r) { EXPECT_EQ(r.code, CURLE_TOO_MANY_REDIRECTS); }},
        {R"({"kind":"header","name":"CF-RAY","value":"7d1c2a-FRA"})", Opt().Head(),
         [](const Reply& r) { EXPECT_EQ(r.headers.at("cf-ray"), "7d1c2a-FRA"); }},
        {R"({"kind":"wrong_total","total":199999})", Opt().Range("0-9"),
         [&](const Reply& r) {
             // The total is false while range and bytes stay right, so a client can notice this
             // fault only by comparing totals.
             EXPECT_EQ(r.headers.at("content-range"), "bytes 0-9/199999");
             EXPECT_EQ(r.body, Expected(seed, 0, 10));
         }},
        {R"({"kind":"wrong_total","total":199999})", Opt().Head(),
         [](const Reply& r) { EXPECT_EQ(r.headers.at("content-length"), "199999"); }},
        {R"({"kind":"drop_after","bytes":1000})", Opt(),
         [&](const Reply& r) {
             // The announced length is larger than the 1000 bytes sent before the connection ends;
             // libcurl reports that as a partial file and keeps what it received.
             EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
             EXPECT_EQ(r.body, Expected(seed, 0, 1000));
         }},
        {R"({"kind":"stall_after","bytes":1000,"ms":50})", Opt(),
         [&](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             // The pause of 50 ms lies well within the default timeout, so the transfer resumes
             // and loses nothing.
             EXPECT_EQ(r.body, Expected(seed, 0, size));
         }},
        // Without "ms" the server holds the connection until the client leaves.
        {R"({"kind":"stall_after","bytes":1000})", Opt().TimeoutMs(500),
         [&](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
             EXPECT_EQ(r.body, Expected(seed, 0, 1000));
         }},
        {R"({"kind":"rate","bytes_per_sec":1000000})", Opt(),
         [&](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             // At 1000000 bytes per second the 200000 bytes take about 0.2 seconds. The speed
             // itself is not measured, which keeps the row independent of how busy the machine is.
             EXPECT_EQ(r.body, Expected(seed, 0, size));
         }},
        {R"({"kind":"ignore_range"})", Opt().Range("100-199"),
         [&](const Reply& r) {
             // The status is how a client can tell: 200 instead of 206 means that the body starts
             // at byte 0, not at byte 100.
             EXPECT_EQ(r.status, 200);
             EXPECT_EQ(r.body.size(), size);
         }},
        {R"({"kind":"wrong_range"})", Opt().Range("100-199"),
         [&](const Reply& r) {
             EXPECT_EQ(r.status, 206);
             EXPECT_EQ(r.headers.at("content-range"), "bytes 101-199/200000");
             // The slice starts one byte late but keeps its end, so 101-199 holds 99 bytes. The
             // header admits the shift, and a client that compares it with its request can detect
             // the fault.
             EXPECT_EQ(r.body, Expected(seed, 101, 99));
         }},
        {R"({"kind":"wrong_range","always":true})", Opt(),
         [&](const Reply& r) {
             // With "always" the fault also strikes a request without a range, which then gets a
             // 206 it never asked for, starting at byte 1.
             EXPECT_EQ(r.status, 206);
             EXPECT_EQ(r.headers.at("content-range"), "bytes 1-199999/200000");
             EXPECT_EQ(r.body, Expected(seed, 1, size - 1));
         }},
        {R"({"kind":"wrong_range","always":true})", Opt().Range("100-199"),
         [&](const Reply& r) {
             EXPECT_EQ(r.status, 206);
             EXPECT_EQ(r.headers.at("content-range"), "bytes 101-199/200000");
         }},
        // The wait comes before the status line: a client that gives up first sees no answer.
        {R"({"kind":"latency","ms":5000})", Opt().Head().TimeoutMs(300),
         [](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
             EXPECT_EQ(r.status, 0);
         }},
        {R"({"kind":"latency","ms":20})", Opt().Range("0-9"),
         [&](const Reply& r) {
             EXPECT_EQ(r.status, 206);
             EXPECT_EQ(r.body, Expected(seed, 0, 10));
         }},
        {R"({"kind":"no_length"})", Opt().Head(),
         [](const Reply& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_EQ(r.headers.count("content-length"), 0u);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        // The faults carry no count and would last into the next row. Reset removes them together
        // with the files, so both files have to be added again, and the fault must be posted after
        // that.
        server.Reset();
        server.AddVirtualFile("/files/f.bin", size, seed);
        server.AddVirtualFile("/files/g.bin", 10, 6);
        Json::Value fault;
        ASSERT_TRUE(Json::Reader().parse(row.fault, fault));
        // The rows leave the path out; it is filled in here so that each fault hits f.bin. g.bin
        // stays untouched as the redirect target.
        fault["path"] = "/files/f.bin";
        server.Fault(fault);
        row.check(Fetch(server.Url("/files/f.bin"), row.options));
    }
}

// Three faults wait on one path, and each request uses up the oldest one that applies to it. The
// expected sequence is GET 500, HEAD 500, HEAD 404, GET cut after 10 bytes, GET whole.
TEST_F(ServicesSimTest, FaultCountsAndMethods) {
    server.AddVirtualFile("/files/f.bin", 5000, 1);
    Json::Value status;
    status["path"] = "/files/f.bin";
    status["kind"] = "status";
    status["status"] = 500;
    // Requests of either method use up this count: the GET takes the first, the HEAD after it the
    // second.
    status["count"] = 2;
    server.Fault(status);
    Json::Value drop;
    drop["path"] = "/files/f.bin";
    drop["kind"] = "drop_after";
    drop["bytes"] = 10;
    drop["count"] = 1;
    server.Fault(drop);
    Json::Value headOnly;
    headOnly["path"] = "/files/f.bin";
    headOnly["kind"] = "status";
    headOnly["status"] = 404;
    // Has no count and stays in force, yet it does not disturb the GET requests at the end because
    // it is bound to HEAD.
    headOnly["method"] = "HEAD";
    server.Fault(headOnly);

    EXPECT_EQ(Fetch(server.Url("/files/f.bin")).status, 500);
    // The older status fault wins while it lasts; a HEAD probe leaves the GET-only drop alone.
    EXPECT_EQ(Fetch(server.Url("/files/f.bin"), Opt().Head()).status, 500);
    // The status fault is spent by now, so this HEAD reaches the fault made for it. The drop
    // posted earlier is passed over and keeps its count of 1.
    EXPECT_EQ(Fetch(server.Url("/files/f.bin"), Opt().Head()).status, 404);
    Reply dropped = Fetch(server.Url("/files/f.bin"));
    EXPECT_EQ(dropped.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(dropped.body.size(), 10u);
    // The drop was used up by the request before, and the fault still waiting concerns HEAD, so
    // the file arrives complete.
    Reply whole = Fetch(server.Url("/files/f.bin"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), 5000u);
}

TEST_F(ServicesSimTest, RedirectChainWithBackUrl) {
    server.AddVirtualFile("/files/f.bin", 100, 1);
    server.AddVirtualFile("/files/g.bin", 50, 2);
    Json::Value fault;
    fault["path"] = "/files/f.bin";
    fault["kind"] = "redirect";
    fault["to"] = "/files/g.bin";
    fault["hops"] = 3;
    fault["back_url"] = true;
    // Counts whole chains, not hops: the first chain is followed by libcurl, the second is walked
    // by hand, and each takes three hops.
    fault["count"] = 2;
    server.Fault(fault);

    Reply followed = Fetch(server.Url("/files/f.bin"), Opt().Follow());
    EXPECT_EQ(followed.code, CURLE_OK);
    EXPECT_EQ(followed.redirects, 3);
    // The body is that of g.bin, 50 bytes of seed 2, which proves that the chain ended at the
    // target and not at the file first asked for.
    EXPECT_EQ(followed.body, Expected(2, 0, 50));

    // Walked by hand, every Location ends with the original address.
    std::string url = server.Url("/files/f.bin");
    const std::string backUrl = "back_url=" + server.Url("/files/f.bin");
    for (int hop = 0; hop < 3; ++hop) {
        SCOPED_TRACE(hop);
        Reply r = Fetch(url, Opt().Head());
        ASSERT_EQ(r.status, 302);
        // Each round asks for the address the previous answer gave, so after the loop url holds
        // the final target.
        url = r.headers.at("location");
        // The size is checked first because the subtraction on the next line is unsigned: with a
        // shorter address it would wrap and substr would throw. ASSERT ends the test before that.
        ASSERT_GE(url.size(), backUrl.size());
        EXPECT_EQ(url.substr(url.size() - backUrl.size()), backUrl);
    }
    // rfind with position 0 tests for a prefix: the last Location must be g.bin itself, with the
    // return address as its query.
    EXPECT_EQ(url.rfind(server.Url("/files/g.bin?back_url="), 0), 0u);
    // The count is used up: the original address now serves its own file.
    EXPECT_EQ(Fetch(server.Url("/files/f.bin")).body, Expected(1, 0, 100));
}

// Two answers wait for the same path. The one with a count, though posted last, is served first
// and then used up, after which the lasting one shows again.
TEST_F(ServicesSimTest, CannedAnswers) {
    Json::Value lasting;
    lasting["path"] = "/kitDownloads";
    lasting["body"] = "lasting";
    server.Answer(lasting);
    Json::Value once;
    once["path"] = "/kitDownloads";
    once["status"] = 502;
    once["count"] = 1;
    server.Answer(once);
    Json::Value gone;
    gone["path"] = "/geo/json";
    // The connection is closed without a single byte of answer, which libcurl reports as
    // CURLE_GOT_NOTHING.
    gone["close"] = true;
    server.Answer(gone);

    EXPECT_EQ(Fetch(server.Url("/kitDownloads")).status, 502);
    Reply r = Fetch(server.Url("/kitDownloads"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "lasting");
    EXPECT_EQ(Fetch(server.Url("/geo/json")).code, CURLE_GOT_NOTHING);
}

// Proves that the server handles its connections in parallel: 20 clients are held in mid-transfer
// together, which a server working through them one by one could not bring about.
TEST_F(ServicesSimTest, ServesManyConnectionsAtOnce) {
    constexpr int kClients = 20;
    server.AddVirtualFile("/files/s.bin", 100'000, 3);
    Json::Value stall;
    stall["path"] = "/files/s.bin";
    stall["kind"] = "stall_after";
    // No "ms" is given, so the server holds each connection until its client leaves. The clients
    // themselves have to end the test, through the release flag.
    stall["bytes"] = 1000;
    server.Fault(stall);

    // Every client holds its connection in the stall; all of them must have got their first bytes.
    std::mutex mu;
    std::condition_variable cv;
    int started = 0;
    // Set by the test thread and read by all client threads without the mutex, hence atomic.
    std::atomic<bool> release{false};
    // One per thread. The pointers lead to locals of the test, which stay valid because the
    // threads are joined before it returns. The test thread reads received after the join, so that
    // field needs no lock.
    struct Client {
        std::mutex* mu;
        std::condition_variable* cv;
        int* started;
        std::atomic<bool>* release;
        size_t received = 0;
    };
    // The vector gets its full size at once and never grows, so the references the threads hold to
    // its elements stay valid.
    std::vector<Client> clients(kClients, Client{&mu, &cv, &started, &release});
    std::vector<std::thread> threads;
    for (auto& client : clients) {
        // The init-capture binds the fixture's server by reference without capturing this. Each
        // thread gets the reference to its own element, which outlives the loop round.
        threads.emplace_back([&server = server, &client] {
            CURL* c = curl_easy_init();
            std::string url = server.Url("/files/s.bin");
            curl_easy_setopt(c, CURLOPT_URL, url.c_str());
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &client);
            // curl_easy_setopt is variadic and converts nothing, so the unary plus turns the
            // lambda into the plain function pointer libcurl expects.
            curl_easy_setopt(
                c, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void* user) {
                    auto* cl = static_cast<Client*>(user);
                    cl->received += size * n;
                    // The bytes may come in several pieces, so their sum is compared. It stops at
                    // 1000 because the server stalls there, and testing for equality reports each
                    // client once.
                    if (cl->received == 1000) {
                        std::lock_guard<std::mutex> lock(*cl->mu);
                        ++*cl->started;
                        cl->cv->notify_all();
                    }
                    return size * n;
                });
            // libcurl leaves the progress callback uncalled unless this option is switched off.
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, &client);
            curl_easy_setopt(
                c, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
                    // A non-zero result makes libcurl abort the transfer. It also calls this
                    // function while no data flows, so a stalled client sees the flag soon after
                    // it is set.
                    return static_cast<Client*>(user)->release->load() ? 1 : 0;
                });
            // A backstop that ends the thread if the release fails to. It is longer than the 30
            // seconds the test waits, so clients do not drop out while the others are still
            // starting.
            curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
            curl_easy_perform(c);
            curl_easy_cleanup(c);
        });
    }
    {
        std::unique_lock<std::mutex> lock(mu);
        // EXPECT and not ASSERT: returning here would destroy threads that are still joinable,
        // which terminates the program. On a timeout the test still goes on to release and join
        // them.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return started == kClients; }));
    }
    // The control connection is still served while all clients are held.
    EXPECT_EQ(server.Requests("/files/s.bin").size(), static_cast<unsigned>(kClients));
    release = true;
    for (auto& t : threads) t.join();
    // Exactly the bytes before the stall: the release made the clients leave and did not let more
    // data through.
    for (const auto& client : clients) EXPECT_EQ(client.received, 1000u);
}

// A plain TEST, because the fixture would start a server with default options while this test has
// to pass its own certificate files.
TEST(ServicesSimTls, TrustsOnlyTheTestCa) {
    auto dir = std::filesystem::temp_directory_path() / ("simpki-test-" + std::to_string(getpid()));
    sim::TestPki pki = sim::TestPki::Create(dir.string());
    sim::SimServerOptions options;
    options.tls = true;
    options.certFile = pki.serverCert;
    options.keyFile = pki.serverKey;
    {
        // The inner scope ends this server before the directory with its certificate and key is
        // deleted.
        sim::SimServer server(options);
        EXPECT_EQ(server.BaseUrl(), "https://localhost:" + std::to_string(server.Port()));
        server.AddVirtualFile("/files/t.bin", 70'000, 9);

        struct Row {
            const char* what;
            std::string url, caFile;
            CURLcode code;
        };
        // The same server is reached by name and by address, so its certificate has to cover
        // localhost and 127.0.0.1. The last row differs from the first in the CA file alone, so
        // its failure is due to trust and nothing else.
        const Row rows[] = {
            {"by name, trusted CA", server.Url("/files/t.bin"), pki.caFile, CURLE_OK},
            {"by address, trusted CA", "https://127.0.0.1:" + std::to_string(server.Port()) + "/files/t.bin",
             pki.caFile, CURLE_OK},
            {"unrelated CA", server.Url("/files/t.bin"), pki.otherCaFile, CURLE_PEER_FAILED_VERIFICATION},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            // The range leaves 70000 - 65536 = 4464 bytes. For the unrelated CA the handshake
            // fails before any request is sent, so status and body are checked for the accepted
            // rows only.
            Reply r = Fetch(row.url, Opt().Ca(row.caFile).Range("65536-"));
            EXPECT_EQ(r.code, row.code);
            if (row.code == CURLE_OK) {
                EXPECT_EQ(r.status, 206);
                EXPECT_EQ(r.body, Expected(9, 65536, 70'000 - 65536));
            }
        }
        // Addresses handed out by the services follow the scheme and host the client used.
        EXPECT_EQ(Fetch(server.Url("/downloads/service/softwarelog.txt"), Opt().Ca(pki.caFile)).body, server.BaseUrl());
    }
    std::filesystem::remove_all(dir);

    // Without certificate files the launcher makes a PKI of its own.
    sim::SimServerOptions automatic;
    automatic.tls = true;
    sim::SimServer server(automatic);
    // Fatal, because the next fetch would otherwise run with an empty caFile, and Fetch would fall
    // back to the default certificate store.
    ASSERT_FALSE(server.CaFile().empty());
    EXPECT_EQ(Fetch(server.Url("/g/collect"), Opt().Ca(server.CaFile()).Post("")).status, 204);
}

// Records a failure with the text when it does not parse and returns the value all the same. The
// function is not void, so the fatal ASSERT macros cannot be used in it, and the caller goes on.
Json::Value ParseJsonText(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
    return v;
}

TEST_F(ServicesSimTest, DownloadInformation) {
    // Defaults: ids from the query, digest and size of the hosted package.
    server.AddVirtualFile("/files/sample-setup.exe", 123'456, 11);
    Reply r = Fetch(server.Url("/queryDownloaderV2?LanguageId=4&SoftWareID=77&SiteID=3&package_type=2"));
    EXPECT_EQ(r.status, 200);
    // The two ids come back from the query, while address, digest and size describe the hosted
    // file: seed 11 and 123456 bytes, the values it was added with.
    for (const std::string& element : std::vector<std::string>{
             "<Downloader_id>77</Downloader_id>", "<Site_id>3</Site_id>",
             "<Download_url>" + server.Url("/files/sample-setup.exe") + "</Download_url>",
             "<Md5>" + sim::VirtualMd5Hex(11, 123'456) + "</Md5>", "<Filesize>123456</Filesize>"}) {
        EXPECT_NE(r.body.find(element), std::string::npos) << element << "\n" << r.body;
    }
    EXPECT_LT(r.body.find("<Downloader>"), r.body.find("</Downloader>"));

    // Configured fields replace the defaults. The & has to arrive escaped as XML, null removes the
    // element altogether, and {base} turns into the server's own address.
    Json::Value info;
    info["Software_name"] = "Photo & Co";
    info["Md5"] = "0123456789abcdef0123456789abcdef";
    info["Filesize"] = 99;
    info["Cnet_download_url"] = Json::nullValue;
    info["Download_url"] = "{base}/files/other.exe";
    server.Control("download_info", info);
    r = Fetch(server.Url("/queryDownloaderV2?LanguageId=0&SoftWareID=1&SiteID=1"));
    EXPECT_NE(r.body.find("<Software_name>Photo &amp; Co</Software_name>"), std::string::npos);
    EXPECT_NE(r.body.find("<Md5>0123456789abcdef0123456789abcdef</Md5>"), std::string::npos);
    EXPECT_NE(r.body.find("<Filesize>99</Filesize>"), std::string::npos);
    // The closing "<" pins the end of the address, so a longer one that merely starts the same way
    // does not pass.
    EXPECT_NE(r.body.find("<Download_url>" + server.Url("/files/other.exe") + "<"), std::string::npos);
    EXPECT_EQ(r.body.find("Cnet_download_url"), std::string::npos);
    // Requests are kept in order of arrival, so index 1 is the second query of this test.
    EXPECT_EQ(server.Requests("/queryDownloaderV2")[1]["params"]["SoftWareID"].asString(), "1");
}

TEST_F(ServicesSimTest, DataServiceChecksSignatureAndTime) {
    const std::string key = "0123456789abcdef";
    // Taken once, so all rows are measured from the same moment.
    const long long now = static_cast<long long>(std::time(nullptr));
    // The signature is the MD5 of the query text with the key appended. The key itself is not
    // sent, and verify stays outside the signed text. Changing the order of the parameters would
    // change the digest.
    auto privacy = [&](long long ts, const std::string& signKey) {
        std::string text = "parent_pid=12&timestamp=" + std::to_string(ts);
        return "/api/v1/user_privacy_info?" + text + "&verify=" + Md5Hex(text + signKey);
    };
    auto banners = [&](long long ts, const std::string& signKey) {
        std::string text = "lang_code=zh-cn&parent_pid=12&timestamp=" + std::to_string(ts) + "&type=1";
        return "/api/v1/banners?" + text + "&verify=" + Md5Hex(text + signKey);
    };
    struct Row {
        const char* what;
        std::string target;
        int code;  // 0: an array is expected
    };
    // The rows with a wrong time carry a valid signature, so their 403 comes from the clock alone.
    // The row with an hour in the future shows that the limit works in both directions.
    const Row rows[] = {
        {"privacy, signed now", privacy(now, key), 0},
        {"privacy, a minute old", privacy(now - 60, key), 0},
        {"privacy, wrong key", privacy(now, "fedcba9876543210"), 401},
        {"privacy, an hour old", privacy(now - 3600, key), 403},
        {"privacy, no verify", "/api/v1/user_privacy_info?parent_pid=12&timestamp=" + std::to_string(now), 400},
        {"banners, signed now", banners(now, key), 0},
        {"banners, wrong key", banners(now, "fedcba9876543210"), 401},
        {"banners, in the future", banners(now + 3600, key), 403},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reply r = Fetch(server.Url(row.target));
        // The service reports its own errors in the JSON body, under "code", while the HTTP status
        // stays 200 for refused requests too.
        ASSERT_EQ(r.status, 200);
        Json::Value v = ParseJsonText(r.body);
        if (row.code == 0) {
            ASSERT_TRUE(v.isArray());
            EXPECT_GT(v.size(), 0u);
        } else {
            ASSERT_TRUE(v.isObject());
            EXPECT_EQ(v["code"].asInt(), row.code);
        }
    }

    Json::Value privacyAnswer = ParseJsonText(Fetch(server.Url(privacy(now, key))).body);
    ASSERT_EQ(privacyAnswer.size(), 20u);
    bool sawGerman = false;
    for (const auto& entry : privacyAnswer) {
        if (entry["lang_code"].asString() != "de") continue;
        sawGerman = true;
        EXPECT_EQ(entry["urls"][0]["field"].asString(), "p");
        EXPECT_EQ(entry["urls"][0]["url"].asString(), server.Url("/privacy/de"));
        EXPECT_EQ(entry["urls"][1]["field"].asString(), "tc");
    }
    // Without this flag the loop would pass silently if no entry had the code "de".
    EXPECT_TRUE(sawGerman);

    // Configured links and banners; the banner image is served here.
    Json::Value cfg;
    cfg["links"]["de"]["tc"] = "{base}/terms/de-only";
    Json::Value banner;
    banner["image"] = "/banners/2.png";
    banner["jump_url"] = "https://example.org/promo";
    banner["prompt"] = "Schnell";
    banner["sort"] = 2;
    cfg["banners"].append(banner);
    // The configured links replace the built-in list instead of being merged into it: 20 entries
    // shrink to the one for "de", and that one holds just the "tc" link given here.
    server.Control("data_service", cfg);
    privacyAnswer = ParseJsonText(Fetch(server.Url(privacy(now, key))).body);
    ASSERT_EQ(privacyAnswer.size(), 1u);
    EXPECT_EQ(privacyAnswer[0]["urls"].size(), 1u);
    EXPECT_EQ(privacyAnswer[0]["urls"][0]["url"].asString(), server.Url("/terms/de-only"));
    Json::Value bannerAnswer = ParseJsonText(Fetch(server.Url(banners(now, key))).body);
    ASSERT_EQ(bannerAnswer.size(), 1u);
    // The banner was configured with a path; the answer gives a full address on this server, which
    // is then fetched as it stands.
    EXPECT_EQ(bannerAnswer[0]["banner_url"].asString(), server.Url("/banners/2.png"));
    EXPECT_EQ(bannerAnswer[0]["sort"].asInt(), 2);
    Reply image = Fetch(bannerAnswer[0]["banner_url"].asString());
    EXPECT_EQ(image.headers["content-type"], "image/png");
    // The eight bytes are the signature that opens every PNG file, so the body is compared with
    // the format as well as the declared type.
    EXPECT_EQ(image.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(Fetch(server.Url("/banners/2.png"), Opt().Head()).headers["content-length"],
              std::to_string(image.body.size()));
}

TEST_F(ServicesSimTest, GeolocationAndKitAnswers) {
    Json::Value geo = ParseJsonText(Fetch(server.Url("/geo/json")).body);
    EXPECT_EQ(geo["countryCode"].asString(), "US");
    Json::Value sweden;
    sweden["countryCode"] = "SE";
    sweden["country"] = "Sweden";
    sweden["city"] = "Stockholm";
    sweden["ip"] = "192.0.2.7";
    // The fields given here change the answer, while "status" was not among them and still reads
    // "success".
    server.Control("geo", sweden);
    geo = ParseJsonText(Fetch(server.Url("/geo/json")).body);
    EXPECT_EQ(geo["countryCode"].asString(), "SE");
    EXPECT_EQ(geo["status"].asString(), "success");
    // The CSV form is built from the same configured values as the JSON form: status, country,
    // city and address.
    EXPECT_EQ(Fetch(server.Url("/geo/csv")).body, "success,Sweden,Stockholm,192.0.2.7");
    Json::Value noCode;
    // Null takes the field out of the answer, so a client can be shown a reply that lacks the
    // country code.
    noCode["countryCode"] = Json::nullValue;
    server.Control("geo", noCode);
    EXPECT_FALSE(ParseJsonText(Fetch(server.Url("/geo/json")).body).isMember("countryCode"));

    Json::Value kit = ParseJsonText(Fetch(server.Url("/kitDownloads?t=abc&package_type=2")).body);
    EXPECT_EQ(kit["data"].size(), 0u);
    Json::Value answer;
    answer["status"] = 200;
    answer["msg"] = "success";
    Json::Value item;
    item["pid"] = 5;
    item["parent_pid"] = 12;
    item["download"] = "{base}/files/tool.exe";
    item["file_size"] = "1048576";
    item["file_md5"] = "00112233445566778899aabbccddeeff";
    item["launch_name"] = "tool.exe";
    item["install_dir"] = "Tool";
    item["country_limit"] = "CN,RU";
    item["version"] = "1.2";
    answer["data"].append(item);
    server.Control("kit", answer);
    kit = ParseJsonText(Fetch(server.Url("/kitDownloads?t=abc&package_type=2")).body);
    ASSERT_EQ(kit["data"].size(), 1u);
    // The placeholder is replaced inside the nested list too; the remaining texts, such as the
    // country list with its comma, pass through as configured.
    EXPECT_EQ(kit["data"][0]["download"].asString(), server.Url("/files/tool.exe"));
    EXPECT_EQ(kit["data"][0]["country_limit"].asString(), "CN,RU");
    EXPECT_EQ(server.Requests("/kitDownloads")[1]["params"]["t"].asString(), "abc");
}

// One table covers the small services. After it, the request records show what the server kept of
// the calls, the refused one among them.
TEST_F(ServicesSimTest, CollectionAndUserServices) {
    Json::Value user;
    user["user_id"] = "31337";
    server.Control("user", user);
    struct Row {
        const char* what;
        std::string target;
        std::string post;  // empty: GET
        long status;
        std::string body;  // empty: not checked
    };
    // An empty post means GET, so "-" stands for a POST with an empty body. It is translated back
    // where the request is sent.
    const Row rows[] = {
        {"analytics event", "/g/collect?v=2&cid=ABC&en=x", "-", 204, ""},
        {"funnel record", "/collect", R"({"common":{"pid":1},"ts":"1"})", 200, ""},
        {"test collector", "/collector", R"({"actions":[]})", 200, ""},
        {"record that is no JSON object", "/collect", "[1,2]", 400, ""},
        {"service-address file", "/downloads/service/softwarelog.txt", "", 200, server.BaseUrl()},
        {"known user", "/QueryUser?guid=6B29FC40-CA47-1067-B31D-00DD010662DA", "", 200, "31337"},
        {"operation log", "/AddUserLog?USER_ID=31337&OP_ID=1", "", 200, "ok"},
        {"error report", "/api/exception/send", "pid=7&type=2&exception_code=MD5_Check_Fail_Cfg1&other=a,b", 200, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reply r = row.post.empty() ? Fetch(server.Url(row.target))
                                   : Fetch(server.Url(row.target), Opt().Post(row.post == "-" ? "" : row.post));
        EXPECT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, row.status);
        if (!row.body.empty()) {
            EXPECT_EQ(r.body, row.body);
        }
    }
    Json::Value reports = server.Requests("/api/exception/send");
    ASSERT_EQ(reports.size(), 1u);
    // The form body is recorded as it was sent, with its separators and the comma left alone.
    EXPECT_EQ(reports[0]["body"].asString(), "pid=7&type=2&exception_code=MD5_Check_Fail_Cfg1&other=a,b");
    // Two records: the accepted one and "[1,2]", which was answered with 400. A refused request is
    // recorded as well, and the one to /collector again does not count.
    EXPECT_EQ(server.Requests("/collect").size(), 2u);
    EXPECT_EQ(server.Requests("/QueryUser")[0]["params"]["guid"].asString(), "6B29FC40-CA47-1067-B31D-00DD010662DA");
}

}  // namespace
