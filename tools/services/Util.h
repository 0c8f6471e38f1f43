#pragma once

#include <json/json.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace simsvc {

std::string Md5Hex(const std::string& data);

// Incremental MD5 over OpenSSL's EVP interface.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void Update(const void* data, size_t len);
    std::string HexDigest();  // lower-case, 32 digits

private:
    void* ctx_;
};

std::string HttpDate(std::time_t t);
int64_t NowMs();
std::string JsonText(const Json::Value& v);  // compact, one line
bool ParseJson(const std::string& text, Json::Value& out, std::string* error = nullptr);
// Every "{base}" inside the string values of v becomes base.
Json::Value SubstituteBase(const Json::Value& v, const std::string& base);
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to);
std::string XmlEscape(const std::string& s);

}  // namespace simsvc
