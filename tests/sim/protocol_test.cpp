// The simulator's answers on the wire, read back over real HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "sim/simulator.h"
#include "sim_client.h"

using namespace tarvo::sim;
using namespace tarvo::sim::testing;

namespace {

// The refusal text that follows the identifier: a resubmit gets "356796486317319" in front of it,
// an empty identifier gets it alone. The spelling is compared as it goes over the wire, so it must
// not be corrected here.
constexpr const char* kDuplicateTail = " \n|IMEI/SN not correct/already submited/submited in 1 min";

// The tests below rest on these numbers: pending_polls 2 puts two unfinished answers before a
// result, reference_text_every 3 makes the third and sixth ids text, and a credit of 2.00 pays for
// two submits at 0.75 but not for three. Change a value only together with the tests that use it.
constexpr const char* kConfig = R"json({
  "pending_polls": 2,
  "reference_start": 5000000,
  "reference_text_every": 3,
  "accounts": [ { "user": "shop", "key": "k-1", "credit": "2.00" },
                { "user": "a!b", "key": "k 2", "credit": 10 } ],
  "services": [
    { "id": "9", "name": "Basic", "local_name": "基础", "price": "0.75", "time": "一", "fields": ["型号", "Serial Number"] },
    { "id": "10", "name": "Free", "price": 0, "time": "二", "info": "<b>Model</b><br>\r\nIMEI" },
    { "id": "20", "name": "Later", "price": "0.25", "time": "延时", "ready_after_s": 3600, "fields": ["型号"] },
    { "id": "30", "group": "其他", "name": "Other", "price": 1 } ],
  "scenarios": {
    "111111111111111": { "submit_error": "{imei} blocked" },
    "222222222222222": { "submit_body": "<html>maintenance</html>" },
    "333333333333333": { "empty_submits": 2 },
    "444444444444444": { "answers": [ { "status": 1 }, { "status": 2, "code": "Model: A/B" }, { "raw": "{\"SUCCESS\":[{\"STATUS\":\"\"}]}" } ] }
  }
})json";

class ProtocolTest : public ::testing::Test {
protected:
    // Each test gets its own simulator, so credit, orders, poll counts and scenario progress start
    // afresh. It is held by pointer because the config has to be parsed first.
    void SetUp() override {
        std::string error;
        auto config = SimConfig::fromJsonText(kConfig, &error);
        ASSERT_TRUE(config) << error;
        sim_ = std::make_unique<Simulator>(*config);
        ASSERT_TRUE(sim_->start());
    }

    HttpAnswer get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& params) {
        return httpGet(sim_->baseUrl(), query(path, params));
    }
    std::string submit(const std::string& imei, const std::string& id, const std::string& user = "shop",
                       const std::string& key = "k-1") {
        return get("/api/p.php", {{"user", user}, {"key", key}, {"imei", imei}, {"id", id}}).body;
    }
    std::string result(const std::string& ref, const std::string& user = "shop", const std::string& key = "k-1") {
        return get("/api/r.php", {{"user", user}, {"id", ref}, {"key", key}}).body;
    }
    // Returns the credit as the text on the wire, which shows its decimals; sim_->credit gives the
    // number behind it.
    std::string creditText() {
        return successItem(get("/api/credit.php", {{"user", "shop"}, {"key", "k-1"}}).body)["CREDITS"].get<std::string>();
    }

    std::unique_ptr<Simulator> sim_;
};

TEST_F(ProtocolTest, LoginCheckAnswersNullOnlyForValidUserAndKey) {
    // The last case, with both values empty, shows that the user is judged before the key.
    struct Case {
        std::string user, key, body;
    } cases[] = {
        {"shop", "k-1", "null"},
        {"a!b", "k 2", "null"},  // both arrive percent-encoded
        {"shop", "k-2", R"({"ERROR":[{"MESSAGE":"Invalid API Key!"}]})"},
        {"nobody", "k-1", R"({"ERROR":[{"MESSAGE":"Invalid User!"}]})"},
        {"", "", R"({"ERROR":[{"MESSAGE":"Invalid User!"}]})"},
    };
    for (const auto& c : cases) {
        const auto answer = get("/api/r.php", {{"user", c.user}, {"id", "0"}, {"key", c.key}});
        EXPECT_TRUE(answer.transportOk);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, c.body) << c.user << " / " << c.key;
    }
    // One path serves two endpoints: id 0 makes /api/r.php a login check, so all five requests
    // count there and none as a result query. Refused logins count too.
    EXPECT_EQ(sim_->requestCount(Endpoint::LoginCheck), 5);
    EXPECT_EQ(sim_->requestCount(Endpoint::Result), 0);
}

