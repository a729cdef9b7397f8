// The rendered text of an HTML body on gumbo's document tree, in the manner of a browser's
// innerText without style sheets: every element has its default display.
#include "hostlib/http/html_inner_text.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "util/stop_request.h"

namespace kolvane {

namespace {

// How an element takes part in the text.
enum class Display { Inline, Block, Paragraph, Hidden, Cell, LineBreak, Preformatted };

Display DisplayOf(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_BR:
            return Display::LineBreak;
        case GUMBO_TAG_P:
            return Display::Paragraph;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return Display::Cell;
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_TEXTAREA:
            return Display::Preformatted;
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_MAP:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_INPUT:
            return Display::Hidden;
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_BODY:
            return Display::Block;
        default:
            return Display::Inline;
    }
}

bool IsCollapsibleSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Collects the text: required line breaks between blocks collapse to the largest one asked
// for, and vanish at the start and the end; collapsible white space becomes one blank between
// words and vanishes at line starts and ends.
class TextCollector {
  public:
    // Text of a normal element: white space collapses.
    void AddFlowText(std::string_view text) {
        for (const char c : text) {
            if (IsCollapsibleSpace(c)) {
                pendingSpace_ = true;
                continue;
            }
            BeginContent();
            if (pendingSpace_ && !atLineStart_) out_.push_back(' ');
            pendingSpace_ = false;
            out_.push_back(c);
            atLineStart_ = false;
        }
    }
    // Text of a preformatted element: kept as it is, its line feeds becoming CR LF.
    void AddPreformattedText(std::string_view text) {
        if (text.empty()) return;
        BeginContent();
        pendingSpace_ = false;
        for (const char c : text) {
            if (c == '\r') continue;
            if (c == '\n') {
                out_ += "\r\n";
                atLineStart_ = true;
            } else {
                out_.push_back(c);
                atLineStart_ = false;
            }
        }
    }
    // A forced line break (<br>): always written, even twice in a row.
    void AddLineBreak() {
        BeginContent();
        out_ += "\r\n";
        atLineStart_ = true;
        pendingSpace_ = false;
    }
    // A TAB between two cells of a row.
    void AddCellSeparator() {
        BeginContent();
        out_.push_back('\t');
        atLineStart_ = false;
        pendingSpace_ = false;
    }
    // Asks for [count] line breaks before whatever content comes next.
    void RequireLineBreaks(int count) {
        requiredBreaks_ = std::max(requiredBreaks_, count);
        pendingSpace_ = false;
    }
    std::string Take() { return std::move(out_); }

  private:
    void BeginContent() {
        if (requiredBreaks_ > 0 && !out_.empty()) {
            // A line already ended by a forced break needs one break fewer.
            for (int i = atLineStart_ ? 1 : 0; i < requiredBreaks_; ++i) out_ += "\r\n";
            atLineStart_ = true;
            pendingSpace_ = false;
        }
        requiredBreaks_ = 0;
    }

    std::string out_;
    int requiredBreaks_ = 0;
    bool pendingSpace_ = false;
    bool atLineStart_ = true;
};

const GumboNode* FindBody(const GumboNode* root) {
    if (root == nullptr || root->type != GUMBO_NODE_ELEMENT) return nullptr;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) {
            return child;
        }
    }
    return nullptr;
}

// Whether [node] has an element sibling before it that is a table cell.
bool FollowsCell(const GumboNode* node) {
    const GumboNode* parent = node->parent;
    if (parent == nullptr || parent->type != GUMBO_NODE_ELEMENT) return false;
    const GumboVector& siblings = parent->v.element.children;
    for (unsigned i = 0; i < node->index_within_parent && i < siblings.length; ++i) {
        const auto* sibling = static_cast<const GumboNode*>(siblings.data[i]);
        if (sibling->type == GUMBO_NODE_ELEMENT && DisplayOf(sibling->v.element.tag) == Display::Cell) {
            return true;
        }
    }
    return false;
}

// Walks the body without recursion (documents can nest deeply), entering each element and
// leaving it after its children.
void CollectText(const GumboNode* body, TextCollector& collector) {
    struct Frame {
        const GumboNode* node;
        unsigned nextChild;
        Display display;
        bool preformatted;
    };
    std::vector<Frame> stack;
    stack.push_back({body, 0, Display::Block, false});
    StopPoll poll;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboVector& children = frame.node->v.element.children;
        if (frame.nextChild >= children.length) {
            if (frame.display == Display::Block) collector.RequireLineBreaks(1);
            if (frame.display == Display::Paragraph) collector.RequireLineBreaks(2);
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[frame.nextChild++]);
        const bool preformatted = frame.preformatted;
        poll.Tick();
        switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                if (preformatted) {
                    collector.AddPreformattedText(child->v.text.text);
                } else {
                    collector.AddFlowText(child->v.text.text);
                }
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const Display display = DisplayOf(child->v.element.tag);
                if (display == Display::Hidden) break;
                if (display == Display::LineBreak) {
                    collector.AddLineBreak();
                    break;
                }
                if (display == Display::Block || display == Display::Preformatted) {
                    collector.RequireLineBreaks(1);
                }
                if (display == Display::Paragraph) collector.RequireLineBreaks(2);
                if (display == Display::Cell && FollowsCell(child)) collector.AddCellSeparator();
                const Display closing =
                    display == Display::Preformatted ? Display::Block : display;
                stack.push_back({child, 0, closing,
                                 preformatted || display == Display::Preformatted});
                break;
            }
            default:
                break;  // comments and the document node show nothing
        }
    }
}

