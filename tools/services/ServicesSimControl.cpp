// The control interface (/_sim/...): files, faults and canned answers are
// set, listed and cleared here by the tests.
#include "JsonReply.h"
#include "ServicesSim.h"
#include "Util.h"

#include <httplib.h>

#include <algorithm>
#include <map>

namespace simsvc {
namespace {

// The table is a function-local static, built once on the first call and kept until exit.
// ControlFault looks a name up in one call and compares with end() from another, which works
// because every call returns the same map. A new fault kind needs its name here before it can be
// posted.
const std::map<std::string, FaultKind>& FaultKinds() {
    static const std::map<std::string, FaultKind> kinds = {
        {"status", FaultKind::Status},
        {"redirect", FaultKind::Redirect},
        {"redirect_loop", FaultKind::RedirectLoop},
        {"header", FaultKind::Header},
        {"wrong_total", FaultKind::WrongTotal},
        {"drop_after", FaultKind::DropAfter},
        {"stall_after", FaultKind::StallAfter},
        {"rate", FaultKind::Rate},
        {"ignore_range", FaultKind::IgnoreRange},
        {"wrong_range", FaultKind::WrongRange},
        {"no_length", FaultKind::NoLength},
        {"etag", FaultKind::Etag},
        {"latency", FaultKind::Latency},
    };
    return kinds;
}

}  // namespace

// Picks the action from the method and the text after the "/_sim/" prefix, so the path must be at
// least six characters long. Branches that touch shared lists or configs take mu_ here, while
// ControlFile, ControlFault and ControlAnswer lock it themselves. As mu_ is not recursive, those
// three must be called without it held.
void ServicesSim::HandleControl(const httplib::Request& req, httplib::Response& res) {
    std::string what = req.path.substr(6);
    // A POST without a body leaves this an empty object, so later lookups find absent members and
    // not a parse error. A body that fails to parse is answered before any state changes.
    Json::Value body(Json::objectValue);
    if (req.method == "POST" && !req.body.empty()) {
        std::string err;
        if (!ParseJson(req.body, body, &err)) {
            SendError(res, "invalid JSON: " + err);
            return;
        }
    }
    // An absent parameter gives an empty string, which the DELETE branches for faults, answers and
    // requests take as "all paths". For files it is just a key that ControlFile refuses to store,
    // so DELETE without a path removes no file.
    const std::string pathParam = req.get_param_value("path");
    if (what == "reset" && req.method == "POST") {
        std::lock_guard<std::mutex> lock(mu_);
        ResetLocked();
        SendJson(res, Ok());
    } else if (what == "file" && req.method == "POST") {
        ControlFile(body, res);
    } else if (what == "file" && req.method == "DELETE") {
        std::lock_guard<std::mutex> lock(mu_);
        files_.erase(pathParam);
        SendJson(res, Ok());
    } else if (what == "fault" && req.method == "POST") {
        ControlFault(body, res);
    } else if (what == "fault" && req.method == "DELETE") {
        std::lock_guard<std::mutex> lock(mu_);
        std::erase_if(faults_, [&](const Fault& f) { return pathParam.empty() || f.path == pathParam; });
        SendJson(res, Ok());
    } else if (what == "answer" && req.method == "POST") {
        ControlAnswer(body, res);
    } else if (what == "answer" && req.method == "DELETE") {
        std::lock_guard<std::mutex> lock(mu_);
        std::erase_if(answers_, [&](const Answer& a) { return pathParam.empty() || a.path == pathParam; });
        SendJson(res, Ok());
    } else if (what == "requests" && req.method == "GET") {
        Json::Value out(Json::arrayValue);
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& r : records_) {
            if (pathParam.empty() || r["path"].asString() == pathParam) out.append(r);
        }
        SendJson(res, out);
    } else if (what == "requests" && req.method == "DELETE") {
        std::lock_guard<std::mutex> lock(mu_);
        std::erase_if(records_,
                      [&](const Json::Value& r) { return pathParam.empty() || r["path"].asString() == pathParam; });
        SendJson(res, Ok());
    } else if (what == "status" && req.method == "GET") {
        Json::Value v = Ok();
        v["port"] = port_;
        v["tls"] = tls_;
        v["base_url"] = BaseUrl(req);
        SendJson(res, v);
    } else if (what == "shutdown" && req.method == "POST") {
        // The provider runs after this handler has returned, so the lambda holds its own copy of
        // the text.
        std::string text = JsonText(Ok()) + "\n";
        // Leave once the answer is out: the releaser runs after the response was written.
        res.set_content_provider(
            text.size(), "application/json",
            [text](size_t off, size_t len, httplib::DataSink& sink) { return sink.write(text.data() + off, len); },
            [](bool) {
                // _Exit runs no destructors and does not flush stdio, so buffered output has to be
                // pushed out first.
                std::fflush(stdout);
                std::_Exit(0);
            });
    } else if (req.method == "POST" && (what == "download_info" || what == "data_service" || what == "geo" ||
                                        what == "kit" || what == "user")) {
        if (!body.isObject()) {
            SendError(res, "a JSON object is expected");
            return;
        }
        // target points into state guarded by mu_, so the lock has to last until the config has
        // been copied into the reply.
        std::lock_guard<std::mutex> lock(mu_);
        Json::Value* target = what == "download_info"  ? &downloadInfo_
                              : what == "data_service" ? &dataService_
                              : what == "geo"          ? &geo_
                              : what == "kit"          ? &kit_
                                                       : &user_;
        // "kit" is replaced as a whole, so an empty POST leaves it an empty object. The others are
        // merged by top-level member: null removes, a value overwrites, and an absent member
        // stays. With {"a":1,"b":2} stored, posting {"a":null,"c":3} leaves {"b":2,"c":3}.
        if (what == "kit") {
            *target = body;  // the whole answer
        } else {
            for (const auto& name : body.getMemberNames()) {
                if (body[name].isNull()) {
                    target->removeMember(name);
                } else {
                    (*target)[name] = body[name];
                }
            }
        }
        Json::Value v = Ok();
        v["config"] = *target;
        SendJson(res, v);
    } else {
        SendError(res, "unknown control endpoint: " + req.method + " " + req.path, 404);
    }
}

