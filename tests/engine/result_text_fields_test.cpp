#include <gtest/gtest.h>

#include <string>

#include "api/json_document.h"
#include "engine/result_text.h"

namespace tarvo {
namespace {

struct FieldCase {
    std::string text;
    std::string json;
};

TEST(ResultTextFieldsTest, LinesBecomeMembersWithColourMembers) {
    const FieldCase cases[] = {
        {"no colon here", "no colon here"},
        {"Model:iPhone<br>Status:<span style='color:red;'>Locked</span>",
         R"js({"Model":"iPhone","Status":"Locked","Status颜色":"red"})js"},
        {"Carrier:AT", R"js({"Carrier":"AT&T"})js"},
        {"Carrier:ATT", R"js({"Carrier":"ATT"})js"},
        {"Date:2021:05", R"js({"Date":"05"})js"},
        {"Model:A<br>Model:B", R"js({"Model":"B"})js"},
        {"Find My iPhone:<font color=green>ON</font>", R"js({"Find My iPhone":"ON"})js"},  // blanks: no colour
        {"FMI:<FONT COLOR='#FF0000'>ON</FONT>", R"js({"FMI":"ON","FMI颜色":"#FF0000"})js"},
        {"fmi:<span STYLE=\"Color:#00ff00\">Off</span>", R"js({"fmi":"Off","fmi颜色":"#00ff00"})js"},
        {"Model-No:A1586<br>1st:x<br>Locked(ID):yes<br>A/B:c<br>Ok:1",
         R"js({"Ok":"1"})js"},  // names the object refuses are left out
        {"型号:iPhone<br>颜色:红", R"js({"型号":"iPhone","颜色":"红"})js"},
        {"型号：iPhone<br>颜色：红", "型号：iPhone<br>颜色：红"},  // full-width colons are the caller's to normalise
        {"<br><br>", "<br><br>"},                                   // has no ":" at all
        {":<br>", R"js({})js"},                                     // no name, empty value
        {":<span style='color:red'>x</span>", R"js({"颜色":"red"})js"},  // a line without a name: bare marker
        {"<span style='color:red'>:x</span>", R"js({})js"},
        {"Note:say \"hi\"", R"js({"Note":"say \"hi\""})js"},
        {"Path:C:\\x<br>Other:1", R"js({"Path":"\\x","Other":"1"})js"},  // the backslash escaped
        {"Path:C:\\temp\\", R"js({"Path":"\\temp\\"})js"},                // also a trailing one
    };
    for (const FieldCase& c : cases) EXPECT_EQ(ResultText::toFieldObject(c.text), c.json) << c.text;
}

TEST(ResultTextFieldsTest, ColonFreeMarkupComesBackWithDoubleQuotes) {
    // A text with a colon but no rendered lines gives the marked text.
    EXPECT_EQ(ResultText::toFieldObject("<span style='a:b'></span>"), "<span style=\"a:b\"></span>");
}

TEST(ResultTextFieldsTest, ColourMarkersMatchTheFirstPrecedingName) {
    // "Status" also ends "SubStatus": the first occurrence decides, as a plain text search does.
    const std::string text =
        "SubStatus:<span style='color:green'>a</span><br>Status:<span style='color:red'>b</span>";
    EXPECT_EQ(ResultText::toFieldObject(text),
              R"js({"SubStatus":"a","SubStatus颜色":"green","Status":"b","Status颜色":"green"})js");
    // A marker without its closing quote and bracket gives an empty colour member.
    EXPECT_EQ(ResultText::toFieldObject("Lock:<span style='color:red"), R"js({"Lock":"","Lock颜色":""})js");
}

// A service answer the way the job handles it: read CODE without \u decoding, decode escapes,
// turn "Result:" into a line break (done by the caller), normalise and build the fields.
TEST(ResultTextFieldsTest, RealisticServiceCodeEndToEnd) {
    const std::string answer =
        R"js({"SUCCESS":[{"STATUS":"2","CODE":"Model: iPhone 12 Pro<br>IMEI : 356789012345678<br>)js"
        R"js(Serial Number\uff1aF2LDX1234567<br>Find My iPhone: <span style=\"color:red\">ON<\/span><br>)js"
        R"js(iCloud Status: <font color='#00FF00'>Clean<\/font><br>Carrier: AT<br>)js"
        R"js(\u6fc0\u6d3b\u72b6\u6001: %u5DF2%u6FC0%u6D3B<br>Note: 100% checked"}]})js";
    JsonDocument document;
    ASSERT_TRUE(document.load(answer));
    std::string code = document.text("//SUCCESS[1].CODE");
    ASSERT_NE(code.find("\\uff1a"), std::string::npos);
    code = ResultText::normaliseSeparators(ResultText::unescape(code));
    EXPECT_EQ(code.find("\\u"), std::string::npos);

    JsonDocument fields;
    ASSERT_TRUE(fields.load(ResultText::toFieldObject(code)));
    struct Expect {
        const char* path;
        const char* text;
    };
    const Expect expected[] = {
        {"//Model", "iPhone 12 Pro"},
        {"//IMEI", "356789012345678"},
        {"//Serial Number", "F2LDX1234567"},
        {"//Find My iPhone", "ON"},
        {"//Find My iPhone颜色", ""},          // a name with blanks never finds its colour
        {"//iCloud Status", "Clean"},
        {"//Carrier", "AT&T"},
        {"//激活状态", "已激活"},
        {"//Note", "100% checked"},
    };
    for (const Expect& e : expected) EXPECT_EQ(fields.text(e.path), e.text) << e.path;
    EXPECT_EQ(ResultText::stripTags(code).find('<'), std::string::npos);
}

TEST(ResultTextFieldsTest, ColourOfASingleWordName) {
    const std::string code = ResultText::normaliseSeparators(ResultText::unescape(
        "Status: <span style=\\\"color:#FF8000\\\">Pending</span><br>FMI: <font color=\"red\">ON</font>"));
    JsonDocument fields;
    ASSERT_TRUE(fields.load(ResultText::toFieldObject(code)));
    EXPECT_EQ(fields.text("//Status"), "Pending");
    EXPECT_EQ(fields.text("//Status颜色"), "#FF8000");
    EXPECT_EQ(ResultText::colourFromText(fields.text("//Status颜色")), 0x0080FFu);
    EXPECT_EQ(fields.text("//FMI颜色"), "red");
}

TEST(ResultTextFieldsTest, LargeResultStaysLinear) {
    std::string text;
    int lines = 0;
    while (text.size() < 10'000'000) {
        text += "Name" + std::to_string(lines++) + ":<span style='color:red'>Locked</span><br>";
    }
    JsonDocument fields;
    ASSERT_TRUE(fields.load(ResultText::toFieldObject(text)));
    EXPECT_EQ(fields.keys().size(), static_cast<std::size_t>(2 * lines));
    EXPECT_EQ(fields.text("//Name" + std::to_string(lines - 1) + "颜色"), "red");
}

}  // namespace
}  // namespace tarvo
