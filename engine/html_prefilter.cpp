#include "engine/html_prefilter.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/html_scan.h"

namespace tarvo {

namespace {

using html::isAsciiLetter;
using html::lower;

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

// Names the rules below refer to; their ids come first in the tag table.
enum KnownTag : std::uint32_t {
    kTagP, kTagLi, kTagDd, kTagDt, kTagTd, kTagTh, kTagTr, kTagThead, kTagTbody, kTagTfoot,
    kTagTable, kTagOption, kTagButton, kTagCaption, kTagTemplate, kTagAddress, kTagDiv, kKnownTags
};

struct TagInfo {
    std::uint32_t id;
    unsigned flags;
};

struct TagTable {
    std::unordered_map<std::string_view, TagInfo> tags;
    std::uint32_t size = 0;
};

const TagTable& tagTable() {
    static const TagTable table = [] {
        TagTable result;
        const auto mark = [&result](std::initializer_list<std::string_view> names, unsigned flag) {
            for (std::string_view name : names) {
                auto [entry, added] = result.tags.try_emplace(name, TagInfo{result.size, 0});
                if (added) ++result.size;
                entry->second.flags |= flag;
            }
        };
        mark({"p", "li", "dd", "dt", "td", "th", "tr", "thead", "tbody", "tfoot", "table", "option",
              "button", "caption", "template", "address", "div"},
             0);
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
        return result;
    }();
    return table;
}

struct OpenElement {
    std::uint32_t id;
    unsigned flags;
};

// A rough model of the parser's stack of open elements: enough to know how deep the tree
// will get, following the rules that close elements implicitly. Each search is skipped when
// no element it looks for is open, so most tags cost constant time.
class OpenElements {
public:
    std::size_t depth() const { return stack_.size(); }

    void push(TagInfo tag) {
        stack_.push_back({tag.id, tag.flags});
        if (tag.id >= counts_.size()) counts_.resize(tag.id + 1, 0);
        ++counts_[tag.id];
    }

    void beforeStart(TagInfo tag) {
        if (tag.flags & kClosesP) {
            closeFirstOf({kTagP}, [](const OpenElement& e) { return (e.flags & kScopeBoundary) || e.id == kTagButton; });
        }
        const auto listStop = [](const OpenElement& e) {
            return (e.flags & kSpecial) && e.id != kTagAddress && e.id != kTagDiv && e.id != kTagP;
        };
        const auto tableStop = [](const OpenElement& e) { return (e.flags & kTableScope) != 0; };
        switch (tag.id) {
        case kTagLi: closeFirstOf({kTagLi}, listStop); break;
        case kTagDd:
        case kTagDt: closeFirstOf({kTagDd, kTagDt}, listStop); break;
        case kTagTd:
        case kTagTh: closeFirstOf({kTagTd, kTagTh}, tableStop); break;
        case kTagTr: closeFirstOf({kTagTr}, tableStop); break;
        case kTagThead:
        case kTagTbody:
        case kTagTfoot: closeFirstOf({kTagThead, kTagTbody, kTagTfoot}, tableStop); break;
        case kTagTable:
            closeFirstOf({kTagTable}, [](const OpenElement& e) {
                return e.id == kTagTd || e.id == kTagTh || e.id == kTagCaption || e.id == kTagTemplate;
            });
            break;
        default:
            if (!stack_.empty() && ((tag.id == kTagOption && stack_.back().id == kTagOption) ||
                                    ((tag.flags & kHeading) && (stack_.back().flags & kHeading)))) {
                popTo(stack_.size() - 1);
            }
        }
    }

    void end(TagInfo tag) {
        if (tag.flags & kSpecial) {
            closeFirstOf({tag.id}, [](const OpenElement& e) { return (e.flags & kScopeBoundary) != 0; });
        } else {
            closeFirstOf({tag.id}, [](const OpenElement& e) { return (e.flags & kSpecial) != 0; });
        }
    }

private:
    bool anyOpen(std::initializer_list<std::uint32_t> ids) const {
        for (std::uint32_t id : ids) {
            if (id < counts_.size() && counts_[id] > 0) return true;
        }
        return false;
    }

    void popTo(std::size_t size) {
        while (stack_.size() > size) {
            --counts_[stack_.back().id];
            stack_.pop_back();
        }
    }

    // Pops up to and including the innermost element with one of the target ids, unless an
    // element for which `stop` holds comes first.
    template <typename Stop>
    void closeFirstOf(std::initializer_list<std::uint32_t> targets, Stop stop) {
        if (!anyOpen(targets)) return;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const OpenElement& current = stack_[i];
            if (std::find(targets.begin(), targets.end(), current.id) != targets.end()) {
                popTo(i);
                return;
            }
            if (stop(current)) return;
        }
    }

    std::vector<OpenElement> stack_;
    std::vector<std::uint32_t> counts_;  // open elements per id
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

    void comment() { copyTo(html::commentEnd(in_, pos_)); }

    void tag(bool endTag) {
        const std::size_t nameStart = pos_ + (endTag ? 2 : 1);
        const std::size_t nameEnd = html::tagNameEnd(in_, nameStart);
        std::string name(in_.substr(nameStart, nameEnd - nameStart));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        const std::size_t end = html::tagEnd(in_, nameEnd);
        if (end == std::string_view::npos) {
            copyTo(in_.size());  // a tag cut off by the end of the input is not emitted by the parser either
            return;
        }
        const TagInfo tag = lookup(name);
        if (tag.flags & kDropped) {
            pos_ = end;
            return;
        }
        if (endTag) {
            if (tag.id < dropped_.size() && dropped_[tag.id] > 0) {
                --dropped_[tag.id];
                pos_ = end;
                return;
            }
            open_.end(tag);
            copyTo(end);
            return;
        }
        if (name == "plaintext") return copyTo(in_.size());
        if (tag.flags & kVoid) return copyTo(end);
        if (tag.flags & kRawText) {
            copyTo(end);
            rawText(name);
            return;
        }
        open_.beforeStart(tag);
        if (open_.depth() >= kHtmlMaxOpenElements) {
            if (tag.id >= dropped_.size()) dropped_.resize(tag.id + 1, 0);
            ++dropped_[tag.id];
            pos_ = end;
            return;
        }
        open_.push(tag);
        copyTo(end);
    }

    // Known tags have fixed ids; other names get ids of their own for this run.
    TagInfo lookup(const std::string& name) {
        const TagTable& table = tagTable();
        const auto known = table.tags.find(name);
        if (known != table.tags.end()) return known->second;
        const auto [entry, added] = otherIds_.try_emplace(name, table.size + static_cast<std::uint32_t>(otherIds_.size()));
        return TagInfo{entry->second, 0};
    }

    // Copies raw text up to the matching end tag (which the main loop then copies).
    void rawText(std::string_view name) { copyTo(html::rawTextEnd(in_, pos_, name)); }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    OpenElements open_;
    std::vector<std::size_t> dropped_;  // start tags dropped per id, whose end tags go too
    std::unordered_map<std::string, std::uint32_t> otherIds_;
};

}  // namespace

std::string prefilterHtml(std::string_view html) { return Prefilter(html).run(); }

}  // namespace tarvo
