// HTML stripping with the shared tag/entity pattern and the matcher's default flags
// (ignore case, multiline, global). The compiled pattern is shared by all matchers, so a
// matcher per call costs no compilation.
#include "core/html_strip.h"

#include "core/regex_matcher.h"

namespace tarvo {

std::string stripHtml(std::string_view text) {
    RegexMatcher matcher;
    if (!matcher.execute(kHtmlStripPattern, text)) return std::string(text);
    return matcher.replaceAll("");
}

}  // namespace tarvo
