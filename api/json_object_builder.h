#pragma once
// Builds a compact JSON object text from key/value texts, the way a small script object would:
// keys are identifiers (letters incl. CJK, digits, "_", "$"; not starting with a digit),
// dotted for nested members of existing objects, or an index expression in brackets.
// Values are stored as texts. A backslash that starts a \uXXXX escape is written raw, so
// "\u4e2d" in a value comes out as \u4e2d and a later JSON reader decodes it; every other
// backslash is escaped ("C:\temp" stays C:\temp for the reader).
#include <memory>
#include <string>
#include <string_view>

namespace tarvo {

class JsonObjectBuilder {
public:
    JsonObjectBuilder();
    ~JsonObjectBuilder();
    JsonObjectBuilder(const JsonObjectBuilder&) = delete;
    JsonObjectBuilder& operator=(const JsonObjectBuilder&) = delete;

    bool load(std::string_view jsonText);                     // e.g. "{}"
    bool set(std::string_view key, std::string_view value);   // false when the key is refused
    std::string toJson() const;                               // members in first-stored order, no blanks

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo
