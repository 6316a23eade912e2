/*
 * Reads the simulator's settings from JSON and looks up services, accounts and scenarios in them.
 * Files and the built-in default both pass through fromJsonText, which parses the text and hands
 * the tree to parse. That goes section by section, using small readers that check one member each
 * and take a "where" path to name the spot in an error message. A failed check throws, and
 * fromJsonText turns it into an empty result with a text. Money is kept as whole millionths, and
 * moneyText writes it out again.
 */
#include "sim/sim_config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tarvo::sim {
namespace {

using Json = nlohmann::ordered_json;

// Thrown inside this file only; fromJsonText turns it into its error text.
struct ConfigError {
    std::string message;
};

// The noreturn mark lets readers such as textOf end in a call to fail without returning a value.
[[noreturn]] void fail(const std::string& message) { throw ConfigError{message}; }

// Refuses unknown names, so a misspelt member is reported instead of quietly leaving the default
// in force. It also proves that the value is an object, which the readers called afterwards rely
// on.
void checkMembers(const Json& object, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!object.is_object()) fail(where + " must be an object");
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (const char* a : allowed) known = known || name == a;
        if (!known) fail(where + ": unknown member \"" + name + "\"");
    }
}

// A whole number is accepted as its decimal text, so an id may be written 12 or "12". The fallback
// applies only to a missing member; an empty text is returned as it is.
std::string textOf(const Json& object, const char* name, const std::string& where, std::string fallback = {}) {
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    fail(where + "." + name + " must be a text");
}

std::int64_t integerOf(const Json& object, const char* name, const std::string& where, std::int64_t fallback) {
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0) fail(where + "." + name + " must be a whole number >= 0");
    return it->get<std::int64_t>();
}

// A missing rate is 0, and both 0 and 1 are allowed.
double rateOf(const Json& object, const char* name, const std::string& where) {
    auto it = object.find(name);
    if (it == object.end()) return 0;
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 1) fail(where + "." + name + " must be a number from 0 to 1");
    return it->get<double>();
}

// A money amount given as a number (2.5) or a text ("2.50"); returns millionths and the text
// that the service list shows for it.
std::int64_t moneyOf(const Json& object, const char* name, const std::string& where, std::string* text) {
    auto it = object.find(name);
    // A missing amount counts as zero and is shown as "0.00". text may be null when the caller
    // needs only the value.
    if (it == object.end()) {
        if (text) *text = moneyText(0);
        return 0;
    }
    double value = 0;
    if (it->is_number()) {
        value = it->get<double>();
        // A number is shown in normal form, 2.5 as "2.50", while a text below is shown exactly as
        // it was written.
        if (text) *text = moneyText(std::llround(value * 1e6));
    } else if (it->is_string()) {
        const std::string s = it->get<std::string>();
        char* end = nullptr;
        value = std::strtod(s.c_str(), &end);
        // end still at the start means that strtod found no number.
        if (s.empty() || end == s.c_str()) fail(where + "." + name + " is not a number: " + s);
        if (text) *text = s;
    } else {
        fail(where + "." + name + " must be a number or a text");
    }
    // strtod also accepts "inf" and "nan", hence the finite check. The limit of 1e12 keeps the
    // millionths at 1e18 or less, which fits in 64 bits.
    if (!std::isfinite(value) || value < 0 || value > 1e12) fail(where + "." + name + " is out of range");
    // Rounds instead of cutting off, since many decimal fractions are not exact in binary and
    // could end up one millionth short.
    return std::llround(value * 1e6);
}

std::string stripMarkup(const std::string& html) {
    std::string out;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            auto close = html.find('>', i);
            // A "<" with no ">" after it is not a tag, so the rest is kept as text.
            if (close == std::string::npos) { out.append(html, i); break; }
            i = close;
        } else {
            out += html[i];
        }
    }
    return out;
}

// Each line that is not blank becomes a field. Tags vanish without leaving a break, so only real
// newlines separate fields: "Model<br>\r\nIMEI" gives two, "Model<br>IMEI" gives the single field
// "ModelIMEI".
std::vector<std::string> fieldsFromInfo(const std::string& info) {
    std::vector<std::string> fields;
    std::istringstream lines(stripMarkup(info));
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        // Skipping blank lines here also guarantees that the search for the last character
        // succeeds.
        if (first == std::string::npos) continue;
        const auto last = line.find_last_not_of(" \t\r");
        fields.push_back(line.substr(first, last - first + 1));
    }
    return fields;
}

