/*
 * Answers the service's requests from memory, with refusals also sent as status 200 and told apart
 * by their body. submit runs its checks, charges the account and stores an order; result finds
 * that order, lets answerFor build the reply and passes it to refundIfRejected. The public methods
 * that touch state take mutex_ first, while the private helpers expect it to be held already. The
 * mutex is not recursive, so a locking method must not call another one.
 */
#include "sim/service_backend.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "sim/php_json.h"
#include "sim/result_code.h"

namespace tarvo::sim {
namespace {

using Json = nlohmann::ordered_json;

std::string withIdentifier(std::string text, std::string_view identifier) {
    const std::string marker = "{imei}";
    // The search goes on behind the inserted text, so an identifier that itself contains the
    // marker is not expanded again and the loop ends.
    for (auto pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos + identifier.size()))
        text.replace(pos, marker.size(), identifier);
    return text;
}

Reply success(Json item) {
    Json root;
    root["SUCCESS"] = Json::array({std::move(item)});
    return {200, phpJsonEncode(root)};
}

Reply statusAnswer(const ScriptedAnswer& a, std::string_view identifier) {
    // A raw answer is the whole body, with only the marker filled in, so it need not be valid
    // JSON.
    if (a.isRaw) return {200, withIdentifier(a.raw, identifier)};
    Json item;
    // Parsing turns the stored text back into a number, written without quotes. The text must
    // therefore be valid JSON whenever statusIsNumber is set, or parse throws.
    if (a.statusIsNumber) item["STATUS"] = Json::parse(a.status);
    else item["STATUS"] = a.status;
    item["CODE"] = withIdentifier(a.code, identifier);
    return success(std::move(item));
}

// The empty check is needed because all_of is true for an empty range.
bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string buildServiceList(const SimConfig& config) {
    // An explicit object, so that a config without services yields {} and not null.
    Json list = Json::object();
    for (const auto& s : config.services) {
        // Creates the group at its first service; later services of the same group join it. The
        // reference is good for this pass only, since ordered_json keeps members in a vector and a
        // new group may move them.
        Json& group = list[s.group];
        if (!group.contains("SERVICES")) group["SERVICES"] = Json::object();
        group["SERVICES"][s.key] = Json{{"SERVICEID", s.id},
                                        {"SERVICENAME", s.name},
                                        {"SERVICENAME_LOCAL", s.localName},
                                        {"CREDIT", s.priceText},
                                        {"TIME", s.time},
                                        {"INFO", s.info}};
    }
    Json item;
    item["LIST"] = std::move(list);
    return success(std::move(item)).body;
}

}  // namespace

// Members are initialised in the order they are declared, and the last two read config_, so
// config_ must stay declared before them. The list body can be built once because no setter
// changes the services.
ServiceBackend::ServiceBackend(SimConfig config)
    : config_(std::move(config)), serviceListBody_(buildServiceList(config_)), referenceSteps_(config_.seed) {}

Reply ServiceBackend::error(std::string_view message) {
    Json item;
    item["MESSAGE"] = std::string(message);
    Json root;
    root["ERROR"] = Json::array({std::move(item)});
    return {200, phpJsonEncode(root)};
}

// An empty optional means the request may go on.
std::optional<Reply> ServiceBackend::refuseAccount(std::string_view user, std::string_view key) const {
    const Account* account = config_.findAccount(user);
    if (!account) return error("Invalid User!");
    if (account->key != key) return error("Invalid API Key!");
    return std::nullopt;
}

Reply ServiceBackend::loginCheck(std::string_view user, std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto refused = refuseAccount(user, key)) return *refused;
    // A good login is answered with a bare null, not with a SUCCESS object.
    return {200, "null"};
}

Reply ServiceBackend::serviceList(std::string_view user) const {
    std::lock_guard lock(mutex_);
    if (!config_.findAccount(user)) return error("Invalid User!");
    return {200, serviceListBody_};
}

Reply ServiceBackend::credit(std::string_view user, std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto refused = refuseAccount(user, key)) return *refused;
    Json item;
    // findAccount cannot return null here: refuseAccount has just found the user under the same
    // lock.
    item["CREDITS"] = moneyText(config_.findAccount(user)->creditMicros);
    return success(std::move(item));
}

// The first id is referenceStart and each later one is 1 to 7 higher: after 41872305, a draw with
// remainder 3 gives 41872309. Ids therefore rise without repeating. A lastReference_ of 0 means
// that none has been issued.
std::string ServiceBackend::nextReferenceId() {
    lastReference_ = lastReference_ == 0 ? config_.referenceStart : lastReference_ + 1 + referenceSteps_() % 7;
    return std::to_string(lastReference_);
}

Reply ServiceBackend::submit(std::string_view user, std::string_view key, std::string_view identifier,
                             std::string_view serviceId) {
    std::lock_guard lock(mutex_);
    // Counted before the checks, so refused submits are included.
    ++submitCounts_[std::string(identifier)];
    if (auto refused = refuseAccount(user, key)) return *refused;

    // Scripted replies come before the service and credit checks; they cost nothing and create no
    // order.
    if (const Scenario* scenario = config_.scenarioFor(identifier)) {
        if (scenario->submitBody) return {200, withIdentifier(*scenario->submitBody, identifier)};
        if (scenario->submitError) return error(withIdentifier(*scenario->submitError, identifier));
        // Starts at 0 for a new identifier. With emptySubmits at 2, the first two submits get an
        // empty body and the third goes on to the normal path.
        int& given = emptySubmitsGiven_[std::string(identifier)];
        if (given < scenario->emptySubmits) {
            ++given;
            return {200, ""};
        }
    }

    const Service* service = config_.findService(serviceId);
    if (!service) return error("Invalid value of Network Id!");
    // The dereference relies on refuseAccount having found the user.
    Account& account = *std::find_if(config_.accounts.begin(), config_.accounts.end(),
                                     [&](const Account& a) { return a.user == user; });
    if (account.creditMicros < service->priceMicros) return error("Your Credits have been finished!");

    const auto now = std::chrono::steady_clock::now();
    const auto last = lastAccepted_.find(identifier);
    // The window is per identifier, whichever user or service asks. Only accepted orders are
    // recorded, so a refused retry does not extend it.
    const bool tooSoon = config_.resubmitWindowSeconds > 0 && last != lastAccepted_.end() &&
                         now - last->second < std::chrono::seconds(config_.resubmitWindowSeconds);
    if (identifier.empty() || tooSoon)
        return error(std::string(identifier) + " \n|IMEI/SN not correct/already submited/submited in 1 min");

    // No check follows, so the charge, the time stamp and the order are always made together.
    account.creditMicros -= service->priceMicros;
    lastAccepted_[std::string(identifier)] = now;
    Order order{nextReferenceId(), std::string(user), std::string(identifier), service->id, now, 0};
    issued_.push_back(order.referenceId);
    // Counts the order just added: with a value of 4, the 4th and 8th ids are sent as text and
    // those between as numbers.
    const bool asText = config_.referenceTextEvery > 0 && issued_.size() % config_.referenceTextEvery == 0;

    Json item;
    item["MESSAGE"] = "Order received";
    if (asText) item["REFERENCEID"] = order.referenceId;
    else item["REFERENCEID"] = lastReference_;
    // The key is read before the assignment moves the order's contents away. The order must not be
    // used after this line.
    orders_[order.referenceId] = std::move(order);
    return success(std::move(item));
}

// Tries the scripted answers first, then the timed wait of a delayed service, then the pending
// polls, and last the generated result. The method is const but still counts the poll in the order
// it is given.
Reply ServiceBackend::answerFor(Order& order) const {
    ++order.polls;
    if (const Scenario* scenario = config_.scenarioFor(order.identifier); scenario && !scenario->answers.empty()) {
        // The last answer repeats: with two answers, polls 1, 2 and 3 use indexes 0, 1 and 1.
        const std::size_t index = std::min<std::size_t>(order.polls - 1, scenario->answers.size() - 1);
        return statusAnswer(scenario->answers[index], order.identifier);
    }
    const Service* service = config_.findService(order.serviceId);
    const bool waiting = service && service->delayed &&
                         std::chrono::steady_clock::now() - order.submittedAt < std::chrono::seconds(service->readyAfterSeconds);
    Json item;
    if (waiting) {
        item["STATUS"] = "";
        item["CODE"] = "";
        return success(std::move(item));
    }
    item["IMEI"] = order.identifier;
    // With pendingPolls at 2, the polls answer "1", then "4", then the result. Delayed services
    // skip this stage, as their wait is measured in time.
    if (!(service && service->delayed) && order.polls <= config_.pendingPolls) {
        item["STATUS"] = order.polls == 1 ? "1" : "4";
        item["CODE"] = "";
        return success(std::move(item));
    }
    item["STATUS"] = "2";
    item["CODE"] = generatedResultCode(order.identifier, service ? service->fields : std::vector<std::string>{}, config_.seed);
    return success(std::move(item));
}

