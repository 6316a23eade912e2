// The fragment (the inner HTML of a <div>) is read by our own tokenizer after the prefilter has
// bounded its depth. A small model of the open elements follows the parser's rules that close
// elements implicitly, as far as the text depends on them: what is hidden, what keeps its white
// space, which cell starts a row, where blocks begin and end. No tree is built. White space
// follows the normal flow rules: runs of blanks and line breaks inside text become one blank,
// blanks at the start and end of a line disappear, <pre> keeps its text as written.
#include "engine/html_to_text.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "core/text_codec.h"
#include "engine/html_entities.h"
#include "engine/html_prefilter.h"
#include "engine/html_scan.h"

namespace tarvo {

namespace {

using html::isAsciiLetter;
using html::lower;

enum TagFlag : unsigned {
    kBlock = 1u << 0,           // starts and ends a line
    kHidden = 1u << 1,          // shows none of its content
    kKeepsSpace = 1u << 2,      // preformatted: white space as written
    kRawText = 1u << 3,         // content is text up to the matching end tag (script, style, ...)
    kVoid = 1u << 4,            // never opens an element
    kSpecial = 1u << 5,         // stops the search for the element an unknown end tag closes
    kScopeBoundary = 1u << 6,   // ends the search for an element "in scope"
    kClosesP = 1u << 7,         // the start tag closes an open <p> in button scope
    kTableScope = 1u << 8,      // table, template, html
    kIgnored = 1u << 9,         // html, head, body, frameset: no element inside a fragment
    kHeading = 1u << 10,
};

const std::unordered_map<std::string_view, unsigned>& tagFlags() {
    static const std::unordered_map<std::string_view, unsigned> table = [] {
        std::unordered_map<std::string_view, unsigned> result;
        const auto mark = [&result](std::initializer_list<std::string_view> names, unsigned flag) {
            for (std::string_view name : names) result[name] |= flag;
        };
        mark({"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details", "dir",
              "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1", "h2",
              "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend", "li", "listing", "main",
              "menu", "nav", "ol", "optgroup", "option", "p", "plaintext", "pre", "section", "summary", "table",
              "tr", "ul", "xmp"},
             kBlock);
        mark({"script", "style", "template", "head", "title", "noscript", "textarea", "iframe", "noembed",
              "noframes", "object", "select", "map", "video", "audio", "canvas", "datalist", "rp"},
             kHidden);
        mark({"pre", "listing", "xmp", "plaintext"}, kKeepsSpace);
        mark({"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}, kRawText);
        mark({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
              "input", "keygen", "link", "menuitem", "meta", "param", "source", "track", "wbr"},
             kVoid);
        mark({"address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center",
              "colgroup", "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
              "footer", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "html",
              "li", "listing", "main", "marquee", "menu", "nav", "noscript", "object", "ol", "p", "plaintext",
              "pre", "section", "select", "summary", "table", "tbody", "td", "template", "tfoot", "th",
              "thead", "tr", "ul", "xmp", "head", "math", "svg", "iframe", "noembed", "noframes"},
             kSpecial);
        mark({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"}, kScopeBoundary);
        mark({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",
              "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav",
              "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing",
              "form", "table", "hr", "xmp", "plaintext"},
             kClosesP);
        mark({"table", "template", "html"}, kTableScope);
        mark({"html", "head", "body", "frameset"}, kIgnored);
        mark({"h1", "h2", "h3", "h4", "h5", "h6"}, kHeading);
        return result;
    }();
    return table;
}

unsigned flagsOf(std::string_view name) {
    const auto& table = tagFlags();
    const auto found = table.find(name);
    return found == table.end() ? 0u : found->second;
}

bool isCollapsible(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Collects rendered text with pending blanks and line breaks, so that blanks never start or
// end a line (or a table cell) and block boundaries give one line break however many meet.
class TextSink {
public:
    std::string take() { return std::move(out_); }

    void text(std::string_view text, bool preformatted) {
        for (char c : text) {
            if (preformatted && c == '\n') {
                lineBreak();
            } else if (!preformatted && isCollapsible(c)) {
                if (lineHasContent_ && !pendingBreak_) pendingBlank_ = true;
            } else {
                flushBreak();
                if (pendingBlank_) out_ += ' ';
                pendingBlank_ = false;
                out_ += c;
                atLineStart_ = false;
                lineHasContent_ = true;
            }
        }
    }

    // A boundary of a block: the next content starts on a new line.
    void blockBoundary() {
        if (!atLineStart_) pendingBreak_ = true;
        pendingBlank_ = false;
    }

    // A <br>, or a line break inside preformatted text.
    void lineBreak() {
        flushBreak();
        out_ += "\r\n";
        atLineStart_ = true;
        lineHasContent_ = false;
        pendingBlank_ = false;
    }

    void cellSeparator() {
        pendingBlank_ = false;
        flushBreak();
        out_ += '\t';
        atLineStart_ = false;
        lineHasContent_ = false;
    }

private:
    void flushBreak() {
        if (!pendingBreak_) return;
        out_ += "\r\n";
        atLineStart_ = true;
        lineHasContent_ = false;
        pendingBreak_ = false;
    }

    std::string out_;
    bool atLineStart_ = true;
    bool lineHasContent_ = false;
    bool pendingBreak_ = false;
    bool pendingBlank_ = false;
};

// Windows-1252 meanings of the numeric references 0x80 to 0x9F, as browsers read them.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
    0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178,
};

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// "&#...;" after the "&": the characters taken (0 when it is no numeric reference).
std::size_t numericReference(std::string_view text, std::string& out) {
    if (text.size() < 2 || text[0] != '#') return 0;
    const bool hex = text[1] == 'x' || text[1] == 'X';
    std::size_t at = hex ? 2 : 1;
    const std::size_t digitsStart = at;
    char32_t code = 0;
    bool tooLarge = false;
    for (; at < text.size() && isDigit(text[at], hex); ++at) {
        const char c = text[at];
        const unsigned digit = c <= '9' ? c - '0' : (lower(c) - 'a' + 10);
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) {
            tooLarge = true;
            code = 0x110000;
        }
    }
    if (at == digitsStart) return 0;
    if (at < text.size() && text[at] == ';') ++at;
    if (tooLarge || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x80 && code <= 0x9F) code = kWindows1252[code - 0x80];
    appendUtf8(out, code);
    return at;
}

// Character references decoded; NUL characters dropped as the parser drops them in text.
std::string decodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t amp = text.find_first_of(std::string_view("&\0", 2), at);
        if (amp == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        at = amp + 1;
        if (text[amp] == '\0') continue;
        const std::string_view rest = text.substr(at);
        std::size_t taken = numericReference(rest, out);
        if (taken == 0) taken = matchNamedReference(rest, out);
        if (taken == 0) out += '&';
        at += taken;
    }
    return out;
}

struct OpenElement {
    std::string name;
    unsigned flags;
    int cells = 0;  // a row's cells so far
};

class Renderer {
public:
    explicit Renderer(std::string_view in) : in_(in) {}

    std::string run() {
        while (pos_ < in_.size()) {
            const std::size_t lt = in_.find('<', pos_);
            if (lt == std::string_view::npos) {
                text(in_.substr(pos_));
                break;
            }
            text(in_.substr(pos_, lt - pos_));
            pos_ = lt;
            markup();
        }
        return sink_.take();
    }

private:
    bool visible() const { return hidden_ == 0; }

    void text(std::string_view raw) {
        if (raw.empty() || !visible()) return;
        if (skipNewline_) {
            skipNewline_ = false;
            if (raw.front() == '\n') raw.remove_prefix(1);
        }
        sink_.text(decodeText(raw), preformatted_ > 0);
    }

    void markup() {
        const std::string_view rest = in_.substr(pos_);
        if (rest.starts_with("<!--")) {
            pos_ = html::commentEnd(in_, pos_);
        } else if (rest.starts_with("<!") || rest.starts_with("<?") ||
                   (rest.starts_with("</") && !(rest.size() > 2 && isAsciiLetter(rest[2])))) {
            const std::size_t close = in_.find('>', pos_ + 2);
            pos_ = close == std::string_view::npos ? in_.size() : close + 1;  // a bogus comment
        } else if (rest.size() > 1 && (isAsciiLetter(rest[1]) || rest[1] == '/')) {
            tag(rest[1] == '/');
        } else {
            skipNewline_ = false;
            if (visible()) sink_.text("<", preformatted_ > 0);
            ++pos_;
        }
    }

    void tag(bool endTag) {
        const std::size_t nameStart = pos_ + (endTag ? 2 : 1);
        const std::size_t nameEnd = html::tagNameEnd(in_, nameStart);
        const std::size_t end = html::tagEnd(in_, nameEnd);
        if (end == std::string_view::npos) {
            pos_ = in_.size();  // a tag cut off by the end of the input is dropped
            return;
        }
        std::string name(in_.substr(nameStart, nameEnd - nameStart));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        pos_ = end;
        skipNewline_ = false;
        if (endTag) {
            endElement(name);
        } else {
            startElement(name == "image" ? std::string("img") : std::move(name));
        }
    }

    void startElement(std::string name) {
        const unsigned flags = flagsOf(name);
        if (flags & kIgnored) return;
        closeImplied(name, flags);
        if (name == "br") {
            if (visible()) sink_.lineBreak();
            return;
        }
        if (flags & kVoid) {
            if (visible() && (flags & kBlock)) sink_.blockBoundary();
            return;
        }
        if (name == "td" || name == "th" || name == "tr") {
            if (!isOpen("table")) return;  // a cell outside a table is no cell
            if (name != "tr") startCell();
        }
        if (name == "plaintext") {
            if (visible()) {
                sink_.blockBoundary();
                sink_.text(in_.substr(pos_), true);
            }
            pos_ = in_.size();
            return;
        }
        const std::string rawTextName = (flags & kRawText) ? name : std::string();
        push(std::move(name), flags);
        if (!rawTextName.empty()) {
            const std::size_t end = html::rawTextEnd(in_, pos_, rawTextName);
            if (visible()) sink_.text(in_.substr(pos_, end - pos_), true);
            pos_ = end;
        }
    }

    void endElement(const std::string& name) {
        const unsigned flags = flagsOf(name);
        if (name == "br") {
            if (visible()) sink_.lineBreak();  // "</br>" is read as "<br>"
            return;
        }
        if (flags & kIgnored) return;
        if (name == "p" && !inScope("p", true)) {
            if (visible()) sink_.blockBoundary();  // an empty paragraph
            return;
        }
        if ((name == "td" || name == "th" || name == "tr") && !isOpen("table")) return;
        if (name == "table") {
            // Also from inside a cell, which closes with it.
            closeFirstOf({name}, [](const OpenElement& e) { return e.name == "template" || e.name == "html"; });
        } else if (name == "tr" || name == "tbody" || name == "thead" || name == "tfoot") {
            closeFirstOf({name}, [](const OpenElement& e) { return (e.flags & kTableScope) != 0; });
        } else if (flags & kSpecial) {
            closeFirstOf({name}, [](const OpenElement& e) { return (e.flags & kScopeBoundary) != 0; });
        } else {
            closeFirstOf({name}, [](const OpenElement& e) { return (e.flags & kSpecial) != 0; });
        }
    }

    // The elements a start tag closes without an end tag (the same rules as the prefilter's).
    void closeImplied(const std::string& name, unsigned flags) {
        if (flags & kClosesP) {
            closeFirstOf({"p"}, [](const OpenElement& e) { return (e.flags & kScopeBoundary) || e.name == "button"; });
        }
        const auto listStop = [](const OpenElement& e) {
            return (e.flags & kSpecial) && e.name != "address" && e.name != "div" && e.name != "p";
        };
        const auto tableStop = [](const OpenElement& e) { return (e.flags & kTableScope) != 0; };
        if (name == "li") {
            closeFirstOf({"li"}, listStop);
        } else if (name == "dd" || name == "dt") {
            closeFirstOf({"dd", "dt"}, listStop);
        } else if (name == "td" || name == "th") {
            closeFirstOf({"td", "th"}, tableStop);
        } else if (name == "tr") {
            closeFirstOf({"tr"}, tableStop);
        } else if (name == "thead" || name == "tbody" || name == "tfoot") {
            closeFirstOf({"thead", "tbody", "tfoot"}, tableStop);
        } else if (name == "table") {
            closeFirstOf({"table"}, [](const OpenElement& e) {
                return e.name == "td" || e.name == "th" || e.name == "caption" || e.name == "template";
            });
        } else if (!stack_.empty() && ((name == "option" && stack_.back().name == "option") ||
                                       ((flags & kHeading) && (stack_.back().flags & kHeading)))) {
            pop();
        }
    }

    // A cell joins the open row of its table, or starts one; every cell but a row's first
    // is set off by a tab.
    void startCell() {
        OpenElement* row = nullptr;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].name == "tr") {
                row = &stack_[i];
                break;
            }
            if (stack_[i].flags & kTableScope) break;
        }
        if (row == nullptr) {
            if (!push("tr", flagsOf("tr"))) return;
            row = &stack_.back();
        }
        if (row->cells++ > 0 && visible()) sink_.cellSeparator();
    }

