#pragma once
// Small HTTP helpers for the simulator tests: one fresh cpp-httplib client per request, query
// values percent-encoded, answers parsed with nlohmann json.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sim/simulator.h"

namespace tarvo::sim::testing {

inline std::string encodeQueryValue(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

inline std::string query(const std::string& path, const std::vector<std::pair<std::string, std::string>>& params) {
    std::string target = path;
    char separator = '?';
    for (const auto& [name, value] : params) {
        target += separator + name + "=" + encodeQueryValue(value);
        separator = '&';
    }
    return target;
}

struct HttpAnswer {
    bool transportOk = false;
    int status = 0;
    std::string body;
};

inline HttpAnswer httpGet(const std::string& baseUrl, const std::string& target, int timeoutMs = 10000,
                          const std::string& caFile = "") {
    httplib::Client client(baseUrl);
    client.set_connection_timeout(0, timeoutMs * 1000);
    client.set_read_timeout(timeoutMs / 1000, (timeoutMs % 1000) * 1000);
    if (!caFile.empty()) {
        client.set_ca_cert_path(caFile.c_str());
        client.enable_server_certificate_verification(true);
    }
    HttpAnswer answer;
    if (auto res = client.Get(target.c_str())) {
        answer.transportOk = true;
        answer.status = res->status;
        answer.body = res->body;
    }
    return answer;
}

inline nlohmann::ordered_json parseJson(const std::string& body) {
    return nlohmann::ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
}

// The MESSAGE of an {"ERROR":[{"MESSAGE":...}]} answer, or nothing.
inline std::optional<std::string> errorMessage(const std::string& body) {
    const auto j = parseJson(body);
    if (j.is_object() && j.contains("ERROR") && j["ERROR"].is_array() && !j["ERROR"].empty() &&
        j["ERROR"][0].contains("MESSAGE") && j["ERROR"][0]["MESSAGE"].is_string())
        return j["ERROR"][0]["MESSAGE"].get<std::string>();
    return std::nullopt;
}

// The first SUCCESS element, or a null value.
inline nlohmann::ordered_json successItem(const std::string& body) {
    const auto j = parseJson(body);
    if (j.is_object() && j.contains("SUCCESS") && j["SUCCESS"].is_array() && !j["SUCCESS"].empty())
        return j["SUCCESS"][0];
    return nullptr;
}

// REFERENCEID as text whether it came as a number or a string.
inline std::string referenceOf(const std::string& body) {
    const auto item = successItem(body);
    if (!item.is_object() || !item.contains("REFERENCEID")) return "";
    const auto& ref = item["REFERENCEID"];
    return ref.is_string() ? ref.get<std::string>() : ref.dump();
}

inline bool allAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace tarvo::sim::testing