ScriptedAnswer parseAnswer(const Json& j, const std::string& where) {
    checkMembers(j, where, {"status", "code", "raw"});
    ScriptedAnswer a;
    // raw wins: a status or code next to it is allowed but ignored.
    if (auto raw = j.find("raw"); raw != j.end()) {
        if (!raw->is_string()) fail(where + ".raw must be a text");
        a.isRaw = true;
        a.raw = raw->get<std::string>();
        return a;
    }
    if (auto st = j.find("status"); st != j.end()) {
        if (st->is_number_integer()) {
            // The number is kept as text with a flag, so that the reply can tell 3 from "3".
            a.status = st->dump();
            a.statusIsNumber = true;
        } else if (st->is_string()) {
            a.status = st->get<std::string>();
        } else {
            fail(where + ".status must be a number or a text");
        }
    }
    a.code = textOf(j, "code", where);
    return a;
}

Scenario parseScenario(const Json& j, const std::string& where, bool allowPattern) {
    // A rule carries its pattern beside the scenario members. Under "scenarios" the identifier is
    // the key, so a pattern there is an error.
    if (allowPattern) checkMembers(j, where, {"pattern", "submit_error", "submit_body", "empty_submits", "answers"});
    else checkMembers(j, where, {"submit_error", "submit_body", "empty_submits", "answers"});
    Scenario s;
    // Tested with contains so that an empty text still counts as set: an empty submit_body scripts
    // an empty reply, while a missing one leaves the normal path.
    if (j.contains("submit_error")) s.submitError = textOf(j, "submit_error", where);
    if (j.contains("submit_body")) s.submitBody = textOf(j, "submit_body", where);
    s.emptySubmits = static_cast<int>(integerOf(j, "empty_submits", where, 0));
    if (auto answers = j.find("answers"); answers != j.end()) {
        if (!answers->is_array()) fail(where + ".answers must be an array");
        for (std::size_t i = 0; i < answers->size(); ++i)
            s.answers.push_back(parseAnswer((*answers)[i], where + ".answers[" + std::to_string(i) + "]"));
    }
    return s;
}

