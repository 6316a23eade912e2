#include "api/answer_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "api/json_document.h"
#include "sim/php_json.h"
#include "sim/result_code.h"

namespace tarvo {
namespace {

constexpr EntryMember kWanted[] = {{"SUCCESS", "STATUS"}, {"SUCCESS", "CODE"}, {"ERROR", "MESSAGE"}};

// What the reader must give: the texts of JsonDocument's paths.
std::vector<std::string> throughDocument(const std::string& answer) {
    JsonDocument document;
    document.load(answer);
    return {document.text("//SUCCESS[1].STATUS"), document.text("//SUCCESS[1].CODE"),
            document.text("//ERROR[1].MESSAGE")};
}

struct AnswerCase {
    std::string answer;
    bool direct;  // read without JsonDocument
};

TEST(AnswerReader, AgreesWithJsonDocumentAndReadsPlainAnswersDirectly) {
    const AnswerCase cases[] = {
        // The plain shapes, read directly.
        {R"({"SUCCESS":[{"IMEI":"35","STATUS":"2","CODE":"\u578b\u53f7: A<br>\/x \"q\" \\ \t\b\f\n\r"}]})", true},
        {" \r\n{ \"SUCCESS\" : [ { \"STATUS\" : 2 , \"CODE\" : null } , 5 ] }\n\t", true},
        {R"({"SUCCESS":[{"STATUS":"1","STATUS":"3","CODE":"a"}],"SUCCESS":[{"CODE":"x"}]})", true},
        {R"({"SUCCESS":{"STATUS":"2"},"ERROR":"x"})", true},
        {R"({"SUCCESS":["a",{"STATUS":"2"}],"ERROR":[[{"MESSAGE":"m"}]]})", true},
        {R"({})", true},
        {R"({"SUCCESS":[],"ERROR":[{}]})", true},
        {R"({"SUCCESS":[{"STATUS":true,"CODE":false}],"ERROR":[{"MESSAGE":"Invalid User!"}]})", true},
        {R"({"SUCCESS":[{"STATUS":0,"CODE":"型号：iPhone 11\u0025"}]})", true},
        {R"({"SUCCESS":[{"X":{"a":[1,2.5,-3,{"b":null},[]]},"STATUS":"4","Y":-0.5}],"O":[true,false,"\u00e9"]})", true},
        {R"({"SUCCESS":[{"STATUS":{"a":1},"STATUS":"2"}],"ERROR":[{"MESSAGE":"a","MESSAGE":null}]})", true},
        {R"({"SUCCESS":[{"REFERENCEID":123456789012345678}]})", true},
        // Outside what the direct read is sure of: JsonDocument decides.
        {R"({"SUCCESS":[{"STATUS":1e2}]})", false},
        {R"({"SUCCESS":[{"STATUS":-0,"CODE":2.50}]})", false},
        {R"({"SUCCESS":[{"STATUS":"2","CODE":{"a":[1,"x"]}}]})", false},
        {R"({"SUCCESS":[{"STATUS":1234567890123456789012345}]})", false},
        {R"({"SUCC\u0045SS":[{"STATUS":"2"}]})", false},
        {R"({"SUCCESS":[{"ST\/ATUS":"2","STATUS":"1"}]})", false},
        {R"({"SUCCESS":[{"CODE":"a\u12"}]})", false},
        {R"({"SUCCESS":[{"CODE":"a\x"}]})", false},
        {"{\"SUCCESS\":[{\"CODE\":\"a\tb\"}]}", false},
        {"{\"SUCCESS\":[{\"CODE\":\"\xff\xfe\"}]}", false},
        {"{\"SUCCESS\":[{\"CODE\":\"\xF4\x8F\xBF\xBD\"}]}", false},
        {"\xEF\xBB\xBF{\"SUCCESS\":[{\"STATUS\":\"2\"}]}", false},
        {R"({"SUCCESS":[{"STATUS":"2",}]})", false},
        {R"({"SUCCESS":[{"STATUS":"2"}]} x)", false},
        {R"({"SUCCESS":[{"STATUS":"2"}])", false},
        {R"({"SUCCESS":[{"STATUS":"2"}]}})", false},
        {R"([{"SUCCESS":[{"STATUS":"2"}]}])", false},
        {R"({"SUCCESS":[{"STATUS":01}]})", false},
        {R"({"SUCCESS":[{"STATUS":tru}]})", false},
        {"", false},
        {std::string(200, '[') + std::string(200, ']'), false},
        {"{\"a\":" + std::string(100, '[') + std::string(100, ']') + ",\"SUCCESS\":[{\"STATUS\":\"2\"}]}", false},
    };
    for (const AnswerCase& c : cases) {
        EXPECT_EQ(readEntryMembers(c.answer, kWanted), throughDocument(c.answer)) << c.answer;
        EXPECT_EQ(readEntryMembersDirectly(c.answer, kWanted).has_value(), c.direct) << c.answer;
    }
}

TEST(AnswerReader, KeepsUnicodeEscapesAndDecodesTheOthers) {
    const std::vector<std::string> texts =
        readEntryMembers(R"({"SUCCESS":[{"STATUS":2,"CODE":"\u578b\/A \"B\"\n"}],"ERROR":[{"MESSAGE":true}]})",
                         kWanted);
    EXPECT_EQ(texts, (std::vector<std::string>{"2", "\\u578b/A \"B\"\n", "true"}));
}

// The answers the simulator (and so the service's own encoder) writes are read directly.
TEST(AnswerReader, ReadsTheSimulatorsResultAnswersDirectly) {
    for (const std::vector<std::string>& fields :
         {std::vector<std::string>{}, std::vector<std::string>{"型号", "颜色", "保修状态"}}) {
        for (const char* identifier : {"350000000000000", "DNPN3TNKN9C3", "F17Q00000003AB"}) {
            nlohmann::ordered_json item;
            item["IMEI"] = identifier;
            item["STATUS"] = "2";
            item["CODE"] = sim::generatedResultCode(identifier, fields, 7);
            nlohmann::ordered_json root;
            root["SUCCESS"] = nlohmann::ordered_json::array({item});
            const std::string answer = sim::phpJsonEncode(root);
            const auto direct = readEntryMembersDirectly(answer, kWanted);
            ASSERT_TRUE(direct.has_value()) << answer;
            EXPECT_EQ(*direct, throughDocument(answer)) << answer;
            EXPECT_EQ((*direct)[0], "2");
        }
    }
}

}  // namespace
}  // namespace tarvo
