/*
 * Checks a builder that starts from a loaded JSON object, stores texts under keys and writes the
 * result compactly. A key is read like a JavaScript member expression, with dotted names and
 * bracketed numbers or quoted strings; set() returns false and changes nothing when the key does
 * not parse or its parent is no existing object. Values go through an escape table on writing, and
 * the last test reads them back through JsonDocument to show what a reader gets.
 */
#include "api/json_object_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "api/json_document.h"

namespace tarvo {
namespace {

TEST(JsonObjectBuilderTest, MembersInFirstStoredOrderWithoutBlanks) {
    JsonObjectBuilder builder;
    ASSERT_TRUE(builder.load("{}"));
    EXPECT_EQ(builder.toJson(), "{}");
    EXPECT_TRUE(builder.set("型号", "iPhone 12"));
    EXPECT_TRUE(builder.set("颜色", "红色"));
    EXPECT_EQ(builder.toJson(), "{\"型号\":\"iPhone 12\",\"颜色\":\"红色\"}");
    EXPECT_TRUE(builder.set("型号", "iPhone 13"));  // a repeated name keeps its place, last value
    EXPECT_EQ(builder.toJson(), "{\"型号\":\"iPhone 13\",\"颜色\":\"红色\"}");
}

TEST(JsonObjectBuilderTest, KeysMustBeMemberExpressions) {
    struct Case {
        const char* key;
        bool stored;
        const char* member;  // the member name written when stored
    };
    // An unquoted name starts with a letter, _ or $ and may go on with digits; Chinese and Greek
    // letters count, but a full-width digit cannot start a name. In brackets a number is evaluated
    // first, so [1.50] names 1.5 and [010], read as octal, names 8. In the quoted form \x41 and
    // octal \101 both give A.
    const Case cases[] = {
        {"Model", true, "Model"},
        {"_x$1", true, "_x$1"},
        {"$", true, "$"},
        {"序列号", true, "序列号"},
        {"Find_空格_My_空格_iPhone", true, "Find_空格_My_空格_iPhone"},
        {"Ωmega", true, "Ωmega"},
        {"Model-No", false, ""},
        {"Date:", false, ""},
        {"Locked(ID)", false, ""},
        {"A/B", false, ""},
        {"Find My", false, ""},
        {"1st", false, ""},
        {"１st", false, ""},           // full-width digit
        {"激活锁（ID锁）", false, ""},  // full-width parentheses
        {"状态：", false, ""},          // full-width colon
        {"a\xC2\xA0" "b", false, ""},   // no-break space
        {"bad\xFF", false, ""},
        {"a.", false, ""},
        {".a", false, ""},
        {"a..b", false, ""},
        {"[0]", true, "0"},
        {"[007]", true, "7"},          // a leading zero reads as octal
        {"[010]", true, "8"},
        {"[1.50]", true, "1.5"},
        {"['Model-No']", true, "Model-No"},
        {"[\"A/B\"]", true, "A/B"},
        {"['it\\'s']", true, "it's"},
        {"['\\x41\\u4e2d\\101']", true, "A中A"},
        {"['open]", false, ""},
        {"[abc]", false, ""},
        {"[]", false, ""},
        {"[1]x", false, ""},
        {"a[0]", false, ""},           // the parent a does not exist
    };
    for (const Case& c : cases) {
        JsonObjectBuilder builder;
        ASSERT_TRUE(builder.load("{}"));
        EXPECT_EQ(builder.set(c.key, "v"), c.stored) << c.key;
        // The member name is pasted in unescaped, so a new case needs a name that JSON writes as
        // it is.
        const std::string expected = c.stored ? std::string("{\"") + c.member + "\":\"v\"}" : "{}";
        EXPECT_EQ(builder.toJson(), expected) << c.key;
    }
}

TEST(JsonObjectBuilderTest, NestedKeysNeedAnExistingParentObject) {
    JsonObjectBuilder builder;
    ASSERT_TRUE(builder.load(R"js({"a":{"b":{}},"n":5,"s":"t","l":[1,"x"]})js"));
    EXPECT_TRUE(builder.set("a.x", "1"));
    EXPECT_TRUE(builder.set("a.b.c", "2"));
    EXPECT_TRUE(builder.set("a['y-z']", "3"));
    EXPECT_TRUE(builder.set("['a'].b[\"d\"]", "4"));
    EXPECT_FALSE(builder.set("missing.x", "v"));
    EXPECT_FALSE(builder.set("a.missing.x", "v"));
    EXPECT_FALSE(builder.set("n.x", "v"));  // a number
    EXPECT_FALSE(builder.set("s.x", "v"));  // a text
    EXPECT_FALSE(builder.set("l.x", "v"));  // an array
    // The refused calls left no trace, and members that are no text, such as 5 and the array, are
    // written back unchanged.
    EXPECT_EQ(builder.toJson(),
              R"js({"a":{"b":{"c":"2","d":"4"},"x":"1","y-z":"3"},"n":5,"s":"t","l":[1,"x"]})js");
    // Setting a member that holds an object replaces it with the text.
    EXPECT_TRUE(builder.set("a", "flat"));
    // a is a text now, so it can no longer be a parent, though a.x worked before.
    EXPECT_FALSE(builder.set("a.x", "v"));
    EXPECT_EQ(builder.toJson(), R"js({"a":"flat","n":5,"s":"t","l":[1,"x"]})js");
}

TEST(JsonObjectBuilderTest, LoadAcceptsObjectsOnly) {
    const char* const refused[] = {"null", "", "[]", "1", "\"x\"", "{", "{} {}"};
    for (const char* text : refused) {
        JsonObjectBuilder builder;
        EXPECT_FALSE(builder.load(text)) << text;
        EXPECT_EQ(builder.toJson(), "{}") << text;
        // A refused load leaves an empty object that still takes members.
        EXPECT_TRUE(builder.set("a", "b")) << text;
    }
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
    JsonObjectBuilder builder;
    // The braces balance, so the text is well-formed; only its depth of 100,000 objects makes the
    // load fail.
    EXPECT_FALSE(builder.load(deep + "1" + std::string(100000, '}')));
    EXPECT_EQ(builder.toJson(), "{}");
}

TEST(JsonObjectBuilderTest, ValuesFollowTheEscapeTable) {
    struct Case {
        std::string value;
        std::string written;  // between the quotes
    };
    const Case cases[] = {
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\nb\rc\td\be\ff", "a\\nb\\rc\\td\\be\\ff"},
        {std::string("\0\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {"\x0b", "\\u000b"},
        {"\x7f", "\\u007f"},
        {"\xC2\x80\xC2\x9F", "\\u0080\\u009f"},  // U+0080, U+009F
        {"\xC2\xA0", "\xC2\xA0"},                  // U+00A0 is written as it is
        {"soft\xC2\xAD" "hyphen", "soft\\u00adhyphen"},
        {"\xD8\x80\xD8\x84\xD8\x85", "\\u0600\\u0604\xD8\x85"},
        {"\xDC\x8F\xE1\x9E\xB4\xE1\x9E\xB5", "\\u070f\\u17b4\\u17b5"},
        {"\xE2\x80\x8C\xE2\x80\x8F\xE2\x80\x90", "\\u200c\\u200f\xE2\x80\x90"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x80\xB0", "\\u2028\\u2029\\u202f\xE2\x80\xB0"},
        {"\xE2\x81\xA0\xE2\x81\xAF\xE2\x81\xB0", "\\u2060\\u206f\xE2\x81\xB0"},
        {"\xEF\xBB\xBF", "\\ufeff"},
        {"\xEF\xBF\xAF\xEF\xBF\xB0\xEF\xBF\xBD", "\xEF\xBF\xAF\\ufff0\\ufffd"},
        {"\xF0\x9F\x98\x80 中文", "\xF0\x9F\x98\x80 中文"},
        {"C:\\temp\\u4e2d", "C:\\\\temp\\u4e2d"},  // only the \u escape stays raw
        {"end\\", "end\\\\"},
        {"\\u12", "\\\\u12"},                      // too short for an escape
        {"\\uZZZZ\\u00e9", "\\\\uZZZZ\\u00e9"},
        {"\\\\", "\\\\\\\\"},
        {"bad\xFF", "bad\\ufffd"},
    };
    for (const Case& c : cases) {
        JsonObjectBuilder builder;
        ASSERT_TRUE(builder.load("{}"));
        ASSERT_TRUE(builder.set("k", c.value));
        EXPECT_EQ(builder.toJson(), "{\"k\":\"" + c.written + "\"}") << c.written;
    }
}

TEST(JsonObjectBuilderTest, ReaderGetsEveryBackslashValueBack) {
    struct Case {
        const char* value;
        const char* read;  // what a JSON reader that decodes \u escapes gets back
    };
    const Case cases[] = {
        {"\\u4e2d\\u6587", "中文"},
        {"C:\\temp", "C:\\temp"},        // not "C:" + tab + "emp"
        {"C:\\", "C:\\"},                // a trailing backslash no longer eats the closing quote
        {"a\\nb\\\"c", "a\\nb\\\"c"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\u00e9\\x", "é\\x"},
    };
    for (const Case& c : cases) {
        JsonObjectBuilder builder;
        ASSERT_TRUE(builder.load("{}"));
        ASSERT_TRUE(builder.set("Path", c.value));
        JsonDocument document;
        // Decoding must be on here, otherwise the passed-through escapes would come back as text.
        ASSERT_TRUE(document.load(builder.toJson(), true)) << builder.toJson();
        EXPECT_EQ(document.text("Path"), c.read) << c.value;
    }
}

}  // namespace
}  // namespace tarvo
