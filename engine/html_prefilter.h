#pragma once
// Prepares HTML for the tree builder so that no input can make parsing slow or the tree deep.
// The tree builder spends time proportional to the depth of open elements on every tag and
// rebuilds open formatting elements for every new paragraph, so hostile markup (100k nested
// tags, thousands of unclosed <b>) takes minutes. Rendered text does not depend on inline
// formatting tags, so those are dropped; other tags that would open elements beyond a fixed
// depth are dropped too (with their end tags). Comments, raw-text elements (script, style,
// textarea, ...) and attribute values are passed through untouched.
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::size_t kHtmlMaxOpenElements = 64;

std::string prefilterHtml(std::string_view html);

}  // namespace tarvo
