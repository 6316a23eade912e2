#pragma once
// Removes HTML comments, script and style blocks, tags and entities (of at most 8 characters
// between "&" and ";"), ignoring case. Shared by the service list and the result texts.
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::string_view kHtmlStripPattern =
    "<!--[\\s\\S]*?-->|<script[\\s\\S]*?</script>|<style[\\s\\S]*?</style>|<[^>]+>|&.{1,8};";

std::string stripHtml(std::string_view text);

}  // namespace tarvo
