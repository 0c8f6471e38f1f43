#include "ServicesSim.h"

#include "ConnectionFds.h"
#include "JsonReply.h"
#include "Util.h"
#include "VirtualContent.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace simsvc {
namespace {

// Upper limit for one provider call in SetBody, which keeps the buffer of a stream at 256 KiB or
// less however large the file is.
constexpr size_t kChunk = 256 * 1024;

// Which methods a fault of this kind concerns when it is posted with "ANY".
bool KindConcerns(FaultKind kind, const std::string& method) {
    switch (kind) {
        case FaultKind::DropAfter:
        case FaultKind::StallAfter:
        case FaultKind::Rate:
        case FaultKind::IgnoreRange:
        case FaultKind::WrongRange: return method != "HEAD";
        case FaultKind::NoLength: return method == "HEAD";
        default: return true;
    }
}

std::string QueryOf(const httplib::Request& req) {
    auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// The query without the simulator's own redirect parameters.
std::string UserQuery(const httplib::Request& req) {
    std::string out;
    std::string q = QueryOf(req);
    size_t pos = 0;
    while (pos <= q.size() && !q.empty()) {
        size_t amp = q.find('&', pos);
        std::string part = q.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (part.rfind("_sim_", 0) != 0 && part.rfind("back_url=", 0) != 0 && !part.empty()) {
            if (!out.empty()) out += '&';
            out += part;
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

std::string AddQuery(const std::string& url, const std::string& query) {
    if (query.empty()) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

class VirtualSource : public BodySource {
public:
    explicit VirtualSource(uint64_t seed) : seed_(seed) {}
    bool Read(uint64_t offset, uint8_t* buf, size_t len) const override {
        sim::VirtualFill(seed_, offset, buf, len);
        return true;
    }

private:
    uint64_t seed_;
};

class RealSource : public BodySource {
public:
    explicit RealSource(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~RealSource() override {
        if (fd_ >= 0) close(fd_);
    }
    bool Read(uint64_t offset, uint8_t* buf, size_t len) const override {
        while (len > 0) {
            ssize_t n = pread(fd_, buf, len, static_cast<off_t>(offset));
            if (n <= 0) return false;
            buf += n;
            len -= static_cast<size_t>(n);
            offset += static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

class MemorySource : public BodySource {
public:
    explicit MemorySource(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    bool Read(uint64_t offset, uint8_t* buf, size_t len) const override {
        if (offset + len > bytes_->size()) return false;
        std::copy_n(bytes_->data() + offset, len, buf);
        return true;
    }

private:
    std::shared_ptr<const std::string> bytes_;
};

// Waits until the peer of the connection closes it (or a long safety limit passes).
void WaitForClientGone(int localPort, int remotePort) {
    int fd = ConnectionFd(localPort, remotePort);
    auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < limit) {
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        pollfd p{fd, POLLRDHUP, 0};
        int r = poll(&p, 1, 200);
        if (r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return;
    }
}

std::shared_ptr<const BodySource> MakeSource(const FileEntry& f) {
    switch (f.kind) {
        case FileEntry::Kind::Virtual: return std::make_shared<VirtualSource>(f.seed);
        case FileEntry::Kind::Real: return std::make_shared<RealSource>(f.source);
        case FileEntry::Kind::Memory: return std::make_shared<MemorySource>(f.bytes);
    }
    return nullptr;
}

}  // namespace

ServicesSim::ServicesSim(Options opts) : opts_(std::move(opts)) {
    tls_ = !opts_.certFile.empty() && !opts_.keyFile.empty();
    if (tls_) {
        svr_ = std::make_unique<httplib::SSLServer>(opts_.certFile.c_str(), opts_.keyFile.c_str());
    } else {
        svr_ = std::make_unique<httplib::Server>();
    }
    int threads = opts_.threads;
    svr_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    svr_->set_tcp_nodelay(true);
    svr_->set_keep_alive_max_count(100000);
    svr_->set_keep_alive_timeout(5);
    svr_->set_read_timeout(30);
    svr_->set_write_timeout(60);
    svr_->set_payload_max_length(64 * 1024 * 1024);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    svr_->Get(".*", handler);
    svr_->Post(".*", handler);
    svr_->Put(".*", handler);
    svr_->Patch(".*", handler);
    svr_->Delete(".*", handler);
    svr_->Options(".*", handler);
    svr_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "exception";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        SendError(res, what, 500);
    });
    std::lock_guard<std::mutex> lock(mu_);
    ResetLocked();
}

ServicesSim::~ServicesSim() = default;

int ServicesSim::Bind() {
    if (!svr_->is_valid()) return -1;
    if (opts_.port > 0) {
        port_ = svr_->bind_to_port(opts_.bind, opts_.port) ? opts_.port : -1;
    } else {
        port_ = svr_->bind_to_any_port(opts_.bind);
    }
    return port_;
}

// Blocks while the server is running and needs a successful Bind before it.
bool ServicesSim::Run() { return svr_->listen_after_bind(); }

void ServicesSim::ResetLocked() {
    files_.clear();
    faults_.clear();
    answers_.clear();
    chains_.clear();
    records_.clear();
    DefaultConfigs(downloadInfo_, dataService_, geo_, kit_, user_);
}

std::string ServicesSim::BaseUrl(const httplib::Request& req) const {
    std::string host = req.get_header_value("Host");
    if (host.empty()) host = opts_.bind + ":" + std::to_string(port_);
    return std::string(tls_ ? "https" : "http") + "://" + host;
}

void ServicesSim::Record(const httplib::Request& req) {
    Json::Value r;
    r["method"] = req.method;
    r["path"] = req.path;
    r["query"] = QueryOf(req);
    Json::Value params(Json::objectValue);
    for (const auto& [k, v] : req.params) {
        if (!params.isMember(k)) params[k] = v;
    }
    r["params"] = params;
    Json::Value headers(Json::objectValue);
    for (const auto& [k, v] : req.headers) {
        if (!headers.isMember(k)) headers[k] = v;
    }
    r["headers"] = headers;
    r["body"] = req.body;
    r["time_ms"] = static_cast<Json::Int64>(NowMs());
    // Which connection, and whether its TLS session was resumed: the client's
    // session sharing shows here.
    r["remote_port"] = req.remote_port;
    if (tls_) r["tls_resumed"] = req.ssl != nullptr && SSL_session_reused(req.ssl) == 1;
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back(std::move(r));
}

void ServicesSim::Handle(const httplib::Request& req, httplib::Response& res) {
    // The range logic is ours (faults, If-Range, 416); keep the library's away from it.
    const_cast<httplib::Request&>(req).ranges.clear();

    if (req.path.rfind("/_sim/", 0) == 0) {
        HandleControl(req, res);
        return;
    }
    Record(req);
    if (ServeChainHop(req, res)) return;

    FaultPlan plan = TakeFaults(req.path, req.method);
    // The answer's status line goes out only after this handler returns.
    if (plan.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(plan.latencyMs));
    for (const auto& [name, value] : plan.headers) res.set_header(name, value);
    if (plan.terminal) {
        ServeTerminalFault(req, res, *plan.terminal);
        return;
    }
    if (auto answer = TakeAnswer(req.path)) {
        ServeAnswer(req, res, *answer, plan);
        return;
    }
    std::optional<FileEntry> file;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = files_.find(req.path);
        if (it != files_.end()) file = it->second;
    }
    if (file && (req.method == "GET" || req.method == "HEAD")) {
        ServeFile(req, res, *file, plan);
        return;
    }
    if (ServeBuiltin(req, res, plan)) return;
    res.status = 404;
    SetTextBody(req, res, "not found: " + req.path + "\n", "text/plain", plan);
}

FaultPlan ServicesSim::TakeFaults(const std::string& path, const std::string& method) {
    FaultPlan plan;
    auto terminalKind = [](FaultKind k) {
        return k == FaultKind::Status || k == FaultKind::Redirect || k == FaultKind::RedirectLoop;
    };
    std::lock_guard<std::mutex> lock(mu_);
    auto matches = [&](const Fault& f) {
        return f.path == path && (f.method == "ANY" ? KindConcerns(f.kind, method) : f.method == method);
    };
    // A status or redirect answer has no body: then only it and the header faults are used up.
    bool terminalFirst =
        std::any_of(faults_.begin(), faults_.end(), [&](const Fault& f) { return matches(f) && terminalKind(f.kind); });
    for (auto it = faults_.begin(); it != faults_.end();) {
        Fault& f = *it;
        bool skip =
            !matches(f) || (terminalKind(f.kind) && plan.terminal) ||
            (terminalFirst && !terminalKind(f.kind) && f.kind != FaultKind::Header && f.kind != FaultKind::Latency);
        if (skip) {
            ++it;
            continue;
        }
        const Json::Value& p = f.params;
        switch (f.kind) {
            case FaultKind::Status:
            case FaultKind::Redirect:
            case FaultKind::RedirectLoop: plan.terminal = f; break;
            case FaultKind::Header: plan.headers.emplace_back(p["name"].asString(), p["value"].asString()); break;
            case FaultKind::WrongTotal: plan.wrongTotal = p["total"].asUInt64(); break;
            case FaultKind::DropAfter: plan.dropAfter = p["bytes"].asUInt64(); break;
            case FaultKind::StallAfter:
                plan.stallAfter = p["bytes"].asUInt64();
                plan.stallMs = p.isMember("ms") ? p["ms"].asInt64() : -1;
                break;
            case FaultKind::Rate: plan.rate = p["bytes_per_sec"].asUInt64(); break;
            case FaultKind::IgnoreRange: plan.ignoreRange = true; break;
            case FaultKind::WrongRange:
                plan.wrongRange = true;
                plan.wrongRangeAlways = p.get("always", false).asBool();
                break;
            case FaultKind::NoLength: plan.noLength = true; break;
            case FaultKind::Etag: plan.etag = p["value"].asString(); break;
            case FaultKind::Latency: plan.latencyMs = std::max(plan.latencyMs, p["ms"].asInt64()); break;
        }
        if (f.remaining > 0 && --f.remaining == 0) {
            it = faults_.erase(it);
        } else {
            ++it;
        }
    }
    return plan;
}

std::optional<Answer> ServicesSim::TakeAnswer(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->path != path) continue;
        Answer a = *it;
        if (it->remaining > 0 && --it->remaining == 0) answers_.erase(it);
        return a;
    }
    return std::nullopt;
}

bool ServicesSim::ServeChainHop(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("_sim_chain")) return false;
    uint64_t id = std::strtoull(req.get_param_value("_sim_chain").c_str(), nullptr, 10);
    int hop = std::atoi(req.get_param_value("_sim_hop").c_str());
    RedirectChain chain;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = chains_.find(id);
        if (it == chains_.end()) return false;
        chain = it->second;
    }
    if (hop + 1 >= chain.hops) {
        SendRedirect(res, chain, ChainTarget(req, chain));
        return true;
    }
    SendRedirect(
        res, chain,
        BaseUrl(req) + req.path + "?_sim_chain=" + std::to_string(id) + "&_sim_hop=" + std::to_string(hop + 1));
    return true;
}

// The last hop's address: the chain's target, with the request's own query
// when the target names none.
std::string ServicesSim::ChainTarget(const httplib::Request& req, const RedirectChain& chain) const {
    std::string location = chain.to.rfind("http", 0) == 0 ? chain.to : BaseUrl(req) + chain.to;
    if (chain.to.find('?') == std::string::npos) location = AddQuery(location, UserQuery(req));
    return location;
}

void ServicesSim::SendRedirect(httplib::Response& res, const RedirectChain& chain, std::string location) {
    if (chain.backUrl) location = AddQuery(location, "back_url=" + chain.originalUrl);
    res.status = chain.code;
    res.set_header("Location", location);
    res.set_content("", "text/plain");
}

void ServicesSim::ServeTerminalFault(const httplib::Request& req, httplib::Response& res, const Fault& f) {
    const Json::Value& p = f.params;
    std::string base = BaseUrl(req);
    if (f.kind == FaultKind::Status) {
        res.status = p["status"].asInt();
        if (res.status >= 200 && res.status != 204 && res.status != 304) {
            res.set_content("simulated status " + std::to_string(res.status) + "\n", "text/plain");
        }
        return;
    }
    if (f.kind == FaultKind::RedirectLoop) {
        int n = req.has_param("_sim_loop") ? std::atoi(req.get_param_value("_sim_loop").c_str()) : 0;
        res.status = 302;
        res.set_header("Location", base + req.path + "?_sim_loop=" + std::to_string(n + 1));
        res.set_content("", "text/plain");
        return;
    }
    RedirectChain chain;
    chain.to = p["to"].asString();
    chain.code = p.get("code", 302).asInt();
    chain.hops = std::max(1, p.get("hops", 1).asInt());
    chain.backUrl = p.get("back_url", false).asBool();
    chain.originalUrl = base + req.target;
    if (chain.hops <= 1) {
        SendRedirect(res, chain, ChainTarget(req, chain));
        return;
    }
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mu_);
        id = nextChain_++;
        chains_[id] = chain;
    }
    SendRedirect(res, chain, base + req.path + "?_sim_chain=" + std::to_string(id) + "&_sim_hop=1");
}

void ServicesSim::ServeAnswer(const httplib::Request& req, httplib::Response& res, const Answer& a,
                              const FaultPlan& plan) {
    if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
    if (a.close) {
        int fd = ConnectionFd(req.local_port, req.remote_port);
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
        res.status = 500;
        return;
    }
    res.status = a.status;
    if (a.headers.isObject()) {
        for (const auto& name : a.headers.getMemberNames()) res.set_header(name, a.headers[name].asString());
    }
    if (a.status != 204 && a.status != 304) SetTextBody(req, res, a.body, a.contentType, plan);
}

void ServicesSim::SetTextBody(const httplib::Request& req, httplib::Response& res, const std::string& text,
                              const std::string& contentType, const FaultPlan& plan) {
    if (!plan.dropAfter && !plan.stallAfter && plan.rate == 0) {
        res.set_content(text, contentType);
        return;
    }
    auto bytes = std::make_shared<const std::string>(text);
    SetBody(req, res, std::make_shared<MemorySource>(bytes), 0, text.size(), contentType, plan);
}

void ServicesSim::SetBody(const httplib::Request& req, httplib::Response& res, std::shared_ptr<const BodySource> src,
                          uint64_t start, uint64_t length, const std::string& contentType, const FaultPlan& plan) {
    if (length == 0) {
        res.set_content("", contentType);
        return;
    }
    struct Stream {
        std::vector<uint8_t> buf;
        bool stalled = false;
        bool started = false;
        std::chrono::steady_clock::time_point t0;
    };
    auto st = std::make_shared<Stream>();
    int localPort = req.local_port, remotePort = req.remote_port;
    FaultPlan p = plan;
    res.set_content_provider(
        static_cast<size_t>(length), contentType,
        [src, st, start, p, localPort, remotePort](size_t off, size_t avail, httplib::DataSink& sink) {
            uint64_t sent = off;
            if (p.dropAfter && sent >= *p.dropAfter) return false;
            if (p.stallAfter && !st->stalled && sent >= *p.stallAfter) {
                st->stalled = true;
                if (p.stallMs < 0) {
                    WaitForClientGone(localPort, remotePort);
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(p.stallMs));
            }
            uint64_t n = std::min<uint64_t>(avail, kChunk);
            if (p.dropAfter) n = std::min<uint64_t>(n, *p.dropAfter - sent);
            if (p.stallAfter && !st->stalled) n = std::min<uint64_t>(n, *p.stallAfter - sent);
            if (p.rate > 0) {
                n = std::min<uint64_t>(n, std::max<uint64_t>(1, p.rate / 20));
                auto now = std::chrono::steady_clock::now();
                if (!st->started) {
                    st->started = true;
                    st->t0 = now;
                }
                // Byte `sent` may leave no earlier than sent / rate seconds after the first one.
                auto due = st->t0 + std::chrono::microseconds(sent * 1000000 / p.rate);
                if (due > now) std::this_thread::sleep_until(due);
            }
            st->buf.resize(static_cast<size_t>(n));
            if (!src->Read(start + sent, st->buf.data(), static_cast<size_t>(n))) return false;
            return sink.write(reinterpret_cast<const char*>(st->buf.data()), static_cast<size_t>(n));
        });
}

void ServicesSim::ServeFile(const httplib::Request& req, httplib::Response& res, const FileEntry& f,
                            const FaultPlan& plan) {
    const bool head = req.method == "HEAD";
    const uint64_t size = f.size;
    const uint64_t total = plan.wrongTotal ? *plan.wrongTotal : size;
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", plan.etag ? *plan.etag : f.etag);
    res.set_header("Last-Modified", f.lastModified);

    // Single byte range only; anything else is answered with the whole body.
    bool ranged = false;
    uint64_t first = 0, last = 0;
    std::string range = req.get_header_value("Range");
    if (range.rfind("bytes=", 0) == 0 && range.find(',') == std::string::npos) {
        std::string bounds = range.substr(6);
        auto dash = bounds.find('-');
        if (dash != std::string::npos) {
            std::string a = bounds.substr(0, dash), b = bounds.substr(dash + 1);
            bool digitsA = a.find_first_not_of("0123456789") == std::string::npos;
            bool digitsB = b.find_first_not_of("0123456789") == std::string::npos;
            if (digitsA && digitsB && !(a.empty() && b.empty())) {
                ranged = true;
                if (a.empty()) {  // suffix: the last b bytes
                    uint64_t n = std::stoull(b);
                    first = n >= size ? 0 : size - n;
                    last = size == 0 ? 0 : size - 1;
                    if (n == 0) first = size;  // unsatisfiable
                } else {
                    first = std::stoull(a);
                    last = b.empty() ? (size == 0 ? 0 : size - 1)
                                     : std::min<uint64_t>(std::stoull(b), size == 0 ? 0 : size - 1);
                    if (!b.empty() && std::stoull(b) < first) ranged = false;  // invalid: ignore the header
                }
            }
        }
    }
    if (ranged && req.has_header("If-Range")) {
        std::string v = req.get_header_value("If-Range");
        if (v != f.etag && v != f.lastModified) ranged = false;
    }
    if (ranged && plan.ignoreRange) ranged = false;
    // A whole-file request answered as if the range from byte 0 had been asked.
    if (!ranged && plan.wrongRangeAlways && size > 1) {
        ranged = true;
        first = 0;
        last = size - 1;
    }

    auto src = MakeSource(f);
    if (ranged) {
        if (first >= size) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(total));
            res.set_content("", f.contentType);
            return;
        }
        if (plan.wrongRange) {
            if (first + 1 <= last) {
                first += 1;
            } else if (first > 0) {
                first -= 1;
            }
        }
        res.status = 206;
        res.set_header("Content-Range",
                       "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total));
        if (head) {
            res.set_content_provider(static_cast<size_t>(last - first + 1), f.contentType,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        SetBody(req, res, src, first, last - first + 1, f.contentType, plan);
        return;
    }
    res.status = 200;
    if (head) {
        if (plan.noLength) {
            res.set_content_provider(f.contentType, [](size_t, httplib::DataSink&) { return false; });
        } else if (total == 0) {
            res.set_content("", f.contentType);
        } else {
            res.set_content_provider(static_cast<size_t>(total), f.contentType,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
        }
        return;
    }
    SetBody(req, res, src, 0, size, f.contentType, plan);
}

}  // namespace simsvc
