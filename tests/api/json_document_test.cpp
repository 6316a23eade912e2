/*
 * Pins down how a JsonDocument loads JSON text, answers lookups and writes itself back. A key
 * starting with "//" is walked as a path of dotted member names and one-based indexes; any other
 * key is one literal member name. Lookups that lead nowhere give an empty text or 0 instead of an
 * error, so the tests compare plain values. Loading replaces what the document held, and a refused
 * load leaves it empty, which is why several tests reuse a filled document.
 */
#include "api/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

const char* const kAnswer = R"js({"SUCCESS":[{"CREDITS":"12.50","REFERENCEID":123456789012345678,"STATUS":2,
    "CODE":"Model:iPhone\u0020X<br>Colour\uff1aRed","LIST":{"管理pc客户端(切勿提交)":{"SERVICES":{
    "s1":{"SERVICEID":7,"SERVICENAME":"Check"}}}}},{"CREDITS":3}],"ERROR":[{"MESSAGE":"余额不足！"}]})js";

struct PathCase {
    const char* path;
    const char* text;
};

TEST(JsonDocumentTest, PathsReadMembersAndOneBasedIndexes) {
    JsonDocument document;
    ASSERT_TRUE(document.load(kAnswer));
    // In kAnswer, SUCCESS has two elements: [2] reaches the number 3, while [0] and [3] fall
    // outside and read as empty.
    const PathCase cases[] = {
        {"//SUCCESS[1].CREDITS", "12.50"},
        {"//SUCCESS[2].CREDITS", "3"},
        {"//SUCCESS[3].CREDITS", ""},
        {"//SUCCESS[0].CREDITS", ""},
        {"//ERROR[0].MESSAGE", ""},
        {"//ERROR[1].MESSAGE", "余额不足！"},
        {"//SUCCESS[1].REFERENCEID", "123456789012345678"},
        {"//SUCCESS[1].STATUS", "2"},
        {"//SUCCESS[1].LIST.管理pc客户端(切勿提交).SERVICES.s1.SERVICEID", "7"},
        {"//SUCCESS[1].LIST.missing.SERVICES", ""},
        {"//SUCCESS.CREDITS", ""},            // a step into an array without an index
        {"//SUCCESS[1].STATUS.x", ""},        // a step into a number
        {"//ERROR[1][1]", ""},                // an index into an object
        {"//SUCCESS[99999999999999999999].CREDITS", ""},
        {"SUCCESS[1].CREDITS", ""},           // not a path: a literal member name
    };
    for (const PathCase& c : cases) EXPECT_EQ(document.text(c.path), c.text) << c.path;
}

TEST(JsonDocumentTest, UnicodeEscapesStayUnlessDecodingIsAsked) {
    JsonDocument raw;
    ASSERT_TRUE(raw.load(kAnswer));
    EXPECT_EQ(raw.text("//SUCCESS[1].CODE"), "Model:iPhone\\u0020X<br>Colour\\uff1aRed");

    JsonDocument decoded;
    ASSERT_TRUE(decoded.load(kAnswer, true));
    EXPECT_EQ(decoded.text("//SUCCESS[1].CODE"), "Model:iPhone X<br>Colour：Red");
}

TEST(JsonDocumentTest, EscapeKeepingIsExactAroundOtherEscapes) {
    struct Case {
        const char* json;     // one member "a"
        const char* raw;      // read without decoding \u
        const char* decoded;  // read with decoding
    };
    const Case cases[] = {
        {R"js({"a":"x\\u0041"})js", "x\\u0041", "x\\u0041"},  // an escaped backslash before u
        {R"js({"a":"\"\u0041\n\t"})js", "\"\\u0041\n\t", "\"A\n\t"},
        {R"js({"a":"\ud83d\ude00"})js", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        {R"js({"a":"\uZZ"})js", "\\uZZ", ""},  // not an escape the parser accepts when decoding
        // The private code points used to carry escapes through the parser stay themselves.
        {"{\"a\":\"\xF4\x8F\xBF\xBD\\u0041\xF4\x8F\xBF\xBC\"}",
         "\xF4\x8F\xBF\xBD\\u0041\xF4\x8F\xBF\xBC", "\xF4\x8F\xBF\xBD" "A\xF4\x8F\xBF\xBC"},
    };
    for (const Case& c : cases) {
        JsonDocument raw;
        JsonDocument decoded;
        ASSERT_TRUE(raw.load(c.json)) << c.json;
        decoded.load(c.json, true);
        EXPECT_EQ(raw.text("a"), c.raw) << c.json;
        EXPECT_EQ(decoded.text("a"), c.decoded) << c.json;
    }
    // Member names follow the same rule as values: the escape stays in the key unless decoding is
    // asked, and then the member is found as kA.
    JsonDocument keys;
    ASSERT_TRUE(keys.load(R"js({"k\u0041":"v"})js"));
    EXPECT_EQ(keys.keys(), std::vector<std::string>{"k\\u0041"});
    ASSERT_TRUE(keys.load(R"js({"k\u0041":"v"})js", true));
    EXPECT_EQ(keys.text("kA"), "v");
}