// The deepest nesting handed to the parser. Its tree building slows down with the depth of
// the open elements far faster than linearly (20,000 nested elements take a second, 300,000
// hours), so, as browsers do, elements are not nested deeper than this: an element that would
// go deeper becomes a sibling of the deepest one instead.
constexpr std::size_t kMaxNesting = 512;

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The lower-case tag name at [at] (letters and digits).
std::string TagNameAt(std::string_view html, std::size_t at) {
    std::string name;
    while (at < html.size() && (IsAsciiLetter(html[at]) || (html[at] >= '0' && html[at] <= '9'))) {
        name.push_back(static_cast<char>(html[at] | 0x20));
        ++at;
    }
    return name;
}

bool IsVoidElement(std::string_view name) {
    static constexpr std::string_view kVoid[] = {"area",  "base", "br",    "col",   "embed",
                                                 "hr",    "img",  "input", "link",  "meta",
                                                 "param", "source", "track", "wbr", "keygen"};
    for (const std::string_view entry : kVoid) {
        if (entry == name) return true;
    }
    return false;
}

bool IsRawTextElement(std::string_view name) {
    static constexpr std::string_view kRaw[] = {"script", "style",   "textarea", "title",
                                                "xmp",    "iframe", "noembed",  "noframes"};
    for (const std::string_view entry : kRaw) {
        if (entry == name) return true;
    }
    return false;
}

// The position after the first "</[name]" at or after [from] (case ignored), or the end.
std::size_t AfterEndTag(std::string_view html, std::size_t from, std::string_view name) {
    for (std::size_t at = html.find("</", from); at != std::string_view::npos;
         at = html.find("</", at + 2)) {
        if (TagNameAt(html, at + 2) == name) return at + 2 + name.size();
    }
    return html.size();
}

// [html] with an end tag for the deepest open element inserted before every start tag that
// would nest deeper than kMaxNesting, found by a light scan of the tags (void elements and
// self-closing tags open nothing; an end tag closes up to the nearest open element of its
// name; comments and the content of raw-text elements hold no tags). A page that nests less
// comes back as it is.
std::string LimitNesting(std::string_view html) {
    std::vector<std::string> open;
    std::string out;
    std::size_t copied = 0;
    StopPoll poll;
    for (std::size_t at = html.find('<'); at != std::string_view::npos && at + 1 < html.size();
         at = html.find('<', at + 1)) {
        poll.Tick();
        const char next = html[at + 1];
        if (next == '!' && html.compare(at, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", at + 4);
            if (end == std::string_view::npos) break;
            at = end + 2;
            continue;
        }
        const std::size_t close = html.find('>', at);
        if (close == std::string_view::npos) break;
        if (next == '/') {
            const std::string name = TagNameAt(html, at + 2);
            for (std::size_t depth = open.size(); depth > 0; --depth) {
                if (open[depth - 1] == name) {
                    open.resize(depth - 1);
                    break;
                }
            }
        } else if (IsAsciiLetter(next)) {
            std::string name = TagNameAt(html, at + 1);
            if (IsRawTextElement(name)) {
                at = AfterEndTag(html, close + 1, name);
                continue;
            }
            if (name == "plaintext") break;
            const bool selfClosing = html[close - 1] == '/';
            if (!IsVoidElement(name) && !selfClosing) {
                if (open.size() >= kMaxNesting) {
                    // The deepest element is closed first, so this one becomes its sibling.
                    out.append(html, copied, at - copied);
                    out += "</" + open.back() + ">";
                    copied = at;
                    open.back() = std::move(name);
                } else {
                    open.push_back(std::move(name));
                }
            }
        }
        at = close;
    }
    if (copied == 0) return std::string(html);
    out.append(html, copied, std::string_view::npos);
    return out;
}

struct OutputDeleter {
    void operator()(GumboOutput* output) const {
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

}  // namespace

std::string BodyInnerText(std::string_view html) {
    const std::string limited = LimitNesting(html);
    ThrowIfStopRequested();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the parse errors are of no use here; do not record them
    const std::unique_ptr<GumboOutput, OutputDeleter> output(
        gumbo_parse_with_options(&options, limited.data(), limited.size()));
    if (output == nullptr) return {};
    const GumboNode* body = FindBody(output->root);
    if (body == nullptr) return {};
    TextCollector collector;
    CollectText(body, collector);
    return collector.Take();
}

}  // namespace kolvane
