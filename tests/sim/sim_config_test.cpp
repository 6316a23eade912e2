// Reading simulator configurations, money texts and PHP-style JSON.
#include <gtest/gtest.h>

#include "sim/php_json.h"
#include "sim/sim_config.h"

using namespace tarvo::sim;

namespace {

TEST(SimConfigTest, BuiltInDemoConfiguration) {
    const SimConfig c = SimConfig::builtInDefault();
    ASSERT_EQ(c.accounts.size(), 1u);
    EXPECT_EQ(c.accounts[0].user, "demo");
    EXPECT_EQ(c.accounts[0].key, "demo-key-0000");
    EXPECT_EQ(c.accounts[0].creditMicros, 100'000'000);
    ASSERT_NE(c.findService("2045"), nullptr);
    EXPECT_TRUE(c.findService("2045")->delayed);
    EXPECT_FALSE(c.findService("9")->delayed);
    EXPECT_EQ(c.findService("2045")->fields.front(), "型号");  // read from its INFO markup
    EXPECT_EQ(c.findService("2045")->fields.back(), "结果");
    EXPECT_TRUE(c.findService("301")->fields.empty());
    EXPECT_EQ(c.findService("10")->priceMicros, 0);
    EXPECT_EQ(c.findService("5001")->group, "iCloud服务");
    EXPECT_EQ(c.rules.size(), 3u);
}

TEST(SimConfigTest, ServiceFieldsInfoAndPrices) {
    auto c = SimConfig::fromJsonText(R"({"services": [
        { "id": 7, "price": 1.2345, "info": "<b>A</b><br>\r\nB\r\n\r\n  C \n" },
        { "id": "8", "key": "k.8", "price": "0.50", "fields": ["X", "Y"], "time": "延时", "delayed": false },
        { "id": "9" } ]})");
    ASSERT_TRUE(c);
    const Service& a = c->services[0];
    EXPECT_EQ(a.id, "7");
    EXPECT_EQ(a.key, "7");
    EXPECT_EQ(a.fields, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(a.priceMicros, 1'234'500);
    EXPECT_EQ(a.priceText, "1.2345");
    const Service& b = c->services[1];
    EXPECT_EQ(b.key, "k.8");
    EXPECT_EQ(b.info, "X<br>\r\nY");
    EXPECT_EQ(b.priceText, "0.50");
    EXPECT_FALSE(b.delayed);
    EXPECT_EQ(c->services[2].priceText, "0.00");
    EXPECT_EQ(c->services[2].group, kClientGroup);
}

TEST(SimConfigTest, ScenariosBeforeRulesAndRulesInOrder) {
    auto c = SimConfig::fromJsonText(R"({
        "scenarios": { "AX1": { "submit_error": "exact" } },
        "rules": [ { "pattern": "^A", "submit_error": "first" }, { "pattern": "X", "submit_error": "second" } ] })");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scenarioFor("AX1")->submitError, "exact");
    EXPECT_EQ(c->scenarioFor("AX2")->submitError, "first");
    EXPECT_EQ(c->scenarioFor("BX2")->submitError, "second");
    EXPECT_EQ(c->scenarioFor("B2"), nullptr);

    auto none = SimConfig::fromJsonText(R"({"rules": []})");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->scenarioFor("35X"), nullptr);
    auto builtIn = SimConfig::fromJsonText("{}");
    ASSERT_TRUE(builtIn);
    ASSERT_NE(builtIn->scenarioFor("35X"), nullptr);
    EXPECT_EQ(builtIn->scenarioFor("35X")->answers.back().status, "3");
}

TEST(SimConfigTest, AnswersKeepTheirStatusType) {
    auto c = SimConfig::fromJsonText(R"({"scenarios": {"1": {"empty_submits": 2,
        "answers": [ {"status": 4}, {"status": "2", "code": "a"}, {"raw": "r"}, {} ] } } })");
    ASSERT_TRUE(c);
    const Scenario& s = c->scenarios.at("1");
    EXPECT_EQ(s.emptySubmits, 2);
    ASSERT_EQ(s.answers.size(), 4u);
    EXPECT_TRUE(s.answers[0].statusIsNumber);
    EXPECT_EQ(s.answers[0].status, "4");
    EXPECT_FALSE(s.answers[1].statusIsNumber);
    EXPECT_EQ(s.answers[1].code, "a");
    EXPECT_TRUE(s.answers[2].isRaw);
    EXPECT_EQ(s.answers[3].status, "");
}

TEST(SimConfigTest, BadConfigurationsAreRefusedWithAReason) {
    const char* cases[] = {
        "",
        "[1]",
        "{\"seed\": -1}",
        "{\"colour\": 1}",
        "{\"accounts\": 5}",
        "{\"accounts\": [{\"key\": \"k\"}]}",
        "{\"accounts\": [{\"user\": \"u\", \"credit\": \"lots\"}]}",
        "{\"accounts\": [{\"user\": \"u\", \"credit\": -1}]}",
        "{\"services\": [{\"name\": \"no id\"}]}",
        "{\"services\": [{\"id\": \"1\"}, {\"id\": \"1\"}]}",
        "{\"services\": [{\"id\": \"1\", \"fields\": [1]}]}",
        "{\"services\": [{\"id\": \"1\", \"delayed\": \"yes\"}]}",
        "{\"faults\": {\"drop\": 1.5}}",
        "{\"faults\": {\"boom\": 1}}",
        "{\"rules\": [{\"pattern\": \"(\"}]}",
        "{\"scenarios\": {\"1\": {\"answers\": [{\"status\": [1]}]}}}",
        "{\"scenarios\": {\"1\": {\"pattern\": \"x\"}}}",
        "{\"reference_start\": 0}",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(SimConfig::fromJsonText(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    EXPECT_FALSE(SimConfig::fromFile("/nonexistent/sim.json", &error));
    EXPECT_NE(error.find("/nonexistent/sim.json"), std::string::npos);
}

TEST(MoneyTextTest, TwoPlacesUnlessMoreAreNeeded) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.00"}, {500'000, "0.50"}, {100'000'000, "100.00"}, {12'345'000, "12.345"}, {1, "0.000001"}, {-1'500'000, "-1.50"},
    };
    for (const auto& [micros, text] : cases) EXPECT_EQ(moneyText(micros), text) << micros;
}

TEST(PhpJsonTest, EscapesLikeJsonEncode) {
    nlohmann::ordered_json j;
    j["a/b"] = "型号 😀";
    j["n"] = 12.5;
    j["i"] = 41872305;
    j["t"] = true;
    j["z"] = nullptr;
    j["c"] = std::string("q\"\\\x01\t\r\n");
    j["l"] = nlohmann::ordered_json::array({"é", 1});
    EXPECT_EQ(phpJsonEncode(j),
              R"({"a\/b":"\u578b\u53f7 \ud83d\ude00","n":12.5,"i":41872305,"t":true,"z":null,"c":"q\"\\\u0001\t\r\n","l":["\u00e9",1]})");
}

TEST(PhpJsonTest, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(phpJsonString("a\xff" "b"), R"("a\ufffdb")");
    EXPECT_EQ(phpJsonString("\xe5\x9e"), R"("\ufffd\ufffd")");       // cut-off sequence
    EXPECT_EQ(phpJsonString("\xc0\xaf"), R"("\ufffd\ufffd")");       // overlong "/"
    EXPECT_EQ(phpJsonString("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")");  // a surrogate
}

}  // namespace
