// The geolocation answer of the region check.
#include <string>

#include "FuzzSupport.h"
#include "config/CConfigure.h"
#include "queries/RegionCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto code = queries::ParseIpCountry(body);
    if (!code) return 0;
    // Empty, or one country: two capital letters that match no neighbour.
    FUZZ_CHECK(code->empty() || code->size() == 2);
    for (char c : *code) FUZZ_CHECK(c >= 'A' && c <= 'Z');
    if (!code->empty())
        FUZZ_CHECK(std::string("KP,IR").find(*code) == std::string::npos || *code == "KP" || *code == "IR");
    return 0;
}
