#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace simsvc {

struct Options {
    std::string certFile, keyFile;  // both set: HTTPS only
    std::string signKey = "0123456789abcdef";
    std::string bind = "127.0.0.1";
    int port = 0;  // 0: chosen by the OS
    int threads = 96;
};

// Bytes of a served body, read at any offset from any thread.
class BodySource {
public:
    virtual ~BodySource() = default;
    virtual bool Read(uint64_t offset, uint8_t* buf, size_t len) const = 0;
};

struct FileEntry {
    enum class Kind { Virtual, Real, Memory } kind = Kind::Virtual;
    std::string path;
    uint64_t size = 0;
    uint64_t seed = 0;
    std::string source;                        // Real
    std::shared_ptr<const std::string> bytes;  // Memory
    std::string etag, lastModified, contentType;
    bool explicitEtag = false, explicitLastModified = false;
    std::shared_ptr<std::string> md5;  // filled on first need, under the state lock
};

enum class FaultKind {
    Status,
    Redirect,
    RedirectLoop,
    Header,
    WrongTotal,
    DropAfter,
    StallAfter,
    Rate,
    IgnoreRange,
    WrongRange,
    NoLength,
    Etag,
    Latency
};

struct Fault {
    std::string path;
    FaultKind kind = FaultKind::Status;
    std::string method = "ANY";
    int remaining = -1;  // -1: until reset
    Json::Value params;
};

struct Answer {
    std::string path;
    int status = 200;
    std::string body, contentType = "text/plain";
    int delayMs = 0;
    int remaining = -1;
    bool close = false;
    Json::Value headers;
};

struct RedirectChain {
    std::string to;
    int code = 302;
    int hops = 1;
    bool backUrl = false;
    std::string originalUrl;
};

// What the faults matching one request ask for.
struct FaultPlan {
    std::optional<Fault> terminal;  // status, redirect or redirect_loop
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> etag;  // replaces the file's ETag
    std::optional<uint64_t> wrongTotal;
    std::optional<uint64_t> dropAfter;
    std::optional<uint64_t> stallAfter;
    int64_t stallMs = -1;  // -1: until the client goes away
    uint64_t rate = 0;
    int64_t latencyMs = 0;  // wait before the status line
    bool ignoreRange = false, wrongRange = false, noLength = false;
    bool wrongRangeAlways = false;  // wrong_range with "always": a GET without a range gets one too
};

class ServicesSim {
public:
    explicit ServicesSim(Options opts);
    ~ServicesSim();

    // Binds the listening socket; returns the port, or -1.
    int Bind();
    // Serves until stopped; returns false when the server could not run.
    bool Run();
    bool Tls() const { return tls_; }

private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    void HandleControl(const httplib::Request& req, httplib::Response& res);
    void Record(const httplib::Request& req);
    FaultPlan TakeFaults(const std::string& path, const std::string& method);
    std::optional<Answer> TakeAnswer(const std::string& path);
    bool ServeChainHop(const httplib::Request& req, httplib::Response& res);
    void ServeTerminalFault(const httplib::Request& req, httplib::Response& res, const Fault& f);
    std::string ChainTarget(const httplib::Request& req, const RedirectChain& chain) const;
    static void SendRedirect(httplib::Response& res, const RedirectChain& chain, std::string location);
    void ServeAnswer(const httplib::Request& req, httplib::Response& res, const Answer& a, const FaultPlan& plan);
    void ServeFile(const httplib::Request& req, httplib::Response& res, const FileEntry& f, const FaultPlan& plan);
    bool ServeBuiltin(const httplib::Request& req, httplib::Response& res, const FaultPlan& plan);
    // Sets a body of [start, start + length) of src, streamed in chunks with the body faults of plan.
    void SetBody(const httplib::Request& req, httplib::Response& res, std::shared_ptr<const BodySource> src,
                 uint64_t start, uint64_t length, const std::string& contentType, const FaultPlan& plan);
    void SetTextBody(const httplib::Request& req, httplib::Response& res, const std::string& text,
                     const std::string& contentType, const FaultPlan& plan);

    // Control endpoints.
    void ControlFile(const Json::Value& body, httplib::Response& res);
    void ControlFault(const Json::Value& body, httplib::Response& res);
    void ControlAnswer(const Json::Value& body, httplib::Response& res);

    // Built-in services.
    std::string BaseUrl(const httplib::Request& req) const;
    void ServeDownloadInfo(const httplib::Request& req, httplib::Response& res, const FaultPlan& plan);
    void ServeDataService(const httplib::Request& req, httplib::Response& res, const FaultPlan& plan, bool banners);
    std::string FileMd5(const std::string& path, uint64_t* size);

    void ResetLocked();
    static void DefaultConfigs(Json::Value& downloadInfo, Json::Value& dataService, Json::Value& geo, Json::Value& kit,
                               Json::Value& user);

    Options opts_;
    bool tls_ = false;
    int port_ = -1;
    std::unique_ptr<httplib::Server> svr_;

    std::mutex mu_;
    std::map<std::string, FileEntry> files_;
    std::vector<Fault> faults_;
    std::vector<Answer> answers_;
    std::map<uint64_t, RedirectChain> chains_;
    uint64_t nextChain_ = 1;
    std::vector<Json::Value> records_;
    Json::Value downloadInfo_, dataService_, geo_, kit_, user_;
};

}  // namespace simsvc
