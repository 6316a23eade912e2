/*
 * Keeps cookies as one flat string and edits it in place from response header blocks. A merge
 * scans the block for Set-Cookie lines, cuts out the name=value pair and looks its name up in the
 * text with the separator in front; the pair is then replaced, erased, appended or passed over.
 * Each edit leaves the text starting and ending with the separator, which both the lookup and
 * headerValue rely on.
 */
#include "api/cookie_jar.h"

#include <algorithm>

namespace tarvo {

namespace {

constexpr std::string_view kSeparator = "; ";
constexpr std::string_view kSetCookie = "Set-Cookie:";

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII case-insensitive search; `what` must be non-empty.
std::size_t findIgnoringCase(std::string_view text, std::string_view what, std::size_t from)
{
    const char first = asciiLower(what.front());
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        if (asciiLower(text[i]) != first)
            continue;
        std::size_t j = 1;
        while (j < what.size() && asciiLower(text[i + j]) == asciiLower(what[j]))
            ++j;
        if (j == what.size())
            return i;
    }
    return std::string_view::npos;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string CookieJar::headerValue() const
{
    // Once the last pair is erased only "; " is left, which yields an empty value. "; a=1; " has 7
    // characters, so substr(2, 3) gives "a=1".
    if (text_.size() <= 2 * kSeparator.size())
        return {};
    return text_.substr(kSeparator.size(), text_.size() - 2 * kSeparator.size());
}

void CookieJar::merge(std::string_view block)
{
    if (block.empty())
        return;
    // Puts a separator before the first pair too, so a search for "; a=" finds it there but does
    // not match inside "ba=1".
    if (text_.empty())
        text_ = kSeparator;

    std::size_t position = 0;
    while (true) {
        const std::size_t found = findIgnoringCase(block, kSetCookie, position);
        if (found == std::string_view::npos)
            break;
        const std::size_t start = found + kSetCookie.size();
        const std::size_t lineEnd = block.find("\r\n", start);
        if (lineEnd == std::string_view::npos)
            break;
        // A ";" on a later line, or none at all (npos), loses to the line end.
        const std::size_t end = std::min(lineEnd, block.find(';', start));
        // Set before the checks below, so that continue still moves on.
        position = end;

        std::string_view pair = block.substr(start, end - start);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t'))
            pair.remove_prefix(1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view namePart = pair.substr(0, equals + 1);
        const bool emptyValue = equals + 1 == pair.size();

        std::string needle(kSeparator);
        needle += namePart;
        const std::size_t stored = text_.find(needle);
        if (stored != std::string::npos) {
            const std::size_t pairStart = stored + kSeparator.size();
            const std::size_t pairEnd = text_.find(';', pairStart);  // the jar always ends with "; "
            // Erasing a from "; a=1; b=2; " starts at the separator before it and stops at the ";"
            // after it, leaving "; b=2; ".
            if (emptyValue)
                text_.erase(stored, pairEnd - stored);
            else
                text_.replace(pairStart, pairEnd - pairStart, pair);
        } else if (!emptyValue && !endsWith(pair, "=deleted") && !endsWith(pair, "=DELETED") &&
                   !endsWith(pair, "=Deleted")) {
            text_ += pair;
            text_ += kSeparator;
        }
    }
}

}  // namespace tarvo
