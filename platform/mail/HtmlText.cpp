// HTML to styled runs with libxml2's HTML parser (network off) and a walk that keeps a stack
// of styles instead of recursing; and the way back with one span per styled run.
#include "platform/mail/HtmlText.h"

#include "platform/foundation/XmlEscape.h"
#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"
#include "platform/mail/internal/HtmlDocument.h"
#include "platform/mail/internal/HtmlSafety.h"

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>

namespace mail {

namespace {

using namespace mail::internal;

// Turns HTML into styled runs and runs back into HTML. htmlToRuns() walks the parsed tree with two
// parallel stacks; styleFor() derives an element's style from its parent's, first by tag and then
// by its style attribute through applyCss(). RunBuilder receives text, line breaks and block edges
// in document order and decides which blanks and breaks show, until take() ends the build.
// runsToHtml() opens and closes its tags within each run, so no state passes from one run to the
// next.
std::string attribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// Accepts the names below, #rgb, #rrggbb and rgb() with three whole numbers. Anything else gives
// nullopt, on which the callers keep the inherited colour.
std::optional<std::uint32_t> parseColor(std::string_view text)
{
    std::string value = lowerAscii(trim(text));
    static const std::map<std::string, std::uint32_t, std::less<>> kNamed = { { "black", 0x000000 },
        { "white", 0xFFFFFF }, { "red", 0xFF0000 }, { "green", 0x008000 }, { "blue", 0x0000FF },
        { "gray", 0x808080 }, { "grey", 0x808080 }, { "yellow", 0xFFFF00 }, { "orange", 0xFFA500 },
        { "purple", 0x800080 }, { "silver", 0xC0C0C0 }, { "maroon", 0x800000 },
        { "navy", 0x000080 }, { "teal", 0x008080 } };
    if (auto it = kNamed.find(value); it != kNamed.end())
        return it->second;
    if (value.starts_with("#")) {
        std::string hex = value.substr(1);
        // The short form doubles each digit: #f80 becomes ff8800.
        if (hex.size() == 3)
            hex = { hex[0], hex[0], hex[1], hex[1], hex[2], hex[2] };
        std::uint32_t color = 0;
        auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), color, 16);
        // The pointer check refuses trailing characters, which from_chars alone lets pass:
        // "12345g" stops after five digits without an error.
        if (hex.size() == 6 && ec == std::errc() && p == hex.data() + hex.size())
            return color;
        return std::nullopt;
    }
    if (value.starts_with("rgb(") && value.ends_with(")")) {
        std::uint32_t color = 0;
        // Cuts the four characters of "rgb(" and the closing bracket, five in all.
        std::string_view inner = std::string_view(value).substr(4, value.size() - 5);
        for (int i = 0; i < 3; ++i) {
            std::size_t comma = inner.find(',');
            std::string_view part = trim(inner.substr(0, comma));
            int channel = 0;
            auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), channel);
            if (ec != std::errc() || p != part.data() + part.size() || channel < 0 || channel > 255)
                return std::nullopt;
            // Each channel pushes the earlier ones up: 255, 128, 0 goes 0xFF, 0xFF80, 0xFF8000.
            color = (color << 8) | static_cast<std::uint32_t>(channel);
            // A comma must follow the first two numbers and none the third, so rgb(1,2) and
            // rgb(1,2,3,4) are both refused.
            if ((comma == std::string_view::npos) != (i == 2))
                return std::nullopt;
            if (comma != std::string_view::npos)
                inner = inner.substr(comma + 1);
        }
        return color;
    }
    return std::nullopt;
}

