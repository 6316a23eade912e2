// The fragment is parsed by gumbo (after the prefilter has bounded its depth) and the tree is
// walked without recursion. White space follows the normal flow rules: runs of blanks and line
// breaks inside text become one blank, blanks at the start and end of a line disappear, <pre>
// keeps its text as written.
#include "engine/html_to_text.h"

#include <gumbo.h>

#include <memory>
#include <vector>

#include "core/text_codec.h"
#include "engine/html_prefilter.h"

namespace tarvo {

namespace {

bool isBlock(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY: case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_H1:
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR: case GUMBO_TAG_HTML:
    case GUMBO_TAG_LEGEND: case GUMBO_TAG_LI: case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_P: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TR:
    case GUMBO_TAG_UL: case GUMBO_TAG_XMP:
        return true;
    default:
        return false;
    }
}

// Elements that show none of their content.
bool isHidden(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_OBJECT: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_MAP: case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_DATALIST: case GUMBO_TAG_RP:
        return true;
    default:
        return false;
    }
}

bool keepsWhiteSpace(GumboTag tag) {
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_PLAINTEXT;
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

struct GumboDeleter {
    const GumboOptions* options;
    void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

bool isFirstCell(const GumboNode* cell) {
    const GumboNode* row = cell->parent;
    if (row == nullptr) return true;
    for (unsigned i = 0; i < cell->index_within_parent && i < row->v.element.children.length; ++i) {
        const auto* sibling = static_cast<const GumboNode*>(row->v.element.children.data[i]);
        if (sibling->type == GUMBO_NODE_ELEMENT &&
            (sibling->v.element.tag == GUMBO_TAG_TD || sibling->v.element.tag == GUMBO_TAG_TH)) {
            return false;
        }
    }
    return true;
}

void render(const GumboNode* root, TextSink& sink) {
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Frame> stack;
    int preformatted = 0;
    stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboElement& element = frame.node->v.element;
        if (frame.next < element.children.length) {
            const auto* child = static_cast<const GumboNode*>(element.children.data[frame.next++]);
            switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                sink.text(child->v.text.text, preformatted > 0);
                break;
            case GUMBO_NODE_ELEMENT: {
                const GumboTag tag = child->v.element.tag;
                if (isHidden(tag)) break;
                if (tag == GUMBO_TAG_BR) {
                    sink.lineBreak();
                    break;
                }
                if (isBlock(tag)) sink.blockBoundary();
                if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && !isFirstCell(child)) sink.cellSeparator();
                if (keepsWhiteSpace(tag)) ++preformatted;
                stack.push_back({child, 0});
                break;
            }
            default:
                break;  // comments, documents and template contents show nothing
            }
            continue;
        }
        const GumboTag tag = element.tag;
        if (frame.node != root) {
            if (isBlock(tag)) sink.blockBoundary();
            if (keepsWhiteSpace(tag)) --preformatted;
        }
        stack.pop_back();
    }
}

}  // namespace

std::string renderHtmlText(std::string_view html) {
    const std::string input = isValidUtf8(html) ? prefilterHtml(html) : prefilterHtml(sanitizeUtf8(html));
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    std::unique_ptr<GumboOutput, GumboDeleter> output(
        gumbo_parse_with_options(&options, input.data(), input.size()), GumboDeleter{&options});
    if (!output || output->root == nullptr || output->root->type != GUMBO_NODE_ELEMENT) return "";
    TextSink sink;
    render(output->root, sink);
    return sink.take();
}

}  // namespace tarvo
