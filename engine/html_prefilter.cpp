#include "engine/html_prefilter.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace tarvo {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

enum TagFlag : unsigned {
    kDropped = 1u << 0,        // inline tags whose presence does not change the rendered text
    kVoid = 1u << 1,           // never opens an element
    kRawText = 1u << 2,        // content is raw text up to the matching end tag
    kClosesP = 1u << 3,        // the start tag closes an open <p> in button scope
    kScopeBoundary = 1u << 4,  // ends the search for an element "in scope"
    kHeading = 1u << 5,
    kSpecial = 1u << 6,        // stops the search for the element an unknown end tag closes
    kTableScope = 1u << 7,     // table, template, html
};

unsigned tagFlags(std::string_view name) {
    static const std::unordered_map<std::string_view, unsigned> table = [] {
        std::unordered_map<std::string_view, unsigned> flags;
        const auto mark = [&flags](std::initializer_list<std::string_view> names, unsigned flag) {
            for (std::string_view name : names) flags[name] |= flag;
        };
        mark({"a", "abbr", "acronym", "b", "bdi", "bdo", "big", "blink", "cite", "code", "data", "del",
              "dfn", "em", "font", "i", "ins", "kbd", "label", "mark", "nobr", "q", "s", "samp", "small",
              "span", "strike", "strong", "sub", "sup", "time", "tt", "u", "var"},
             kDropped);
        mark({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
              "input", "keygen", "link", "menuitem", "meta", "param", "source", "track", "wbr"},
             kVoid);
        mark({"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}, kRawText);
        mark({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",
              "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav",
              "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing",
              "form", "table", "hr", "xmp", "plaintext"},
             kClosesP);
        mark({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"}, kScopeBoundary);
        mark({"h1", "h2", "h3", "h4", "h5", "h6"}, kHeading);
        mark({"address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center",
              "colgroup", "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
              "footer", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "html",
              "li", "listing", "main", "marquee", "menu", "nav", "noscript", "object", "ol", "p", "plaintext",
              "pre", "section", "select", "summary", "table", "tbody", "td", "template", "tfoot", "th",
              "thead", "tr", "ul", "xmp", "head", "math", "svg", "iframe", "noembed", "noframes"},
             kSpecial);
        mark({"table", "template", "html"}, kTableScope);
        return flags;
    }();
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

struct OpenElement {
    std::string name;
    unsigned flags;
};

// A rough model of the parser's stack of open elements: enough to know how deep the tree
// will get, following the rules that close elements implicitly.
class OpenElements {
public:
    std::size_t depth() const { return stack_.size(); }
    void push(std::string name, unsigned flags) { stack_.push_back({std::move(name), flags}); }

    void beforeStart(std::string_view name, unsigned flags) {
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
        } else if (name == "option" || name == "optgroup") {
            if (!stack_.empty() && stack_.back().name == "option") stack_.pop_back();
        } else if (flags & kHeading) {
            if (!stack_.empty() && (stack_.back().flags & kHeading)) stack_.pop_back();
        }
    }

    void end(std::string_view name, unsigned flags) {
        if (flags & kSpecial) {
            closeFirstOf({name}, [](const OpenElement& e) { return (e.flags & kScopeBoundary) != 0; });
        } else {
            closeFirstOf({name}, [](const OpenElement& e) { return (e.flags & kSpecial) != 0; });
        }
    }

private:
    // Pops up to and including the innermost element named like one of the targets, unless an
    // element for which `stop` holds comes first.
    template <typename Stop>
    void closeFirstOf(std::initializer_list<std::string_view> targets, Stop stop) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const OpenElement& current = stack_[i];
            if (std::find(targets.begin(), targets.end(), current.name) != targets.end()) {
                stack_.resize(i);
                return;
            }
            if (stop(current)) return;
        }
    }

    std::vector<OpenElement> stack_;
};

class Prefilter {
public:
    explicit Prefilter(std::string_view html) : in_(html) { out_.reserve(html.size()); }

    std::string run() {
        while (pos_ < in_.size()) {
            const std::size_t lt = in_.find('<', pos_);
            if (lt == std::string_view::npos) {
                out_.append(in_.substr(pos_));
                break;
            }
            out_.append(in_.substr(pos_, lt - pos_));
            pos_ = lt;
            markup();
        }
        return std::move(out_);
    }

private:
    void copyTo(std::size_t end) {
        end = std::min(end, in_.size());
        out_.append(in_.substr(pos_, end - pos_));
        pos_ = end;
    }

    // Copies up to and including `terminator`, or to the end of the input.
    void copyThrough(std::string_view terminator) {
        const std::size_t found = in_.find(terminator, pos_);
        copyTo(found == std::string_view::npos ? in_.size() : found + terminator.size());
    }

    void markup() {
        const std::string_view rest = in_.substr(pos_);
        if (rest.starts_with("<!--")) {
            comment();
        } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
            copyThrough(">");
        } else if (rest.starts_with("</")) {
            if (rest.size() > 2 && isAsciiLetter(rest[2])) {
                tag(true);
            } else {
                copyThrough(">");
            }
        } else if (rest.size() > 1 && isAsciiLetter(rest[1])) {
            tag(false);
        } else {
            copyTo(pos_ + 1);
        }
    }

    void comment() {
        const std::string_view rest = in_.substr(pos_);
        if (rest.starts_with("<!-->")) return copyTo(pos_ + 5);
        if (rest.starts_with("<!--->")) return copyTo(pos_ + 6);
        std::size_t end = in_.size();
        for (std::string_view closer : {std::string_view("-->"), std::string_view("--!>")}) {
            const std::size_t found = in_.find(closer, pos_ + 4);
            if (found != std::string_view::npos) end = std::min(end, found + closer.size());
        }
        copyTo(end);
    }

    // Finds the end of a tag that starts at pos_: the position after its ">", or npos.
    std::size_t tagEnd(std::size_t nameEnd) const {
        std::size_t i = nameEnd;
        const std::size_t size = in_.size();
        while (i < size) {
            const char c = in_[i];
            if (c == '>') return i + 1;
            if (isTagSpace(c) || c == '/') {
                ++i;
                continue;
            }
            // An attribute name (a leading "=" belongs to it), then an optional value.
            ++i;
            while (i < size && !isTagSpace(in_[i]) && in_[i] != '/' && in_[i] != '>' && in_[i] != '=') ++i;
            std::size_t j = i;
            while (j < size && isTagSpace(in_[j])) ++j;
            if (j >= size || in_[j] != '=') continue;
            ++j;
            while (j < size && isTagSpace(in_[j])) ++j;
            if (j < size && (in_[j] == '"' || in_[j] == '\'')) {
                const std::size_t close = in_.find(in_[j], j + 1);
                if (close == std::string_view::npos) return std::string_view::npos;
                i = close + 1;
            } else {
                while (j < size && !isTagSpace(in_[j]) && in_[j] != '>') ++j;
                i = j;
            }
        }
        return std::string_view::npos;
    }

    void tag(bool endTag) {
        const std::size_t nameStart = pos_ + (endTag ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < in_.size() && !isTagSpace(in_[nameEnd]) && in_[nameEnd] != '/' && in_[nameEnd] != '>') {
            ++nameEnd;
        }
        std::string name(in_.substr(nameStart, nameEnd - nameStart));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        const std::size_t end = tagEnd(nameEnd);
        if (end == std::string_view::npos) {
            copyTo(in_.size());  // a tag cut off by the end of the input is not emitted by the parser either
            return;
        }
        const unsigned flags = tagFlags(name);
        if (flags & kDropped) {
            pos_ = end;
            return;
        }
        if (endTag) {
            auto dropped = dropped_.find(name);
            if (dropped != dropped_.end() && dropped->second > 0) {
                --dropped->second;
                pos_ = end;
                return;
            }
            open_.end(name, flags);
            copyTo(end);
            return;
        }
        if (name == "plaintext") return copyTo(in_.size());
        if (flags & kVoid) return copyTo(end);
        if (flags & kRawText) {
            copyTo(end);
            rawText(name);
            return;
        }
        open_.beforeStart(name, flags);
        if (open_.depth() >= kHtmlMaxOpenElements) {
            ++dropped_[name];
            pos_ = end;
            return;
        }
        open_.push(std::move(name), flags);
        copyTo(end);
    }

    // Copies raw text up to the matching end tag (which the main loop then copies).
    void rawText(std::string_view name) {
        std::size_t i = pos_;
        while (true) {
            i = in_.find("</", i);
            if (i == std::string_view::npos) return copyTo(in_.size());
            const std::size_t after = i + 2 + name.size();
            bool matches = after <= in_.size();
            for (std::size_t k = 0; matches && k < name.size(); ++k) matches = lower(in_[i + 2 + k]) == name[k];
            if (matches && (after == in_.size() || isTagSpace(in_[after]) || in_[after] == '/' || in_[after] == '>')) {
                return copyTo(i);
            }
            i += 2;
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    OpenElements open_;
    std::map<std::string, std::size_t, std::less<>> dropped_;
};

}  // namespace

std::string prefilterHtml(std::string_view html) { return Prefilter(html).run(); }

}  // namespace tarvo
