/*
 * Renders markup with ResultText::htmlToText and compares the result with the exact bytes
 * expected, lines being joined by CR LF. Small fragments fix the layout and entity rules, then
 * damaged bytes, extreme nesting and a text of about 10 MB test its limits. The large cases count
 * lines through splitNonEmpty, so they depend on that helper too.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/result_text.h"

namespace tarvo {
namespace {

struct HtmlCase {
    std::string html;
    std::string text;
};

// Runs of blanks collapse, and a block starts a new line only where text stands before it, so
// nested divs give no empty lines. A <br> always adds its own break: "<div>a</div><br>b" has one
// from the div's end and one from the <br>, hence the empty line. Cells are parted by a tab only
// inside a table.
TEST(ResultTextHtmlTest, RendersTextAsABrowserShowsIt) {
    const HtmlCase cases[] = {
        {"Model:iPhone<br>Status:<span style='color:red;'>Locked</span>", "Model:iPhone\r\nStatus:Locked"},
        {"  a  <b> b </b>  c  ", "a b c"},
        {"a\r\nb\n\tc", "a b c"},
        {"<div>a</div><div>b</div>c<p>d</p>", "a\r\nb\r\nc\r\nd"},
        {"<div><div><p>deep</p></div></div>", "deep"},
        {"a<br><br>b", "a\r\n\r\nb"},
        {"a <br> b", "a\r\nb"},
        {"<div>a</div><br>b", "a\r\n\r\nb"},
        {"<h1>T</h1><ul><li>one<li>two</ul>after", "T\r\none\r\ntwo\r\nafter"},
        {"<table><tr><td>Model:</td><td> iPhone </td></tr><tr><th>IMEI:</th><td>1</td></tr></table>",
         "Model:\tiPhone\r\nIMEI:\t1"},
        {"x<script>bad('<br>')</script>y<style>p{}</style>z<!-- <br> -->!", "xyz!"},
        {"&lt;&amp;&gt;&quot;&#x4e2d;&#25991;&copy", "<&>\"中文©"},
        {"a&nbsp;&nbsp;b", "a\xC2\xA0\xC2\xA0" "b"},
        {"<pre>  a\n  b</pre>c", "  a\r\n  b\r\nc"},
        {"<unknown>x</unknown><o:p>y</o:p>", "xy"},
        {"<b>unclosed <i>tags", "unclosed tags"},
        {"</div></span>stray end tags</p>", "stray end tags"},
        {"a <span title='x>y'>b</span>", "a b"},
        {"<", "<"},
        {"a < b > c", "a < b > c"},
        {"", ""},
        {"&notit; &notin; &amp &ampx &unknown; &", "\xC2\xACit; \xE2\x88\x89 & &x &unknown; &"},
        {"&#x80;&#0;&#x110000;&#65&#;&#xD800;", "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD" "A&#;\xEF\xBF\xBD"},
        {"<td>a</td><td>b</td>", "ab"},
        {"<table><td>a<td>b<tr><td>c</table>d", "a\tb\r\nc\r\nd"},
        {"<xmp><b>x</b> &amp;</xmp>", "<b>x</b> &amp;"},
        {"a<textarea>b<br></textarea>c<select><option>d<div>e</div></select>f<title>g</title>", "acf"},
        {"<pre>\nx</pre><pre>a\r\nb\rc</pre>", "x\r\na\r\nb\r\nc"},
        {"a</br>b<hr>c<img src=x>d", "a\r\nb\r\nc" "d"},
        {"<!doctype html><html><head><title>t</title></head><body>x</body></html>", "x"},
        {"<ul><li>a<ul><li>b</ul><li>c</ul>", "a\r\nb\r\nc"},
        {"<div a=\"<br>\">x</div><?php y ?></ z>w", "x\r\nw"},
    };
    for (const HtmlCase& c : cases) EXPECT_EQ(ResultText::htmlToText(c.html), c.text) << c.html;
}

TEST(ResultTextHtmlTest, InvalidUtf8BecomesReplacementCharacters) {
    // FF never occurs in UTF-8 and C3 lacks its second byte, so each becomes one U+FFFD, and the
    // <br> between them still counts.
    EXPECT_EQ(ResultText::htmlToText("a\xFF<br>\xC3"), "a\xEF\xBF\xBD\r\n\xEF\xBF\xBD");
}

// Markup that would make the tree deep or the parser slow still renders its text.
TEST(ResultTextHtmlTest, HostileNestingRendersWithoutExhaustingTheStack) {
    std::string divs;
    for (int i = 0; i < 100000; ++i) divs += "<div>";
    divs += "core";
    EXPECT_EQ(ResultText::htmlToText(divs), "core");

    // No y is ever open, so a parser that searches its open elements for each </y> would take
    // about 100000 * 100000 / 2 steps, as one more x stays open each round.
    std::string unknown;
    for (int i = 0; i < 100000; ++i) unknown += "<x></y>";
    unknown += "text";
    EXPECT_EQ(ResultText::htmlToText(unknown), "text");

    // Different ids keep the b elements distinct, since HTML parsing remembers at most three
    // identical formatting elements.
    std::string formatting;
    for (int i = 0; i < 20000; ++i) formatting += "<b id=" + std::to_string(i) + ">";
    for (int i = 0; i < 2000; ++i) formatting += "<p>x</p>";
    const std::string rendered = ResultText::htmlToText(formatting);
    EXPECT_EQ(ResultText::splitNonEmpty(rendered, "\r\n").size(), 2000u);

    std::string lists;
    for (int i = 0; i < 50000; ++i) lists += "<ul><li>";
    lists += "item";
    EXPECT_EQ(ResultText::htmlToText(lists), "item");
}

TEST(ResultTextHtmlTest, LargeRealisticMarkupKeepsEveryLine) {
    std::string html;
    int lines = 0;
    while (html.size() < 10'000'000) {
        html += "<div><span style='color:red'>Name" + std::to_string(lines++) + ":</span> Locked &amp; ok<br></div>\n";
    }
    const std::string text = ResultText::htmlToText(html);
    const auto pieces = ResultText::splitNonEmpty(text, "\r\n");
    // Must stop the test on failure, because front() and back() need a piece. Empty lines are
    // dropped before the count, so it proves that no record is lost or merged, not how many breaks
    // lie between them.
    ASSERT_EQ(pieces.size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(pieces.front(), "Name0: Locked & ok");
    EXPECT_EQ(pieces.back(), "Name" + std::to_string(lines - 1) + ": Locked & ok");
}

}  // namespace
}  // namespace tarvo
