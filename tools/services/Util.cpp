/*
 * Helpers for hashing, dates, JSON and text replacement that keep no state between calls. The
 * exception is Md5, which collects data over any number of Update calls and is closed by one
 * HexDigest; Md5Hex wraps that sequence for a single string. SubstituteBase walks a JSON tree and
 * hands each string to ReplaceAll.
 */
#include "Util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace simsvc {

Md5::Md5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr); }

Md5::~Md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5::Update(const void* data, size_t len) { EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, len); }

std::string Md5::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // This ends the computation, so an object yields one digest. MD5 sets n to 16, and two digits
    // per byte, high half first, give 32.
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &n);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Md5Hex(const std::string& data) {
    Md5 md5;
    md5.Update(data.data(), data.size());
    return md5.HexDigest();
}

std::string HttpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    // Day and month names follow the C locale setting, and HTTP needs the English ones.
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string JsonText(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

bool ParseJson(const std::string& text, Json::Value& out, std::string* error) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string err;
    bool ok = reader->parse(text.data(), text.data() + text.size(), &out, &err);
    if (error) *error = err;
    return ok;
}

// from must not be empty, or the search would never advance. It resumes after the inserted text,
// so replacing "a" by "aa" in "aba" gives "aabaa" and ends.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

// Returns a new tree and leaves v alone; member names are not substituted.
Json::Value SubstituteBase(const Json::Value& v, const std::string& base) {
    if (v.isString()) return ReplaceAll(v.asString(), "{base}", base);
    if (v.isArray()) {
        Json::Value out(Json::arrayValue);
        for (const auto& e : v) out.append(SubstituteBase(e, base));
        return out;
    }
    if (v.isObject()) {
        Json::Value out(Json::objectValue);
        for (const auto& name : v.getMemberNames()) out[name] = SubstituteBase(v[name], base);
        return out;
    }
    return v;
}

// Quotes stay as they are, so the result suits element text, not quoted attribute values.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace simsvc
