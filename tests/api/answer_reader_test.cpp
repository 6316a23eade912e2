/*
 * Compares two ways of reading the first entries of an answer's lists: readEntryMembers, which has
 * to give a text for each wanted member, and readEntryMembersDirectly, which returns an empty
 * optional when it is not sure of the input. JsonDocument is the yardstick: throughDocument runs
 * the same answer through its paths, and the texts must be equal. A fixed table marks where the
 * direct read gives up, generated answers widen the comparison, and the last test feeds in what
 * the simulator's encoder writes.
 */
#include "api/answer_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api/json_document.h"
#include "sim/php_json.h"
#include "sim/result_code.h"

namespace tarvo {
namespace {

// The results come back in this order, and throughDocument lists its paths in the same order. The
// vectors are compared position by position, so change both together.
constexpr EntryMember kWanted[] = {{"SUCCESS", "STATUS"}, {"SUCCESS", "CODE"}, {"ERROR", "MESSAGE"}};

// What the reader must give: the texts of JsonDocument's paths.
std::vector<std::string> throughDocument(const std::string& answer) {
    JsonDocument document;
    // The outcome of load is not looked at: a broken answer still has to give three texts, which
    // the reader must match.
    document.load(answer);
    return {document.text("//SUCCESS[1].STATUS"), document.text("//SUCCESS[1].CODE"),
            document.text("//ERROR[1].MESSAGE")};
}

// A false in direct does not mean broken JSON: 1e2 is a valid number, yet the direct read leaves
// it to JsonDocument.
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
        // Deeper than JsonDocument takes: no member at all.
        {"{\"a\":" + std::string(600, '[') + std::string(600, ']') + ",\"SUCCESS\":[{\"STATUS\":\"2\"}]}", false},
    };
    for (const AnswerCase& c : cases) {
        EXPECT_EQ(readEntryMembers(c.answer, kWanted), throughDocument(c.answer)) << c.answer;
        // This pins the border of the direct read in both directions: a row fails when the direct
        // read newly accepts or newly declines its answer, even if the texts still agree.
        EXPECT_EQ(readEntryMembersDirectly(c.answer, kWanted).has_value(), c.direct) << c.answer;
    }
}

TEST(AnswerReader, KeepsUnicodeEscapesAndDecodesTheOthers) {
    const std::vector<std::string> texts =
        readEntryMembers(R"({"SUCCESS":[{"STATUS":2,"CODE":"\u578b\/A \"B\"\n"}],"ERROR":[{"MESSAGE":true}]})",
                         kWanted);
    EXPECT_EQ(texts, (std::vector<std::string>{"2", "\\u578b/A \"B\"\n", "true"}));
}

