#pragma once
// The small cookie store of one HttpSession. Its text is empty, or starts and ends with "; "
// and holds name=value pairs separated by "; " ("; a=1; b=2; "). Merging reads the
// Set-Cookie lines of a response header block; attributes after the first ";" are ignored.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

class CookieJar {
public:
    const std::string& text() const { return text_; }
    std::int32_t length() const { return static_cast<std::int32_t>(text_.size()); }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }

    // The value for a Cookie header: the text without its leading and trailing "; ".
    std::string headerValue() const;

    // Merges every "Set-Cookie:" line (name compared without regard to case) of a header block:
    // a stored name gets the new value, or is removed when the new value is empty; a new name is
    // added unless its value is empty or "deleted" ("DELETED", "Deleted"). Lines after the last
    // CRLF are not read. An empty block changes nothing.
    void merge(std::string_view headerBlock);

private:
    std::string text_;
};

}  // namespace tarvo