TEST_F(ProtocolTest, ServiceListIsEscapedLikePhpAndKeepsConfigOrder) {
    // No key is sent: this endpoint answers for a known user alone, unlike credit, submit and
    // result queries.
    const auto answer = get("/api/service.php", {{"user", "shop"}});
    ASSERT_EQ(answer.status, 200);
    EXPECT_TRUE(allAscii(answer.body));
    // Escapes are looked for in the raw body, as parsing would undo them. The delimiter x is
    // needed because the text contains a closing bracket followed by a quote, which would end a
    // plain raw string early.
    EXPECT_NE(answer.body.find(R"x("\u7ba1\u7406pc\u5ba2\u6237\u7aef(\u5207\u52ff\u63d0\u4ea4)")x"), std::string::npos);
    EXPECT_NE(answer.body.find(R"("INFO":"<b>Model<\/b><br>\r\nIMEI")"), std::string::npos);

    const auto list = successItem(answer.body)["LIST"];
    ASSERT_TRUE(list.is_object());
    const auto& services = list[kClientGroup]["SERVICES"];
    // Config order is 9, 10, 20, while sorting the keys as text would give 10, 20, 9. The check
    // therefore also relies on the parsed JSON keeping insertion order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : services.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"9", "10", "20"}));

    const auto& basic = services["9"];
    EXPECT_EQ(basic["SERVICEID"], "9");
    EXPECT_EQ(basic["SERVICENAME"], "Basic");
    EXPECT_EQ(basic["SERVICENAME_LOCAL"], "基础");
    EXPECT_EQ(basic["CREDIT"], "0.75");
    EXPECT_EQ(basic["TIME"], "一");
    // Service 9 has no info in the config, so its INFO is built from its fields, joined by a break
    // tag and CR LF. Service 10 has its own info, which is sent instead.
    EXPECT_EQ(basic["INFO"], "型号<br>\r\nSerial Number");
    EXPECT_EQ(services["10"]["CREDIT"], "0.00");
    EXPECT_EQ(services["20"]["TIME"], "延时");
    EXPECT_EQ(list["其他"]["SERVICES"]["30"]["CREDIT"], "1.00");

    EXPECT_EQ(errorMessage(get("/api/service.php", {{"user", "nobody"}}).body), "Invalid User!");
}

