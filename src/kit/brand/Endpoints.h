#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The [Endpoints] section of a maker's endpoints file, checked before it is
// branded: every key one the program knows, every host and address one it
// can reach.
namespace kit {

// "Key=Value" lines of the section, in file order (blanks around both trimmed).
std::vector<std::pair<std::string, std::string>> EndpointLines(const std::string& text, const std::string& section);

// The known key nearest to an unknown one (a typing slip), if any is near.
std::optional<std::string> NearestKey(const std::string& key, const std::vector<std::string>& known);

// Why the value cannot be the setting key's, or empty. Hosts are
// host[:port] (a DNS name, IPv4 or [IPv6]); addresses http or https with a
// host; schemes http or https; an empty address sends nothing.
std::string EndpointValueFault(const std::string& key, const std::string& value);

}  // namespace kit