TEST(JsonDocumentTest, OnlyObjectTextsLoadAndAFailedLoadEmptiesTheDocument) {
    const char* const refused[] = {"null", "", "   ", "[1,2]", "\"text\"", "12", "<html>error</html>",
                                   "{\"a\":1", "{\"a\":1} x", "x {\"a\":1}", "{\"a\":01}", "{'a':1}"};
    for (const char* text : refused) {
        JsonDocument document;
        // A good text goes in first, so anything left over after the refused load would show up in
        // the checks below.
        ASSERT_TRUE(document.load(R"js({"ERROR":[{"MESSAGE":"old"}]})js"));
        EXPECT_FALSE(document.load(text)) << text;
        EXPECT_EQ(document.text("//ERROR[1].MESSAGE"), "") << text;
        EXPECT_TRUE(document.keys().empty()) << text;
        EXPECT_EQ(document.toJson(), "{}") << text;
    }
    JsonDocument padded;
    EXPECT_TRUE(padded.load(" \r\n\t{\"a\":\"b\"}\r\n "));
    EXPECT_EQ(padded.text("a"), "b");
}

TEST(JsonDocumentTest, NumbersReadAsTextAndTextsAsNumbers) {
    JsonDocument document;
    ASSERT_TRUE(document.load(R"js({"whole":2.0,"neg":-7,"big":18446744073709551615,
        "huge":123456789012345678901234567890,"price":0.125,"exp":1e3,"text":"12.50",
        "blank":" 3.5 ","word":"abc","yes":true,"none":null,"list":[1,"a"]})js"));
    // big is 2^64-1 and huge is beyond any 64-bit integer, yet both keep all their digits; 2.0
    // loses its fraction and 1e3 is written out.
    const PathCase texts[] = {
        {"whole", "2"}, {"neg", "-7"}, {"big", "18446744073709551615"},
        {"huge", "123456789012345678901234567890"}, {"price", "0.125"}, {"exp", "1000"},
        {"none", ""}, {"missing", ""},
    };
    for (const PathCase& c : texts) EXPECT_EQ(document.text(c.path), c.text) << c.path;

    struct NumberCase {
        const char* key;
        double value;
    };
    // Texts are converted too, with surrounding blanks ignored (" 3.5 " gives 3.5); what has no
    // numeric reading, such as a word, null or an array, gives 0.
    const NumberCase numbers[] = {
        {"//text", 12.5}, {"blank", 3.5}, {"word", 0}, {"price", 0.125}, {"neg", -7},
        {"missing", 0}, {"none", 0}, {"list", 0}, {"//list[1]", 1}, {"//list[2]", 0},
    };
    for (const NumberCase& c : numbers) EXPECT_DOUBLE_EQ(document.number(c.key), c.value) << c.key;
}

// Numbers become plain decimal text, never exponent text: the grid and the price arithmetic
// read the digits back.
TEST(JsonDocumentTest, NumbersBecomePlainDecimalText) {
    struct Case {
        const char* json;
        std::string text;
    };
    // Negative zero loses its sign. 1.5e300 comes out as 15 followed by 299 zeros, so the digits
    // are those of the short decimal form, not the exact binary value of the double.
    const Case cases[] = {
        {"0.0005", "0.0005"}, {"0.0001", "0.0001"}, {"1e21", "1000000000000000000000"},
        {"-0", "0"},          {"-0.0", "0"},        {"12.345", "12.345"},
        {"1e-7", "0.0000001"}, {"-2.5e-5", "-0.000025"}, {"1.5e300", "15" + std::string(299, '0')},
        {"123456.789", "123456.789"}, {"1E2", "100"},
    };
    for (const Case& c : cases) {
        JsonDocument document;
        ASSERT_TRUE(document.load(std::string("{\"n\":") + c.json + "}")) << c.json;
        EXPECT_EQ(document.text("n"), c.text) << c.json;
    }
    JsonDocument tiny;
    // The smallest positive double: 323 zeros stand between the point and the 5. The checks cover
    // both ends and the missing exponent, not the number of zeros.
    ASSERT_TRUE(tiny.load("{\"n\":5e-324}"));
    const std::string text = tiny.text("n");
    EXPECT_EQ(text.find('e'), std::string::npos);
    EXPECT_EQ(text.substr(0, 2), "0.");
    EXPECT_EQ(text.back(), '5');
}

TEST(JsonDocumentTest, ObjectCopiesOnlyObjects) {
    JsonDocument document;
    ASSERT_TRUE(document.load(kAnswer));
    JsonDocument services;
    ASSERT_TRUE(document.object("//SUCCESS[1].LIST.管理pc客户端(切勿提交).SERVICES", services));
    EXPECT_EQ(services.keys(), std::vector<std::string>{"s1"});
    EXPECT_EQ(services.text("//s1.SERVICENAME"), "Check");

    JsonDocument target;
    // Refilled before each refused copy: a failing object() must empty its target, not leave the
    // old member.
    ASSERT_TRUE(target.load(R"js({"left":"over"})js"));
    EXPECT_FALSE(document.object("//SUCCESS", target));  // an array
    EXPECT_TRUE(target.keys().empty());
    ASSERT_TRUE(target.load(R"js({"left":"over"})js"));
    EXPECT_FALSE(document.object("//SUCCESS[1].STATUS", target));
    EXPECT_TRUE(target.keys().empty());

    // Copying a part of a document into itself.
    EXPECT_TRUE(document.object("//SUCCESS[1].LIST", document));
    EXPECT_EQ(document.keys(), std::vector<std::string>{"管理pc客户端(切勿提交)"});
}

