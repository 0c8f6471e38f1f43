#pragma once
#include "support/LogCapture.h"

namespace testlog {

// Collects the messages logged while it lives; Contains wants a whole line.
class LogCapture : public support::LogCapture {
public:
    bool Contains(const std::string& line) const { return HasLine(line); }
};

}  // namespace testlog
