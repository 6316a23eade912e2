#pragma once
// Renders an HTML fragment (the inner HTML of a <div>) to the plain text a browser shows:
// tags removed, entities decoded, white space collapsed, CR LF for <br> and between block
// elements, a tab between table cells; script, style and other hidden content dropped.
#include <string>
#include <string_view>

namespace tarvo {

std::string renderHtmlText(std::string_view html);

}  // namespace tarvo
