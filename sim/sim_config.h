#pragma once
// Configuration of tarvo-sim, the local stand-in for the lookup service.
//
// A configuration is one JSON object; every member is optional and falls back to the value in
// brackets. `tarvo-sim --print-default-config` prints the built-in demo configuration.
//
// {
//   "seed": 1,                     // seeds reference ids, generated results and fault dice [1]
//   "latency_ms": 0,               // pause before every answer [0]
//   "pending_polls": 2,            // result polls answered STATUS "1" then "4" before the final one [2]
//   "resubmit_window_s": 0,        // an identifier submitted again within this many seconds is
//                                  // refused with "<IMEI> \n|IMEI/SN not correct/...";
//                                  // 0 = never refused, so demos can be rerun [0]
//   "refund_rejected": false,      // an order whose answer is STATUS 3 gets its price back [false]
//   "reference_start": 41872305,   // first reference id; later ones grow by 1..7 [41872305]
//   "reference_text_every": 4,     // every n-th REFERENCEID is sent as a JSON string instead of a
//                                  // number; 0 = always numbers [4]
//   "tls_cert": "", "tls_key": "", // PEM files: serve HTTPS instead of HTTP when both are set
//   "faults": {                    // per-request probabilities, rolled with the seeded dice
//     "drop": 0.0,                 //   connection closed without an answer
//     "http500": 0.0,              //   HTTP 500 with an HTML page
//     "garbage": 0.0,              //   HTTP 200 with an HTML page instead of JSON
//     "slow": 0.0,                 //   the answer comes only after slow_ms
//     "slow_ms": 5000 },
//   "accounts": [ { "user": "demo", "key": "demo-key-0000", "credit": 100 } ],
//                                  // credit: number or text ("12.50")
//   "services": [ {
//       "id": "9",                 // SERVICEID and the submit request's id parameter (required)
//       "key": "9",                // member name in the SERVICES object [id]
//       "group": "管理pc客户端(切勿提交)",  // LIST group the service is listed in [that group]
//       "name": "...", "local_name": "...",
//       "price": 0.5,              // number or text; sent as CREDIT text ("0.50"); 0 = free [0]
//       "time": "一",              // TIME text; "延时" makes the service delayed
//       "fields": ["型号", "颜色"], // result field names, used for generated results [from info]
//       "info": "...",             // INFO text, HTML allowed [fields joined by "<br>\r\n"]
//       "delayed": false,          // answer STATUS "" until ready_after_s passed [time == "延时"]
//       "ready_after_s": 30 } ],
//   "scenarios": {                 // fixed behaviour per identifier (exact match)
//     "356796486317319": {
//       "submit_error": "Your Credits have been finished!",  // answer the submit with this ERROR
//       "submit_body": "...",      // or with this raw body (takes precedence)
//       "empty_submits": 2,        // the first n submits get an empty body, then normal handling
//       "answers": [               // result answers, one per poll; the last one repeats
//         { "status": 1 },         // STATUS as number or text, CODE from "code" [""]
//         { "status": "2", "code": "Model: iPhone<br>Colour: Red" },
//         { "raw": "{\"SUCCESS\":[{\"STATUS\":\"\"}]}" } ] } },
//   "rules": [                     // like scenarios, for identifiers matching an ECMAScript regex;
//     { "pattern": "X", "answers": [...] } ]  // first match wins; exact scenarios come first.
//                                  // Without "rules" the built-in rules apply: "X" anywhere ->
//                                  // STATUS 1, then 3 with a <b> CODE; "^000" -> an ERROR
//                                  // "序列号错误..."; "^999" -> STATUS 1, then STATUS "0" with
//                                  // CODE "已更换的设备..." (both raw UTF-8, not \u-escaped).
// }
// In every scenario text "{imei}" stands for the submitted identifier. Generated answers are
// encoded like PHP's json_encode (non-ASCII as \uXXXX, "/" as "\/"); "raw" texts are sent as given.
// Without a scenario a result is pending for pending_polls polls, then STATUS "2" with a CODE
// generated from the service's fields (sim/result_code.h); a delayed service answers
// {"STATUS":"","CODE":""} until ready_after_s after the submit, then the final result.
// Submit checks, in order: user ("Invalid User!"), key ("Invalid API Key!"), the identifier's
// scenario, service id ("Invalid value of Network Id!"), credit >= price ("Your Credits have
// been finished!"), identifier empty or inside the resubmit window; an accepted submit is
// charged the price. Dropped, HTTP 500 and garbage requests never reach the service (nothing is
// charged); a slow one is served after its pause.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::sim {

// The main group the client reads its services from.
inline constexpr const char* kClientGroup = "管理pc客户端(切勿提交)";

struct FaultRates {
    double drop = 0;
    double http500 = 0;
    double garbage = 0;
    double slow = 0;
    int slowMs = 5000;
};

struct Account {
    std::string user;
    std::string key;
    std::int64_t creditMicros = 0;  // credit in millionths
};

struct Service {
    std::string id;
    std::string key;
    std::string group = kClientGroup;
    std::string name;
    std::string localName;
    std::int64_t priceMicros = 0;
    std::string priceText = "0.00";
    std::string time;
    std::vector<std::string> fields;
    std::string info;
    bool delayed = false;
    int readyAfterSeconds = 30;
};

struct ScriptedAnswer {
    bool isRaw = false;
    std::string raw;
    // STATUS as it goes on the wire: a JSON number when statusIsNumber, else a JSON string.
    std::string status;
    bool statusIsNumber = false;
    std::string code;
};

struct Scenario {
    std::optional<std::string> submitError;
    std::optional<std::string> submitBody;
    int emptySubmits = 0;
    std::vector<ScriptedAnswer> answers;
};

struct Rule {
    std::string pattern;
    std::shared_ptr<const std::regex> regex;
    Scenario scenario;
};

struct SimConfig {
    std::uint64_t seed = 1;
    int latencyMs = 0;
    int pendingPolls = 2;
    int resubmitWindowSeconds = 0;
    bool refundRejected = false;  // "refund_rejected": an order answered STATUS 3 gets its price back once
    std::uint64_t referenceStart = 41872305;
    int referenceTextEvery = 4;
    std::string tlsCertFile;
    std::string tlsKeyFile;
    FaultRates faults;
    std::vector<Account> accounts;
    std::vector<Service> services;
    std::map<std::string, Scenario> scenarios;
    std::vector<Rule> rules;

    // Parses a configuration; on failure returns nothing and puts the reason into *error.
    static std::optional<SimConfig> fromJsonText(std::string_view text, std::string* error = nullptr);
    static std::optional<SimConfig> fromFile(const std::filesystem::path& file, std::string* error = nullptr);
    // The demo configuration: account "demo" with credit 100 and a handful of services.
    static SimConfig builtInDefault();
    static const std::string& builtInDefaultText();
    static std::vector<Rule> builtInRules();

    const Service* findService(std::string_view id) const;
    const Account* findAccount(std::string_view user) const;
    // The scenario for an identifier: exact match first, then the first matching rule.
    const Scenario* scenarioFor(std::string_view identifier) const;
};

// Money texts: "0.50" for whole cents, more places only when needed ("12.345").
std::string moneyText(std::int64_t micros);

}  // namespace tarvo::sim