TEST_F(ProtocolTest, SubmitRefusalsUseTheServiceMessages) {
    // An empty service id gets the same message as an unknown one. In the last case the scenario's
    // {imei} placeholder has been replaced by the submitted identifier.
    struct Case {
        std::string user, key, imei, id, message;
    } cases[] = {
        {"nobody", "k-1", "356796486317319", "9", "Invalid User!"},
        {"shop", "wrong", "356796486317319", "9", "Invalid API Key!"},
        {"shop", "k-1", "356796486317319", "999", "Invalid value of Network Id!"},
        {"shop", "k-1", "356796486317319", "", "Invalid value of Network Id!"},
        {"shop", "k-1", "", "9", kDuplicateTail},
        {"shop", "k-1", "111111111111111", "9", "111111111111111 blocked"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorMessage(submit(c.imei, c.id, c.user, c.key)), c.message) << c.imei << " " << c.id;
    EXPECT_EQ(sim_->credit("shop"), 2.0);  // nothing was charged
    EXPECT_TRUE(sim_->referenceIds().empty());
}

TEST_F(ProtocolTest, AcceptedSubmitsAreChargedUntilTheCreditIsGone) {
    // 2.00 - 0.75 = 1.25, and 1.25 - 0.75 = 0.50, which no longer covers 0.75: the third submit is
    // refused and costs nothing. The free service still passes, so three reference ids exist at
    // the end.
    EXPECT_EQ(creditText(), "2.00");
    EXPECT_NE(referenceOf(submit("356796486317311", "9")), "");
    EXPECT_EQ(creditText(), "1.25");
    EXPECT_NE(referenceOf(submit("356796486317312", "9")), "");
    EXPECT_EQ(creditText(), "0.50");
    EXPECT_EQ(errorMessage(submit("356796486317313", "9")), "Your Credits have been finished!");
    EXPECT_EQ(sim_->credit("shop"), 0.5);
    EXPECT_NE(referenceOf(submit("356796486317313", "10")), "");  // a free service still works
    EXPECT_EQ(creditText(), "0.50");
    EXPECT_EQ(sim_->referenceIds().size(), 3u);

    // Two decimals are the least shown, not a limit: a third one is kept.
    sim_->setCredit("shop", 12.345);
    EXPECT_EQ(creditText(), "12.345");
}

TEST_F(ProtocolTest, ReferenceIdsGrowAndEveryThirdIsText) {
    std::vector<std::string> refs;
    for (int i = 0; i < 6; ++i) {
        const std::string body = submit("35679648631730" + std::to_string(i), "10");
        const auto item = successItem(body);
        ASSERT_TRUE(item.contains("REFERENCEID")) << body;
        // i counts from 0, so the third and sixth submits are i = 2 and i = 5. In JSON their ids
        // are strings and the others numbers; referenceOf gives text for both, so the rest of the
        // test can treat them alike.
        EXPECT_EQ(item["REFERENCEID"].is_string(), i % 3 == 2) << body;
        refs.push_back(referenceOf(body));
    }
    EXPECT_EQ(refs.front(), "5000000");
    // Ids are compared as numbers, since as text "999" would sort after "1000". They need only
    // grow, not grow by one.
    for (std::size_t i = 1; i < refs.size(); ++i) EXPECT_LT(std::stoull(refs[i - 1]), std::stoull(refs[i]));
    EXPECT_EQ(sim_->referenceIds(), refs);
    EXPECT_EQ(sim_->referenceIdsFor("356796486317302"), std::vector<std::string>{refs[2]});
}

TEST_F(ProtocolTest, ResultIsPendingThenFinishedWithEscapedCode) {
    const std::string ref = referenceOf(submit("356796486317319", "9"));
    ASSERT_FALSE(ref.empty());
    std::vector<std::string> statuses;
    std::string finalBody;
    for (int i = 0; i < 4; ++i) {
        const std::string body = result(ref);
        EXPECT_TRUE(allAscii(body)) << body;
        statuses.push_back(successItem(body)["STATUS"].get<std::string>());
        finalBody = body;
    }
    // Polls one and two are the pending ones, with status 1 and then 4; the third brings 2, and
    // the fourth shows that it stays there.
    EXPECT_EQ(statuses, (std::vector<std::string>{"1", "4", "2", "2"}));
    // This must come before the last result() call below, which is a fifth poll.
    EXPECT_EQ(sim_->pollCount(ref), 4);

    const auto item = successItem(finalBody);
    const std::string code = item["CODE"].get<std::string>();
    EXPECT_NE(code.find("型号"), std::string::npos);
    EXPECT_NE(code.find("Serial Number"), std::string::npos);
    EXPECT_NE(finalBody.find("\\u578b\\u53f7"), std::string::npos);  // 型号 stays \u-escaped on the wire
    EXPECT_EQ(item["IMEI"], "356796486317319");
    EXPECT_EQ(result(ref), finalBody);  // a finished result does not change
}

TEST_F(ProtocolTest, ResultRefusals) {
    const std::string ref = referenceOf(submit("356796486317319", "10"));
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(errorMessage(result("12345")), "Order not found!");
    EXPECT_EQ(errorMessage(result("abc")), "Invalid Order ID!");
    EXPECT_EQ(errorMessage(result(ref, "shop", "bad")), "Invalid API Key!");
    // The caller's own login is valid here, yet another user's order gets the same message as one
    // that does not exist.
    EXPECT_EQ(errorMessage(result(ref, "a!b", "k 2")), "Order not found!");  // someone else's order
    EXPECT_EQ(errorMessage(result(ref, "nobody", "k-1")), "Invalid User!");
    // Refused queries leave the poll count alone, so they do not bring the order closer to its
    // result.
    EXPECT_EQ(sim_->pollCount(ref), 0);
}

TEST_F(ProtocolTest, DelayedServiceHasNoUsableStatus) {
    const std::string ref = referenceOf(submit("356796486317319", "20"));
    // Four polls are more than pending_polls, yet the order stays without a status: its
    // ready_after_s of 3600 outlasts the test, and polling does not shorten it.
    for (int i = 0; i < 4; ++i) {
        const auto item = successItem(result(ref));
        EXPECT_EQ(item["STATUS"], "");
        EXPECT_EQ(item["CODE"], "");
    }
}

TEST_F(ProtocolTest, BuiltInRulesRejectAndReportSerialErrors) {
    // The X among the digits makes this identifier a rejected one. Its status goes from 1 straight
    // to 3 on the second poll, where an ordinary order would still be pending.
    const std::string rejected = referenceOf(submit("35679648X317319", "10"));
    EXPECT_EQ(successItem(result(rejected))["STATUS"], "1");
    const auto item = successItem(result(rejected));
    EXPECT_EQ(item["STATUS"], "3");
    EXPECT_EQ(item["CODE"], "<b>无效的IMEI/序列号</b><br>Invalid IMEI/SN: <b>35679648X317319</b>");

    // These answers carry their text unescaped, so a client can find it in the raw answer.
    const std::string wrong = referenceOf(submit("000123", "10"));
    // The raw body is searched here, unlike for the rejected order above. 000123 has its text on
    // the first poll, while 999888777666555 answers 1 first and has it on the second.
    EXPECT_NE(result(wrong).find("序列号错误"), std::string::npos);
    const std::string replaced = referenceOf(submit("999888777666555", "10"));
    EXPECT_EQ(successItem(result(replaced))["STATUS"], "1");
    EXPECT_NE(result(replaced).find("已更换的设备"), std::string::npos);
}

TEST_F(ProtocolTest, ScenariosScriptSubmitsAndAnswers) {
    EXPECT_EQ(submit("222222222222222", "9"), "<html>maintenance</html>");

    // empty_submits is 2, so the first two bodies are empty and the third is accepted. The empty
    // ones count as submits as well, which gives 3 below.
    EXPECT_EQ(submit("333333333333333", "9"), "");
    EXPECT_EQ(submit("333333333333333", "9"), "");
    EXPECT_NE(referenceOf(submit("333333333333333", "9")), "");
    EXPECT_EQ(sim_->submitCount("333333333333333"), 3);

    const std::string ref = referenceOf(submit("444444444444444", "10"));
    // Whole bodies are compared because their form matters: a scripted status stays a number, a
    // missing code becomes an empty string, a slash is escaped, and a raw answer goes out
    // unchanged.
    EXPECT_EQ(result(ref), R"({"SUCCESS":[{"STATUS":1,"CODE":""}]})");
    EXPECT_EQ(result(ref), R"({"SUCCESS":[{"STATUS":2,"CODE":"Model: A\/B"}]})");
    EXPECT_EQ(result(ref), R"({"SUCCESS":[{"STATUS":""}]})");
    EXPECT_EQ(result(ref), R"({"SUCCESS":[{"STATUS":""}]})");  // the last answer repeats

    Scenario later;
    later.submitError = "Your Credits have been finished!";
    // The simulator is already running: the new scenario replaces the one from the config and
    // takes effect with the next submit.
    sim_->setScenario("444444444444444", later);
    EXPECT_EQ(errorMessage(submit("444444444444444", "10")), "Your Credits have been finished!");
}

TEST_F(ProtocolTest, UnknownPathIsAnHtml404) {
    const auto answer = get("/api/x.php", {});
    EXPECT_EQ(answer.status, 404);
    EXPECT_NE(answer.body.find("Not Found"), std::string::npos);
    EXPECT_EQ(sim_->requestCount(Endpoint::Unknown), 1);
}

TEST_F(ProtocolTest, SixtyFourConcurrentClientsAreAllServed) {
    sim_->setCredit("shop", 1000);
    sim_->setLatencyMs(100);  // keeps all clients inside the server at once
    // Sized before the threads start. Each thread writes only its own element and the vector does
    // not grow, so no lock is needed.
    std::vector<std::string> refs(64);
    std::vector<std::thread> clients;
    for (int i = 0; i < 64; ++i)
        clients.emplace_back([&, i] { refs[i] = referenceOf(submit("3567964863" + std::to_string(10000 + i), "9")); });
    for (auto& t : clients) t.join();
    const std::set<std::string> distinct(refs.begin(), refs.end());
    // A failed submit would leave an empty string, so 64 distinct values with no empty one mean
    // that each client got an id of its own.
    EXPECT_EQ(distinct.size(), 64u);
    EXPECT_EQ(distinct.count(""), 0u);
    // 64 * 0.75 = 48, which leaves 952. 0.75 and its multiples are exact in a double, so comparing
    // for equality is fine; a lost update between threads would leave more.
    EXPECT_EQ(sim_->credit("shop"), 1000 - 64 * 0.75);
    EXPECT_EQ(sim_->requestCount(Endpoint::Submit), 64);
}

TEST(ResubmitWindowTest, SameIdentifierWithinTheWindowIsRefused) {
    auto config = SimConfig::fromJsonText(R"({"resubmit_window_s": 60,
        "accounts": [ { "user": "u", "key": "k", "credit": 5 } ],
        "services": [ { "id": "1", "price": 1 } ]})");
    ASSERT_TRUE(config);
    Simulator sim(*config);
    ASSERT_TRUE(sim.start());
    const auto submit = [&](const std::string& imei) {
        return httpGet(sim.baseUrl(), query("/api/p.php", {{"user", "u"}, {"key", "k"}, {"imei", imei}, {"id", "1"}})).body;
    };
    EXPECT_NE(referenceOf(submit("356796486317319")), "");
    EXPECT_EQ(errorMessage(submit("356796486317319")), std::string("356796486317319") + kDuplicateTail);
    EXPECT_NE(referenceOf(submit("356796486317327")), "");
    // 5 - 1 - 1 = 3: the two different identifiers are charged and the refused repeat is not. The
    // window applies per identifier, as the second one passes at once.
    EXPECT_EQ(sim.credit("u"), 3.0);
}

