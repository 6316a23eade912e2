// HTML stripping with the shared tag/entity pattern and the matcher's default flags
// (ignore case, multiline, global). Each thread keeps one matcher, so the pattern is
// compiled once per thread rather than once per text.
#include "core/html_strip.h"

#include "core/regex_matcher.h"

namespace tarvo {

std::string stripHtml(std::string_view text) {
    thread_local RegexMatcher matcher;
    if (!matcher.execute(kHtmlStripPattern, text)) return std::string(text);
    std::string stripped = matcher.replaceAll("");
    matcher.execute(kHtmlStripPattern, {});  // let go of the text, keep the compiled pattern
    return stripped;
}

}  // namespace tarvo
