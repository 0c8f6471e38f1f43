#pragma once
#include <cstdint>
#include <string>

namespace install {

class InstallHost;
class InstallSession;

// The install thread's whole job: download information, disk space, package
// address, up to four download attempts, verification, the silent installer,
// the finish. Keeps what it learns in the session; talks to the window only
// through the host. Returns -1 on every failure, 1 after a plain download, 0
// when installed.
int InstallThreadFunc(InstallSession& session, InstallHost& host);

// "0s", "[1~10s]", "[11~20s]" ... of whole seconds.
std::string DurationBucket(int seconds);

// Reads and deletes the package record file; deletes the package and its task
// file when the record names another version or digest.
void CheckPackageRecord(const std::string& package, const std::string& version, const std::string& md5,
                        const std::string& md5Extra);

}  // namespace install