// A size in another unit, or without one, gives nullopt, and applyCss() then leaves the inherited
// size in place.
std::optional<double> parseSize(std::string_view text)
{
    std::string value = lowerAscii(trim(text));
    double factor = 1.0;
    if (value.ends_with("px")) {
        value.resize(value.size() - 2);
    } else if (value.ends_with("pt")) {
        value.resize(value.size() - 2);
        // A CSS point is 4/3 of a CSS pixel, so 12pt comes out as 16.
        factor = 4.0 / 3.0;
    } else {
        return std::nullopt;
    }
    double size = 0;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
    // The upper limit is tested on the number as written, before the factor: 900pt passes and
    // gives 1200.
    if (ec != std::errc() || p != value.data() + value.size() || size <= 0 || size > 1000)
        return std::nullopt;
    return size * factor;
}

// Changes `style` in place, one declaration after the other, so a later usable value for a
// property replaces an earlier one. Other properties are passed over.
void applyCss(TextStyle& style, std::string_view css)
{
    std::size_t start = 0;
    while (start <= css.size()) {
        std::size_t end = css.find(';', start);
        std::string_view declaration
            = css.substr(start, (end == std::string_view::npos ? css.size() : end) - start);
        // One past the end stops the loop after the last declaration; with css.size() itself the
        // loop condition would hold forever.
        start = end == std::string_view::npos ? css.size() + 1 : end + 1;
        std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string property = lowerAscii(trim(declaration.substr(0, colon)));
        std::string value = lowerAscii(trim(declaration.substr(colon + 1)));
        // A value such as normal clears the flag, which lets a span take back the bold of the
        // element around it.
        if (property == "font-weight")
            style.bold = value == "bold" || value == "bolder" || value == "700" || value == "800"
                || value == "900";
        else if (property == "font-style")
            style.italic = value == "italic" || value == "oblique";
        else if (property == "text-decoration" || property == "text-decoration-line")
            style.underline = value.find("underline") != std::string::npos;
        else if (property == "color") {
            if (auto color = parseColor(value))
                style.color = color;
        } else if (property == "font-size") {
            if (auto size = parseSize(value))
                style.fontSize = size;
        }
    }
}