Reply ServiceBackend::result(std::string_view user, std::string_view key, std::string_view referenceId) {
    std::lock_guard lock(mutex_);
    if (auto refused = refuseAccount(user, key)) return *refused;
    if (!isDigits(referenceId)) return error("Invalid Order ID!");
    auto it = orders_.find(std::string(referenceId));
    // An order of another user gets the same answer as one that does not exist.
    if (it == orders_.end() || it->second.user != user) return error("Order not found!");
    Reply answer = answerFor(it->second);
    refundIfRejected(it->second, answer);
    return answer;
}

// Reads the status from the finished body, so a rejection inside a raw answer counts as well.
void ServiceBackend::refundIfRejected(Order& order, const Reply& answer) {
    if (!config_.refundRejected || order.refunded) return;
    // The false makes bad JSON come back as a discarded value instead of an exception; it is not
    // an object, so status stays null.
    const Json parsed = Json::parse(answer.body, nullptr, false);
    const Json* status = nullptr;
    // parsed is const, so [] cannot add a missing member and must be used only after contains has
    // confirmed it.
    if (parsed.is_object() && parsed.contains("SUCCESS") && parsed["SUCCESS"].is_array() && !parsed["SUCCESS"].empty() &&
        parsed["SUCCESS"][0].is_object() && parsed["SUCCESS"][0].contains("STATUS")) {
        status = &parsed["SUCCESS"][0]["STATUS"];
    }
    const bool rejected = status && ((status->is_string() && status->get<std::string>() == "3") ||
                                     (status->is_number_integer() && status->get<int>() == 3));
    if (!rejected) return;
    const Service* service = config_.findService(order.serviceId);
    auto account = std::find_if(config_.accounts.begin(), config_.accounts.end(),
                                [&](const Account& a) { return a.user == order.user; });
    if (!service || account == config_.accounts.end()) return;
    account->creditMicros += service->priceMicros;
    order.refunded = true;
}

SimConfig ServiceBackend::configCopy() const {
    std::lock_guard lock(mutex_);
    return config_;
}

FaultRates ServiceBackend::faults() const {
    std::lock_guard lock(mutex_);
    return config_.faults;
}

int ServiceBackend::latencyMs() const {
    std::lock_guard lock(mutex_);
    return config_.latencyMs;
}

void ServiceBackend::setFaults(const FaultRates& rates) {
    std::lock_guard lock(mutex_);
    config_.faults = rates;
}

void ServiceBackend::setLatencyMs(int ms) {
    std::lock_guard lock(mutex_);
    config_.latencyMs = std::max(0, ms);
}

void ServiceBackend::setCredit(std::string_view user, std::int64_t micros) {
    std::lock_guard lock(mutex_);
    for (auto& a : config_.accounts)
        if (a.user == user) a.creditMicros = micros;
}

void ServiceBackend::setScenario(const std::string& identifier, Scenario scenario) {
    std::lock_guard lock(mutex_);
    config_.scenarios[identifier] = std::move(scenario);
    // Lets the new script's empty submits start from the first. Existing orders keep their poll
    // count and use the new scenario from their next poll.
    emptySubmitsGiven_.erase(identifier);
}

int ServiceBackend::submitCount(std::string_view identifier) const {
    std::lock_guard lock(mutex_);
    auto it = submitCounts_.find(identifier);
    return it == submitCounts_.end() ? 0 : it->second;
}

std::optional<std::int64_t> ServiceBackend::creditMicros(std::string_view user) const {
    std::lock_guard lock(mutex_);
    const Account* a = config_.findAccount(user);
    if (!a) return std::nullopt;
    return a->creditMicros;
}

std::vector<std::string> ServiceBackend::referenceIds() const {
    std::lock_guard lock(mutex_);
    return issued_;
}

std::vector<std::string> ServiceBackend::referenceIdsFor(std::string_view identifier) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& id : issued_)
        if (orders_.at(id).identifier == identifier) ids.push_back(id);
    return ids;
}

// An unknown id gives 0, the same as an order not polled yet.
int ServiceBackend::pollCount(std::string_view referenceId) const {
    std::lock_guard lock(mutex_);
    auto it = orders_.find(std::string(referenceId));
    return it == orders_.end() ? 0 : it->second.polls;
}

// Clears the submit counts only; orders, their polls and the empty submits already given remain.
void ServiceBackend::resetCounters() {
    std::lock_guard lock(mutex_);
    submitCounts_.clear();
}

}  // namespace tarvo::sim

