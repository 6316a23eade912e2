#pragma once
// JSON text the way PHP's json_encode writes it with default flags: non-ASCII characters as
// \uXXXX (surrogate pairs above U+FFFF), "/" as "\/", no spaces. The service's answers look
// like this, so the client meets undecoded \u escapes in result texts.
#include <string>

#include <nlohmann/json.hpp>

namespace tarvo::sim {

std::string phpJsonEncode(const nlohmann::ordered_json& value);

// One JSON string literal (quotes included) in the same form. Invalid UTF-8 becomes U+FFFD.
std::string phpJsonString(const std::string& utf8);

}  // namespace tarvo::sim