Rule makeRule(std::string pattern, Scenario scenario, const std::string& where) {
    Rule r;
    r.pattern = std::move(pattern);
    try {
        // Compiled once while loading, so a bad pattern is reported then and not at the first
        // lookup. Copies of the rule share the compiled expression through the pointer.
        r.regex = std::make_shared<const std::regex>(r.pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        // Caught here because regex_error is a std::exception, which fromJsonText would otherwise
        // report as invalid JSON.
        fail(where + ".pattern is not a valid regular expression: " + e.what());
    }
    r.scenario = std::move(scenario);
    return r;
}

Service parseService(const Json& j, const std::string& where) {
    checkMembers(j, where, {"id", "key", "group", "name", "local_name", "price", "time", "fields", "info",
                            "delayed", "ready_after_s"});
    Service s;
    s.id = textOf(j, "id", where);
    if (s.id.empty()) fail(where + ".id is required");
    // Without a key, the service is listed under its id.
    s.key = textOf(j, "key", where, s.id);
    s.group = textOf(j, "group", where, kClientGroup);
    s.name = textOf(j, "name", where);
    s.localName = textOf(j, "local_name", where);
    s.priceMicros = moneyOf(j, "price", where, &s.priceText);
    s.time = textOf(j, "time", where);
    if (auto fields = j.find("fields"); fields != j.end()) {
        if (!fields->is_array()) fail(where + ".fields must be an array of texts");
        for (const auto& f : *fields) {
            if (!f.is_string()) fail(where + ".fields must be an array of texts");
            s.fields.push_back(f.get<std::string>());
        }
    }
    // fields and info can each supply the other. With info alone, the fields are read from its
    // lines; with fields alone, info is joined from them, so Model and IMEI give
    // "Model<br>\r\nIMEI". If both are present, both are kept, even when fields is an empty list.
    if (j.contains("info")) {
        s.info = textOf(j, "info", where);
        if (!j.contains("fields")) s.fields = fieldsFromInfo(s.info);
    } else {
        for (std::size_t i = 0; i < s.fields.size(); ++i) s.info += (i ? "<br>\r\n" : "") + s.fields[i];
    }
    // The time text marks a service as delayed by default; an explicit "delayed" member overrides
    // that in either direction.
    s.delayed = s.time == "延时";
    if (auto d = j.find("delayed"); d != j.end()) {
        if (!d->is_boolean()) fail(where + ".delayed must be true or false");
        s.delayed = d->get<bool>();
    }
    // Matters only for delayed services, where it is the wait after the submit.
    s.readyAfterSeconds = static_cast<int>(integerOf(j, "ready_after_s", where, 30));
    return s;
}

// Fills in a default for each missing member, so an empty object is a valid config.
SimConfig parse(const Json& root) {
    checkMembers(root, "config", {"seed", "latency_ms", "pending_polls", "resubmit_window_s", "reference_start",
                                  "reference_text_every", "tls_cert", "tls_key", "faults", "accounts", "services",
                                  "scenarios", "rules", "refund_rejected"});
    SimConfig c;
    c.seed = static_cast<std::uint64_t>(integerOf(root, "seed", "config", 1));
    c.latencyMs = static_cast<int>(integerOf(root, "latency_ms", "config", 0));
    c.pendingPolls = static_cast<int>(integerOf(root, "pending_polls", "config", 2));
    c.resubmitWindowSeconds = static_cast<int>(integerOf(root, "resubmit_window_s", "config", 0));
    if (auto r = root.find("refund_rejected"); r != root.end()) {
        if (!r->is_boolean()) fail("config.refund_rejected must be true or false");
        c.refundRejected = r->get<bool>();
    }
    c.referenceStart = static_cast<std::uint64_t>(integerOf(root, "reference_start", "config", 41872305));
    // Zero is refused because the backend uses it to mean that no id has been issued. The upper
    // bound leaves ids far below 2^53, so they stay exact in JSON readers that hold numbers as
    // doubles.
    if (c.referenceStart == 0 || c.referenceStart > 9'000'000'000'000ULL) fail("config.reference_start is out of range");
    // A value of 0 switches the text form off, so that ids are sent as numbers only.
    c.referenceTextEvery = static_cast<int>(integerOf(root, "reference_text_every", "config", 4));
    c.tlsCertFile = textOf(root, "tls_cert", "config");
    c.tlsKeyFile = textOf(root, "tls_key", "config");
    if (auto f = root.find("faults"); f != root.end()) {
        checkMembers(*f, "config.faults", {"drop", "http500", "garbage", "slow", "slow_ms"});
        c.faults.drop = rateOf(*f, "drop", "config.faults");
        c.faults.http500 = rateOf(*f, "http500", "config.faults");
        c.faults.garbage = rateOf(*f, "garbage", "config.faults");
        c.faults.slow = rateOf(*f, "slow", "config.faults");
        c.faults.slowMs = static_cast<int>(integerOf(*f, "slow_ms", "config.faults", 5000));
    }
    if (auto a = root.find("accounts"); a != root.end()) {
        if (!a->is_array()) fail("config.accounts must be an array");
        for (std::size_t i = 0; i < a->size(); ++i) {
            const std::string where = "config.accounts[" + std::to_string(i) + "]";
            const Json& j = (*a)[i];
            checkMembers(j, where, {"user", "key", "credit"});
            // Filled by position, so the order here must follow the members of Account.
            Account account{textOf(j, "user", where), textOf(j, "key", where), moneyOf(j, "credit", where, nullptr)};
            if (account.user.empty()) fail(where + ".user is required");
            c.accounts.push_back(std::move(account));
        }
    }
    if (auto s = root.find("services"); s != root.end()) {
        if (!s->is_array()) fail("config.services must be an array");
        for (std::size_t i = 0; i < s->size(); ++i) {
            Service service = parseService((*s)[i], "config.services[" + std::to_string(i) + "]");
            // Searches the services added so far, so the second use of an id is the one reported.
            if (c.findService(service.id)) fail("config.services: id " + service.id + " appears twice");
            c.services.push_back(std::move(service));
        }
    }
    if (auto s = root.find("scenarios"); s != root.end()) {
        if (!s->is_object()) fail("config.scenarios must be an object");
        for (const auto& [identifier, scenario] : s->items())
            c.scenarios[identifier] = parseScenario(scenario, "config.scenarios." + identifier, false);
    }
    // A missing "rules" member brings in the built-in rules, while an empty array leaves the
    // config with none.
    if (auto r = root.find("rules"); r != root.end()) {
        if (!r->is_array()) fail("config.rules must be an array");
        for (std::size_t i = 0; i < r->size(); ++i) {
            const std::string where = "config.rules[" + std::to_string(i) + "]";
            const Json& j = (*r)[i];
            Scenario scenario = parseScenario(j, where, true);
            c.rules.push_back(makeRule(textOf(j, "pattern", where), std::move(scenario), where));
        }
    } else {
        c.rules = SimConfig::builtInRules();
    }
    return c;
}

}  // namespace