// Builds the whole entry before taking mu_, so stat and hashing do not hold up other requests.
// When several of the content members are given, "source" wins over "content" and "content" over
// "size". An entry already stored under the path is replaced, and with it any cached md5.
void ServicesSim::ControlFile(const Json::Value& body, httplib::Response& res) {
    FileEntry f;
    f.path = body["path"].asString();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (f.path.empty() || f.path[0] != '/' || f.path.rfind("/_sim/", 0) == 0) {
        SendError(res, "\"path\" must be an absolute request path outside /_sim/");
        return;
    }
    char tag[96];
    if (body.isMember("source")) {
        f.kind = FileEntry::Kind::Real;
        f.source = body["source"].asString();
        struct stat st {};
        // stat follows symbolic links, and a directory or device is refused. The content is not
        // read here; only size and modification time are taken.
        if (stat(f.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            SendError(res, "source is not a readable regular file: " + f.source);
            return;
        }
        f.size = static_cast<uint64_t>(st.st_size);
        // Size and modification time in nanoseconds make the tag, both in hex, so registering a
        // rewritten file of equal length still gives a new one. 4096 bytes modified 1.5 s after
        // the epoch give "r-1000-59682f00", with the quotes as part of the value.
        std::snprintf(tag, sizeof tag, "\"r-%llx-%llx\"", static_cast<unsigned long long>(f.size),
                      static_cast<unsigned long long>(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec));
        f.etag = tag;
        f.lastModified = HttpDate(st.st_mtime);
    } else if (body.isMember("content")) {
        f.kind = FileEntry::Kind::Memory;
        // The text is immutable and shared, so a copy of the entry keeps its bytes alive even
        // after the path is replaced or deleted.
        f.bytes = std::make_shared<const std::string>(body["content"].asString());
        f.size = f.bytes->size();
        // The tag depends on the text alone: posting the same content again keeps the tag, while
        // Last-Modified moves to the current time.
        f.etag = "\"m-" + Md5Hex(*f.bytes).substr(0, 16) + "\"";
        f.lastModified = HttpDate(std::time(nullptr));
    } else if (body.isMember("size")) {
        f.kind = FileEntry::Kind::Virtual;
        // No bytes are stored for this kind. Size and seed form the tag, so size 4096 with seed 7
        // gives "v-1000-7" whatever the path.
        f.size = body["size"].asUInt64();
        f.seed = body.get("seed", 0).asUInt64();
        std::snprintf(tag, sizeof tag, "\"v-%llx-%llx\"", static_cast<unsigned long long>(f.size),
                      static_cast<unsigned long long>(f.seed));
        f.etag = tag;
        f.lastModified = HttpDate(std::time(nullptr));
    } else {
        SendError(res, "one of \"size\", \"source\" or \"content\" is needed");
        return;
    }
    // The given value is kept exactly as sent, with no quotes added, and even an empty one counts
    // as explicit because only presence is tested.
    if (body.isMember("etag")) {
        f.etag = body["etag"].asString();
        f.explicitEtag = true;
    }
    if (body.isMember("last_modified")) {
        f.lastModified = body["last_modified"].asString();
        f.explicitLastModified = true;
    }
    f.contentType = body.get("content_type", "").asString();
    if (f.contentType.empty()) {
        auto ends = [&](const char* ext) {
            std::string e = ext;
            // The length test comes first because the subtraction would wrap around for a path
            // shorter than the extension. The comparison is case-sensitive, so ".PNG" falls
            // through to application/octet-stream.
            return f.path.size() >= e.size() && f.path.compare(f.path.size() - e.size(), e.size(), e) == 0;
        };
        f.contentType = ends(".png")                      ? "image/png"
                        : (ends(".jpg") || ends(".jpeg")) ? "image/jpeg"
                                                          : "application/octet-stream";
    }
    // The reply is filled in before the entry is moved into the map, since f must not be read
    // after that.
    Json::Value v = Ok();
    v["path"] = f.path;
    v["size"] = static_cast<Json::UInt64>(f.size);
    v["etag"] = f.etag;
    v["last_modified"] = f.lastModified;
    {
        std::lock_guard<std::mutex> lock(mu_);
        files_[f.path] = std::move(f);
    }
    SendJson(res, v);
}

// Checks the request and appends one fault. Faults add up: posting the same one twice stores two,
// in posting order, until they are deleted or reset.
void ServicesSim::ControlFault(const Json::Value& body, httplib::Response& res) {
    Fault f;
    f.path = body["path"].asString();
    auto kind = FaultKinds().find(body["kind"].asString());
    if (f.path.empty() || f.path[0] != '/') {
        SendError(res, "\"path\" must be an absolute request path");
        return;
    }
    if (kind == FaultKinds().end()) {
        SendError(res, "unknown fault kind: " + body["kind"].asString());
        return;
    }
    f.kind = kind->second;
    f.method = body.get("method", "ANY").asString();
    // Upper case lets a posted "get" equal the request method "GET".
    std::transform(f.method.begin(), f.method.end(), f.method.begin(), ::toupper);
    int count = body.get("count", 0).asInt();
    // A missing, zero or negative count becomes -1, the lasting form; a count of 3 is stored as 3.
    f.remaining = count > 0 ? count : -1;
    // The whole body is kept because Fault has no fields for values that belong to one kind, such
    // as "ms" or "total".
    f.params = body;
    // Sends the error itself, so on false the caller must return without answering again. It tests
    // presence, not type.
    auto need = [&](const char* member) {
        if (body.isMember(member)) return true;
        SendError(res, std::string("fault \"") + kind->first + "\" needs \"" + member + "\"");
        return false;
    };
    switch (f.kind) {
        case FaultKind::Status:
            if (!need("status")) return;
            break;
        case FaultKind::Redirect:
            if (!need("to")) return;
            break;
        case FaultKind::Header:
            // The || stops at the first missing member, so only one error is sent.
            if (!need("name") || !need("value")) return;
            break;
        case FaultKind::Etag:
            if (!need("value")) return;
            break;
        case FaultKind::Latency:
            if (!need("ms")) return;
            break;
        case FaultKind::WrongTotal:
            if (!need("total")) return;
            break;
        case FaultKind::DropAfter:
        case FaultKind::StallAfter:
            if (!need("bytes")) return;
            break;
        case FaultKind::Rate:
            if (!need("bytes_per_sec")) return;
            // In FaultPlan a rate of 0 is also the default, so a zero here could not be told from
            // having no rate fault.
            if (body["bytes_per_sec"].asUInt64() == 0) {
                SendError(res, "\"bytes_per_sec\" must be positive");
                return;
            }
            break;
        default: break;
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        faults_.push_back(std::move(f));
    }
    SendJson(res, Ok());
}

// Keeps two rules for each path in answers_: at most one lasting answer, and counted ones ahead of
// it in posting order.
void ServicesSim::ControlAnswer(const Json::Value& body, httplib::Response& res) {
    Answer a;
    a.path = body["path"].asString();
    if (a.path.empty() || a.path[0] != '/' || a.path.rfind("/_sim/", 0) == 0) {
        SendError(res, "\"path\" must be an absolute request path outside /_sim/");
        return;
    }
    a.status = body.get("status", 200).asInt();
    a.body = body.get("body", "").asString();
    a.contentType = body.get("content_type", "text/plain").asString();
    a.delayMs = body.get("delay_ms", 0).asInt();
    int count = body.get("count", 0).asInt();
    a.remaining = count > 0 ? count : -1;
    a.close = body.get("close", false).asBool();
    a.headers = body.get("headers", Json::Value(Json::objectValue));
    std::lock_guard<std::mutex> lock(mu_);
    // A new lasting answer replaces the earlier lasting one; counted answers queue before it.
    if (a.remaining < 0) {
        std::erase_if(answers_, [&](const Answer& o) { return o.path == a.path && o.remaining < 0; });
        // Appending puts the lasting answer behind counted ones already queued for the path, which
        // the erase leaves alone.
        answers_.push_back(std::move(a));
    } else {
        auto lasting = std::find_if(answers_.begin(), answers_.end(),
                                    [&](const Answer& o) { return o.path == a.path && o.remaining < 0; });
        // Without a lasting answer the iterator is end(), and the insert is a plain append. With
        // lasting A stored, posting counted B and then C gives B, C, A.
        answers_.insert(lasting, std::move(a));
    }
    SendJson(res, Ok());
}

}  // namespace simsvc