// htmlToRuns() starts a new line before and after these, unless the text is at the start of one
// already.
bool isBlock(std::string_view name)
{
    static constexpr std::string_view kBlocks[] = { "p", "div", "tr", "li", "h1", "h2", "h3", "h4",
        "h5", "h6", "blockquote", "pre", "hr", "table", "ul", "ol", "dl", "dd", "dt" };
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// The walk does not enter these, so neither script source nor a title shows up as text.
bool isSkipped(std::string_view name)
{
    return name == "script" || name == "style" || name == "head" || name == "title"
        || name == "noscript" || name == "template";
}

// Collapses blanks across calls: a blank is held back in pendingSpace_ until more text follows on
// the same line. "a " and then " b" from another element give "a b", with the space in the first
// one's style. atLineStart_ is true after a line break and before the first text.
class RunBuilder {
public:
    void text(std::string_view content, const TextStyle& style, bool preformatted)
    {
        auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        std::size_t i = 0;
        while (i < content.size()) {
            if (!preformatted && isBlank(content[i])) {
                // The blank belongs to the text before it, as a browser draws it.
                if (!pendingSpace_)
                    pendingStyle_ = style;
                pendingSpace_ = true;
                ++i;
                continue;
            }
            // At the start of a line the held blank is dropped, so source indentation between two
            // blocks does not show.
            if (pendingSpace_ && !atLineStart_)
                append(" ", pendingStyle_);
            pendingSpace_ = false;
            // A word (preformatted, all the rest) goes in at once: a long text is appended in
            // pieces, not a character at a time.
            std::size_t end = i + 1;
            // In preformatted text this runs to the end of the content, and its line breaks stay
            // in the run as "\n".
            while (end < content.size() && (preformatted || !isBlank(content[end])))
                ++end;
            append(content.substr(i, end - i), style);
            // True only for preformatted content, as other words end before a blank. It keeps a
            // following block edge from adding a second break.
            atLineStart_ = content[end - 1] == '\n';
            i = end;
        }
    }

    void lineBreak(const TextStyle& style)
    {
        // A blank before a break is dropped: "a <br>b" gives "a\nb".
        pendingSpace_ = false;
        append("\n", style);
        atLineStart_ = true;
    }

    // A block starts on a line of its own, without an empty line before the first.
    void blockEdge(const TextStyle& style)
    {
        pendingSpace_ = false;
        // The end of one block and the start of the next both come here; the second finds
        // atLineStart_ set and adds nothing, so <p>a</p><p>b</p> gives "a\nb".
        if (!atLineStart_ && !runs_.empty())
            lineBreak(style);
    }

    // Ends the build: the runs are moved out, and a blank still held back is lost.
    std::vector<TextRun> take()
    {
        // A break at the very end shows nothing.
        while (!runs_.empty() && runs_.back().text.ends_with("\n")) {
            // Removing an emptied run lets the loop go on into the one before it, since closing
            // breaks may be spread over runs of different styles.
            runs_.back().text.pop_back();
            if (runs_.back().text.empty())
                runs_.pop_back();
        }
        for (TextRun& run : runs_)
            run.text = sanitizeUtf8(run.text);
        return std::move(runs_);
    }

private:
    void append(std::string_view text, const TextStyle& style)
    {
        // Text of an unchanged style joins the last run, so two neighbouring runs differ in style.
        if (runs_.empty() || !(runs_.back().style == style))
            runs_.push_back({ {}, style });
        runs_.back().text.append(text);
    }

    std::vector<TextRun> runs_;
    bool pendingSpace_ = false;
    TextStyle pendingStyle_;
    bool atLineStart_ = true;
};

// Holds the values already worked out for `node`, which its children inherit.
struct Frame {
    xmlNode* node;
    TextStyle style;
    bool preformatted;
};

// Takes the parent's style by value, so the changes reach the element's descendants but not its
// siblings.
TextStyle styleFor(xmlNode* node, std::string_view name, TextStyle style)
{
    if (name == "b" || name == "strong" || name == "h1" || name == "h2" || name == "h3"
        || name == "th")
        style.bold = true;
    if (name == "i" || name == "em" || name == "cite")
        style.italic = true;
    if (name == "u" || name == "ins")
        style.underline = true;
    if (name == "a") {
        std::string href = attribute(node, "href");
        // A link that is not allowed leaves the surrounding one, if any, in force; the text is
        // kept either way.
        if (isAllowedLink(href))
            style.link = normalizedUrl(href);
    }
    if (name == "font") {
        if (auto color = parseColor(attribute(node, "color")))
            style.color = color;
        std::string size(trim(attribute(node, "size")));
        static constexpr double kFontSizes[] = { 10, 13, 16, 18, 24, 32, 48 };
        // A single digit from 1 to 7 picks the entry: 3 gives kFontSizes[2], which is 16. A
        // relative size such as +1 changes nothing.
        if (size.size() == 1 && size[0] >= '1' && size[0] <= '7')
            style.fontSize = kFontSizes[size[0] - '1'];
    }
    // Comes last so that the style attribute overrides the tag: a b element with
    // font-weight:normal is not bold.
    std::string css = attribute(node, "style");
    if (!css.empty())
        applyCss(style, css);
    return style;
}

}  // namespace

