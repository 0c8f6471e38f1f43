#pragma once

#include <json/json.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

struct SimServerOptions {
    bool tls = false;
    // With tls and no files given, a fresh test PKI is made for the server (see CaFile()).
    std::string certFile, keyFile;
    std::string signKey = "0123456789abcdef";
};

// Runs our services simulator (tools/services) as a child process for one test.
// Control calls throw std::runtime_error when the simulator refuses them.
class SimServer {
public:
    explicit SimServer(const SimServerOptions& opts = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    int Port() const;
    pid_t Pid() const;
    std::string BaseUrl() const;  // "http://127.0.0.1:P", or "https://localhost:P" with tls
    std::string Url(const std::string& path) const;
    // The CA that signed the server certificate when the PKI was made here; else empty.
    std::string CaFile() const;

    Json::Value Control(const std::string& endpoint, const Json::Value& body);  // POST /_sim/<endpoint>
    void Reset();
    void AddVirtualFile(const std::string& path, uint64_t size, uint64_t seed);
    void AddRealFile(const std::string& path, const std::string& localFile);
    void Fault(const Json::Value& fault);    // POST /_sim/fault
    void Answer(const Json::Value& answer);  // POST /_sim/answer
    Json::Value Requests(const std::string& path);
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The body of a fault for SimServer::Fault: what path answers wrongly and how;
// count > 0 limits it to that many requests. Callers add the kind's own keys.
Json::Value FaultJson(const std::string& path, const std::string& kind, int count = 0);

// Deterministic content of virtual files, so tests compute expected bytes / MD5 locally.
void VirtualFill(uint64_t seed, uint64_t offset, uint8_t* buf, size_t len);
std::string VirtualMd5Hex(uint64_t seed, uint64_t size);  // lower-case hex

// The test settings file that points every service the program calls at
// this simulator: "[Settings]" with TestEnv=1 and settingsLines, then
// "[Endpoints]"; caFile is trusted for TLS and as the signing anchor.
std::string ProgramSettingsFor(const SimServer& sim, const std::string& settingsLines, const std::string& caFile);

// Serves the signed sample package and answers the update-server query for
// it (digest from the package's ".md5" file beside it).
void ServeSamplePackage(SimServer& sim, const std::string& packagePath);

// Test PKI made at test time (private keys are never committed): a CA, a server
// certificate for "localhost" and 127.0.0.1 signed by it, and a second, unrelated CA.
struct TestPki {
    std::string dir, caFile, serverCert, serverKey, otherCaFile;
    static TestPki Create(const std::string& dir);  // throws std::runtime_error on failure
};

}  // namespace sim