TEST(JsonDocumentTest, KeysKeepDocumentOrderAndSetTextStoresPlainKeysLiterally) {
    JsonDocument document;
    ASSERT_TRUE(document.load(R"js({"z":1,"a":2,"m":{"x":1}})js"));
    EXPECT_EQ(document.keys(), (std::vector<std::string>{"z", "a", "m"}));

    EXPECT_TRUE(document.setText("Model No.", "A1586"));
    EXPECT_TRUE(document.setText("a", "replaced"));
    // Only the first "//" marks a path, so this stores a member named "//odd", as the key list
    // below shows.
    EXPECT_TRUE(document.setText("////odd", "slashes"));
    EXPECT_EQ(document.text("Model No."), "A1586");
    EXPECT_EQ(document.text("//Model No."), "");  // a name holding "." is out of reach of paths
    EXPECT_EQ(document.text("//a"), "replaced");
    EXPECT_EQ(document.text("////odd"), "slashes");
    EXPECT_EQ(document.keys(), (std::vector<std::string>{"z", "a", "m", "Model No.", "//odd"}));

    EXPECT_TRUE(document.setText("//m.y", "new"));
    EXPECT_EQ(document.text("//m.y"), "new");
    // A path write can add the last member but not its parents: missing does not exist and z holds
    // a number, so both fail.
    EXPECT_FALSE(document.setText("//missing.y", "v"));
    EXPECT_FALSE(document.setText("//z.y", "v"));
    EXPECT_TRUE(document.clear());
    EXPECT_TRUE(document.keys().empty());
}

TEST(JsonDocumentTest, WritingKeepsCharactersAndReloadsToTheSameTexts) {
    JsonDocument document;
    EXPECT_TRUE(document.setText("型号", "iPhone \"X\"\n\\u4e2d"));
    // The literal is split because \xFF followed by b would be read as one longer hex escape. The
    // lone byte is no valid UTF-8 and is written as U+FFFD.
    EXPECT_TRUE(document.setText("bad", std::string("a\xFF" "b")));
    const std::string compact = document.toJson();
    EXPECT_EQ(compact, "{\"型号\":\"iPhone \\\"X\\\"\\n\\\\u4e2d\",\"bad\":\"a\xEF\xBF\xBD" "b\"}");

    const std::string pretty = document.toJson(true);
    EXPECT_NE(pretty.find('\n'), std::string::npos);
    EXPECT_NE(pretty.find("型号"), std::string::npos);

    for (const std::string& text : {compact, pretty}) {
        JsonDocument again;
        ASSERT_TRUE(again.load(text));
        // The value holds a real backslash before u4e2d; it is written doubled, so reading back
        // gives the same six characters and no escape.
        EXPECT_EQ(again.text("//型号"), "iPhone \"X\"\n\\u4e2d");
    }
}

TEST(JsonDocumentTest, BadInputNeitherCrashesNorLoadsGarbage) {
    JsonDocument document;
    // Invalid UTF-8 is repaired before parsing.
    ASSERT_TRUE(document.load("{\"a\":\"x\xC3(\xFFy\"}"));
    // C3 opens a two-byte sequence that "(" cannot continue, so only C3 is replaced and the
    // bracket survives.
    EXPECT_EQ(document.text("a"), "x\xEF\xBF\xBD(\xEF\xBF\xBDy");

    // Nesting deeper than the limit is refused; moderate nesting loads.
    std::string deep = "{\"a\":";
    for (int i = 0; i < 100000; ++i) deep += '[';
    for (int i = 0; i < 100000; ++i) deep += ']';
    deep += '}';
    EXPECT_FALSE(document.load(deep));
    EXPECT_TRUE(document.keys().empty());

    std::string moderate = "{\"a\":";
    for (int i = 0; i < 300; ++i) moderate += "{\"a\":";
    moderate += "\"v\"";
    // One outer object plus 300 nested ones need 301 closing braces, and the path below takes 301
    // steps to reach v.
    for (int i = 0; i < 301; ++i) moderate += '}';
    ASSERT_TRUE(document.load(moderate));
    std::string dotted = "//a";
    for (int i = 0; i < 300; ++i) dotted += ".a";
    EXPECT_EQ(document.text(dotted), "v");
    EXPECT_FALSE(document.toJson().empty());

    // Duplicate members keep their first position and last value.
    ASSERT_TRUE(document.load(R"js({"a":1,"b":2,"a":3})js"));
    EXPECT_EQ(document.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(document.text("a"), "3");
}

}  // namespace
}  // namespace tarvo