TEST(DefaultConfigTest, DemoAccountSeesTheDemoServices) {
    Simulator sim;
    ASSERT_TRUE(sim.start());
    const auto base = sim.baseUrl();
    EXPECT_EQ(httpGet(base, query("/api/r.php", {{"user", "demo"}, {"id", "0"}, {"key", "demo-key-0000"}})).body, "null");
    EXPECT_EQ(successItem(httpGet(base, query("/api/credit.php", {{"user", "demo"}, {"key", "demo-key-0000"}})).body)["CREDITS"],
              "100.00");
    const auto services = successItem(httpGet(base, query("/api/service.php", {{"user", "demo"}})).body)["LIST"][kClientGroup]["SERVICES"];
    std::set<std::string> times;
    // Both flags are gathered over the whole group, so the test asks for some free service and
    // some service without info, whichever ids they have.
    bool free = false, noInfo = false;
    for (const auto& [key, s] : services.items()) {
        times.insert(s["TIME"].get<std::string>());
        free = free || s["CREDIT"] == "0.00";
        noInfo = noInfo || s["INFO"] == "";
    }
    for (const char* t : {"一", "二", "三", "四", "五", "六", "七", "八", "延时"}) EXPECT_EQ(times.count(t), 1u) << t;
    EXPECT_TRUE(free);
    EXPECT_TRUE(noInfo);
}

}  // namespace
