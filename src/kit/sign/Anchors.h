#pragma once
#include <string>
#include <vector>

// What brand and verify accept as a code-signing anchor: each certificate of
// the file a CA able to sign certificates, and a CRL beside it (<name>.crl)
// one that loads and that the file's CA issued. Either throws kit::Failure
// naming the file and the fault.
namespace kit {

// The PEM of the anchors and their CRLs, as the program's trust check reads them.
std::string ReadAnchorsPem(const std::vector<std::string>& files);

}  // namespace kit
