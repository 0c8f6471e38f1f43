#pragma once
#include <string>

namespace weblog {

// The library's own diagnostic log: appended to "Logs/.log" beside the
// program, each entry led by the local time "[y/m/d-h:m:s] ". Written only
// when that folder exists. Any thread may call.
void DiagnosticLog(const std::string& text);
// printf-style convenience for the "Failed to ... [%d]\n" lines.
void DiagnosticLogCode(const char* format, int code);
std::string DiagnosticLogPath();

}  // namespace weblog