std::string moneyText(std::int64_t micros) {
    const bool negative = micros < 0;
    // Adding 1 before negating avoids overflow for the smallest 64-bit value, whose positive
    // counterpart does not fit. For -5 this gives 4 + 1 = 5.
    const std::uint64_t m = negative ? static_cast<std::uint64_t>(-(micros + 1)) + 1 : static_cast<std::uint64_t>(micros);
    const std::uint64_t whole = m / 1000000;
    std::uint64_t frac = m % 1000000;
    char buf[48];
    // Whole hundredths get exactly two decimals: 2500000 leaves frac 500000 and prints "2.50".
    if (frac % 10000 == 0) {
        std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "", static_cast<unsigned long long>(whole),
                      static_cast<unsigned long long>(frac / 10000));
        return buf;
    }
    // Finer amounts print six decimals and then lose their trailing zeros: 1234500 becomes
    // "1.234500", then "1.2345". frac is not zero here, so the trimming stops before the point.
    std::snprintf(buf, sizeof buf, "%s%llu.%06llu", negative ? "-" : "", static_cast<unsigned long long>(whole),
                  static_cast<unsigned long long>(frac));
    std::string text = buf;
    while (text.back() == '0') text.pop_back();
    return text;
}

std::optional<SimConfig> SimConfig::fromJsonText(std::string_view text, std::string* error) {
    try {
        const Json root = Json::parse(text.begin(), text.end());
        return parse(root);
    } catch (const ConfigError& e) {
        // ConfigError does not derive from std::exception, so its message passes without the "not
        // valid JSON" prefix added below. error may be null and is left alone on success.
        if (error) *error = e.message;
    } catch (const std::exception& e) {
        if (error) *error = std::string("not valid JSON: ") + e.what();
    }
    return std::nullopt;
}

std::optional<SimConfig> SimConfig::fromFile(const std::filesystem::path& file, std::string* error) {
    // Binary mode hands the bytes to the parser unchanged on platforms that translate line ends.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file gives an empty text, which the parser then refuses.
    bytes << in.rdbuf();
    return fromJsonText(bytes.str(), error);
}

SimConfig SimConfig::builtInDefault() {
    std::string error;
    auto config = fromJsonText(builtInDefaultText(), &error);
    if (!config) std::abort();  // the built-in text is part of the program; a test covers it
    return std::move(*config);
}

// The order matters, because scenarioFor takes the first rule that matches: "000X" falls under the
// X rule and not under ^000. Matching is case-sensitive, so a small x does not trigger the first
// rule.
std::vector<Rule> SimConfig::builtInRules() {
    const auto answers = [](std::vector<ScriptedAnswer> list) {
        Scenario s;
        s.answers = std::move(list);
        return s;
    };
    ScriptedAnswer pending;
    pending.status = "1";
    ScriptedAnswer rejected;
    rejected.status = "3";
    // statusAnswer puts the order's identifier in place of {imei}.
    rejected.code = "<b>无效的IMEI/序列号</b><br>Invalid IMEI/SN: <b>{imei}</b>";
    ScriptedAnswer serialError;
    serialError.isRaw = true;
    serialError.raw = "{\"ERROR\":[{\"MESSAGE\":\"序列号错误，请核对后重新提交\"}]}";
    ScriptedAnswer replaced;
    replaced.isRaw = true;
    replaced.raw = "{\"SUCCESS\":[{\"STATUS\":\"0\",\"CODE\":\"已更换的设备 (Replaced device)\"}]}";
    std::vector<Rule> rules;
    // The first poll answers pending, the second and later ones rejected, because the last answer
    // repeats.
    rules.push_back(makeRule("X", answers({pending, rejected}), "rules"));
    rules.push_back(makeRule("^000", answers({serialError}), "rules"));
    rules.push_back(makeRule("^999", answers({pending, replaced}), "rules"));
    return rules;
}

// Returns null for an unknown id. The pointer leads into the services vector, so it must not be
// kept once services are added or the config is replaced.
const Service* SimConfig::findService(std::string_view id) const {
    for (const auto& s : services)
        if (s.id == id) return &s;
    return nullptr;
}

// If a user is listed twice, the first entry is the one found.
const Account* SimConfig::findAccount(std::string_view user) const {
    for (const auto& a : accounts)
        if (a.user == user) return &a;
    return nullptr;
}

// An exact entry in scenarios beats the rules, which are tried in order. regex_search accepts a
// match anywhere in the identifier, so a pattern needs ^ or $ to be tied to an end. Null means
// that the normal behaviour applies.
const Scenario* SimConfig::scenarioFor(std::string_view identifier) const {
    if (auto it = scenarios.find(std::string(identifier)); it != scenarios.end()) return &it->second;
    const std::string id(identifier);
    for (const auto& rule : rules)
        if (rule.regex && std::regex_search(id, *rule.regex)) return &rule.scenario;
    return nullptr;
}

}  // namespace tarvo::sim
