#pragma once
#include "support/LogCapture.h"

namespace reporttest {

// Collects every message of the program's log while it lives; Count counts
// lines equal to line.
class LogCapture : public support::LogCapture {
public:
    int Count(const std::string& line) const { return static_cast<int>(CountLines(line)); }
};

}  // namespace reporttest