    bool push(std::string name, unsigned flags) {
        if (stack_.size() >= kMaxDepth) return false;  // the prefilter keeps real input far below
        if (visible() && (flags & kBlock)) sink_.blockBoundary();
        if (flags & kHidden) ++hidden_;
        if (flags & kKeepsSpace) ++preformatted_;
        // A line break right after <pre> or <listing> belongs to the markup, not the text.
        skipNewline_ = name == "pre" || name == "listing";
        ++counts_[name];
        stack_.push_back({std::move(name), flags});
        return true;
    }

    void pop() {
        const OpenElement& top = stack_.back();
        if (top.flags & kHidden) {
            --hidden_;
        } else if (visible() && (top.flags & kBlock)) {
            sink_.blockBoundary();
        }
        if (top.flags & kKeepsSpace) --preformatted_;
        --counts_[top.name];
        stack_.pop_back();
    }

    bool isOpen(const std::string& name) const {
        const auto found = counts_.find(name);
        return found != counts_.end() && found->second > 0;
    }

    bool inScope(const std::string& name, bool buttonScope) const {
        if (!isOpen(name)) return false;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].name == name) return true;
            if ((stack_[i].flags & kScopeBoundary) || (buttonScope && stack_[i].name == "button")) return false;
        }
        return false;
    }

    // Pops up to and including the innermost element with one of the names, unless an
    // element for which `stop` holds comes first.
    template <typename Stop>
    void closeFirstOf(std::initializer_list<std::string> names, Stop stop) {
        if (std::none_of(names.begin(), names.end(), [this](const std::string& n) { return isOpen(n); })) return;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (std::find(names.begin(), names.end(), stack_[i].name) != names.end()) {
                while (stack_.size() > i) pop();
                return;
            }
            if (stop(stack_[i])) return;
        }
    }

    static constexpr std::size_t kMaxDepth = 4 * kHtmlMaxOpenElements;

    std::string_view in_;
    std::size_t pos_ = 0;
    TextSink sink_;
    std::vector<OpenElement> stack_;
    std::unordered_map<std::string, int> counts_;
    int hidden_ = 0;
    int preformatted_ = 0;
    bool skipNewline_ = false;
};

// The input stream's line breaks: CR LF and a lone CR become LF, as the parser reads them.
std::string normalizeLineBreaks(std::string text) {
    if (text.find('\r') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

}  // namespace

std::string renderHtmlText(std::string_view html) {
    const std::string input =
        normalizeLineBreaks(isValidUtf8(html) ? prefilterHtml(html) : prefilterHtml(sanitizeUtf8(html)));
    return Renderer(input).run();
}

}  // namespace tarvo