// Answers built at random from awkward pieces (duplicate and escaped names, every kind of value,
// nesting, blanks, stand-in characters, bytes that are no UTF-8), some of them then damaged: the
// reader gives what JsonDocument gives for each, and reads most of them directly.
TEST(AnswerReader, AgreesWithJsonDocumentOnGeneratedAnswers) {
    // The fixed seed makes a failing answer come up again on the next run of the same build.
    // Adding or removing a draw changes the answers generated after it.
    std::mt19937 random(20261214);
    auto pick = [&](const auto& choices) { return choices[random() % std::size(choices)]; };
    const char* const names[] = {"SUCCESS", "ERROR", "STATUS", "CODE", "MESSAGE", "X", "SUCC\\u0045SS", "ST\\/ATUS", ""};
    const char* const strings[] = {
        R"("2")", R"("")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u578b\u53f7\uD83D\uDE00")", R"("\u12")", R"("\uZZZZ")",
        R"("\x")", "\"\t\"", "\"\xE5\x9E\x8B\"", "\"\xF4\x8F\xBF\xBD\"", "\"\xF4\x8F\xBF\xBC\"", "\"\xff\"",
        "\"\xE5\x9E\"", R"("<span style=\"color:red;\">x<\/span>")", "\"\0\"",
    };
    const char* const scalars[] = {"0", "-0", "2", "1e2", "2.50", "-3", "01", "123456789012345678", "1234567890123456789",
                                   "99999999999999999999999", "true", "false", "null", "tru", "1.", ".5", "-"};
    // Half of the choices are empty, so many answers stay compact while others carry blanks
    // between their tokens.
    const char* const blanks[] = {"", "", "", " ", "\n\t", "\r\n "};
    // A std::function, because the lambda has to call itself for nested values.
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        // Below depth 3 only strings and scalars are drawn, which ends the recursion. A value
        // started at depth 2 can hold containers at depths 2 and 3, and its leaves are then at
        // depth 4 at the latest.
        const unsigned kind = random() % (depth > 3 ? 2 : 4);
        if (kind == 0) return pick(strings);
        if (kind == 1) return pick(scalars);
        std::string text = kind == 2 ? "[" : "{";
        const int count = static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
            if (i > 0) text += ",";
            text += pick(blanks);
            if (kind == 3) text += std::string("\"") + pick(names) + "\"" + pick(blanks) + ":";
            text += pick(blanks) + value(depth + 1);
        }
        return text + (kind == 2 ? "]" : "}");
    };
    auto answer = [&] {
        std::string text = std::string(pick(blanks)) + "{";
        const int count = static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
            if (i > 0) text += ",";
            text += std::string("\"") + pick(names) + "\":";
            // About a third of the root members get an arbitrary value. The others get the
            // list-of-objects shape, so the wanted paths have something to find often enough.
            if (random() % 3 == 0) {
                text += value(1);
                continue;
            }
            text += "[";  // a list whose first entry is an object
            const int entries = 1 + static_cast<int>(random() % 2);
            for (int e = 0; e < entries; ++e) {
                if (e > 0) text += ",";
                text += "{";
                const int members = static_cast<int>(random() % 4);
                for (int m = 0; m < members; ++m) {
                    if (m > 0) text += ",";
                    text += std::string("\"") + pick(names) + "\"" + pick(blanks) + ":" + pick(blanks) + value(2);
                }
                text += "}";
            }
            text += "]";
        }
        text += "}";
        text += pick(blanks);
        if (random() % 5 == 0) {  // damaged: a byte dropped, changed or added, or the text cut
            // The text holds at least the two braces, so the remainder is never taken by zero.
            // With at = 0 the cut below leaves an empty answer.
            const std::size_t at = random() % text.size();
            const char bytes[] = {'"', '\\', ',', ':', '}', ']', 'x', '\x01', '\xC3'};
            switch (random() % 4) {
            case 0: text.erase(at, 1); break;
            case 1: text[at] = pick(bytes); break;
            case 2: text.insert(at, 1, pick(bytes)); break;
            default: text.resize(at); break;
            }
        }
        return text;
    };
    int direct = 0;
    const int total = 20000;
    for (int i = 0; i < total; ++i) {
        const std::string text = answer();
        // Stops at the first difference and prints the answer that caused it.
        ASSERT_EQ(readEntryMembers(text, kWanted), throughDocument(text)) << text;
        if (readEntryMembersDirectly(text, kWanted)) ++direct;
    }
    // More than 4,000 of the 20,000 answers must be read directly. Without this check, a direct
    // read that declined everything would pass, since only the fallback would be compared.
    EXPECT_GT(direct, total / 5) << "the direct read takes the plain answers";
}

// The answers the simulator (and so the service's own encoder) writes are read directly.
TEST(AnswerReader, ReadsTheSimulatorsResultAnswersDirectly) {
    for (const std::vector<std::string>& fields :
         {std::vector<std::string>{}, std::vector<std::string>{"型号", "颜色", "保修状态"}}) {
        for (const char* identifier : {"350000000000000", "DNPN3TNKN9C3", "F17Q00000003AB"}) {
            // ordered_json keeps the order of insertion, so the encoded entry has IMEI, STATUS and
            // CODE in that order.
            nlohmann::ordered_json item;
            item["IMEI"] = identifier;
            item["STATUS"] = "2";
            item["CODE"] = sim::generatedResultCode(identifier, fields, 7);
            nlohmann::ordered_json root;
            root["SUCCESS"] = nlohmann::ordered_json::array({item});
            const std::string answer = sim::phpJsonEncode(root);
            const auto direct = readEntryMembersDirectly(answer, kWanted);
            // Must stop here when the optional is empty, because the next lines dereference it.
            ASSERT_TRUE(direct.has_value()) << answer;
            EXPECT_EQ(*direct, throughDocument(answer)) << answer;
            // Index 0 is the STATUS of SUCCESS in kWanted. The fixed value rules out that both
            // reads agree merely by finding nothing.
            EXPECT_EQ((*direct)[0], "2");
        }
    }
}

}  // namespace
}  // namespace tarvo