std::vector<TextRun> htmlToRuns(std::string_view html)
{
    if (html.empty())
        return {};
    const HtmlDocument doc = parseHtmlDocument(sanitizeUtf8(html));
    xmlNode* root = htmlRoot(doc);
    if (!root)
        return {};
    RunBuilder builder;
    // Each frame is an element whose children are being walked; its style applies to them.
    std::vector<Frame> stack;
    stack.push_back({ root, TextStyle {}, false });
    // Runs in step with `stack`: the top is the next child to visit of the top frame, null once
    // they are done. Both must be pushed and popped together.
    std::vector<xmlNode*> cursor { root->children };
    while (!stack.empty()) {
        xmlNode* node = cursor.back();
        Frame& frame = stack.back();
        if (!node) {
            std::string_view name
                = frame.node->name ? reinterpret_cast<const char*>(frame.node->name) : "";
            // Text after the block needs a line of its own too: <div>a</div>b gives "a\nb".
            if (isBlock(name))
                builder.blockEdge(frame.style);
            stack.pop_back();
            cursor.pop_back();
            continue;
        }
        // Moved on before the node is handled, because the branches below leave by continue and
        // would otherwise meet the same node again.
        cursor.back() = node->next;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                builder.text(
                    reinterpret_cast<const char*>(node->content), frame.style, frame.preformatted);
            continue;
        }
        if (node->type != XML_ELEMENT_NODE || !node->name)
            continue;
        std::string_view name = reinterpret_cast<const char*>(node->name);
        if (isSkipped(name))
            continue;
        if (name == "br") {
            builder.lineBreak(frame.style);
            continue;
        }
        if (name == "img") {
            // The alternative text stands in for the picture, with its blanks collapsed even
            // inside pre.
            std::string alt = attribute(node, "alt");
            builder.text(alt, frame.style, false);
            continue;
        }
        TextStyle style = styleFor(node, name, frame.style);
        bool preformatted = frame.preformatted || name == "pre";
        // The break before a block carries the parent's style, the one after it the block's own.
        if (isBlock(name))
            builder.blockEdge(frame.style);
        // The push may move the stack's storage, so `frame` must not be used from here on.
        stack.push_back({ node, style, preformatted });
        cursor.push_back(node->children);
    }
    return builder.take();
}

// Tags open in a fixed order (a, span, b, i, u), and `closing` grows at its front, so they close
// in reverse.
std::string runsToHtml(const std::vector<TextRun>& runs)
{
    std::string out = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
    for (const TextRun& run : runs) {
        const TextStyle& style = run.style;
        std::string closing;
        // Checked again because the runs may come from a caller rather than from htmlToRuns(). A
        // refused link leaves its text and other styles.
        if (!style.link.empty() && isAllowedLink(style.link)) {
            out += "<a href=\"";
            foundation::appendXmlEscaped(out, style.link, foundation::kXmlEscapeDoubleQuote);
            out += "\">";
            closing = "</a>" + closing;
        }
        std::string css;
        char buffer[64];
        if (style.color) {
            // The mask holds the number to six digits whatever the top byte contains; 0xFF gives
            // #0000ff.
            std::snprintf(buffer, sizeof buffer, "color:#%06x;", *style.color & 0xFFFFFF);
            css += buffer;
        }
        if (style.fontSize) {
            std::snprintf(buffer, sizeof buffer, "font-size:%gpx;", *style.fontSize);
            css += buffer;
        }
        if (!css.empty()) {
            // The CSS consists of fixed names and formatted numbers, so it needs no escaping
            // between the quotes.
            out += "<span style=\"" + css + "\">";
            closing = "</span>" + closing;
        }
        if (style.bold) {
            out += "<b>";
            closing = "</b>" + closing;
        }
        if (style.italic) {
            out += "<i>";
            closing = "</i>" + closing;
        }
        if (style.underline) {
            out += "<u>";
            closing = "</u>" + closing;
        }
        // Going byte by byte suits UTF-8: the bytes of a multi-byte character are all above 0x7F
        // and match no case.
        for (char c : sanitizeUtf8(run.text)) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\n':
                out += "<br>";
                break;
            default:
                out += c;
            }
        }
        out += closing;
    }
    out += "</body></html>";
    return out;
}

// Styles and link targets are left out; line breaks stay as "\n".
std::string runsText(const std::vector<TextRun>& runs)
{
    std::string out;
    for (const TextRun& run : runs)
        out += run.text;
    return out;
}

}  // namespace mail
