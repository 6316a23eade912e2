#pragma once
// One JSON object with path queries. A key starting with "//" is a path: member names joined
// by ".", each optionally followed by [n] selecting the n-th array element counted from 1.
// Any other key names a top-level member literally. Reads never fail: a path that addresses
// nothing gives "", 0 or false. Independent documents may be used on several threads at once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(const JsonDocument&);
    JsonDocument& operator=(const JsonDocument&);

    bool clear();
    // Loads only an object text (blanks allowed around it); anything else leaves the document
    // empty and returns false. Without decodeUnicodeEscapes a \uXXXX escape stays as its six
    // characters in the texts read back; every other escape is decoded.
    bool load(std::string_view text, bool decodeUnicodeEscapes = false);

    std::string text(std::string_view keyOrPath) const;   // numbers as decimal text, whole ones without fraction
    double number(std::string_view keyOrPath) const;      // numeric texts read as numbers; 0 when missing
    bool object(std::string_view keyOrPath, JsonDocument& target) const;  // target empty on failure
    std::vector<std::string> keys() const;                // top-level member names in document order
    // Visits the top-level members in document order, each once, without going through a path:
    // `value` holds the member when it is an object and is empty otherwise. The members are
    // lent to `value` for the call (not copied), so the document must not be used meanwhile;
    // afterwards it is as before.
    void forEachMember(const std::function<void(const std::string& name, const JsonDocument& value)>& visit);
    bool setText(std::string_view keyOrPath, std::string_view value);
    std::string toJson(bool pretty = false) const;        // characters unchanged, no \u for non-ASCII

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo
