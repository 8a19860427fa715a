// The body renderings shared by parsed messages and IMAP messages (which fetch only the parts
// textParts() names): an HTML fragment of the shown text followed by the attachment list, and
// the plain text flattened from it with libxml2.
#include "platform/mail/MessageParser.h"

#include "platform/foundation/TextUnits.h"
#include "platform/foundation/XmlEscape.h"
#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"
#include "platform/mail/internal/HtmlDocument.h"
#include "platform/mail/internal/PartRules.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace mail {

namespace {

using namespace mail::internal;

// Plain text as one preformatted block, escaped, its lines as they are (the style sheet's
// pre-wrap wraps long ones). A page engine lays out a <pre> of any length in time linear in the
// text, as its own text view does; a paragraph broken by a <br/> per line costs it far more on
// a long log.
std::string plainToHtml(std::string_view text)
{
    std::string out;
    if (text.empty())
        return out;
    out.reserve(text.size() + text.size() / 16 + 16);
    out += "<pre>";
    // libxml2 reads at most 10 MB of text in one run (the sanitiser and the plain renderings
    // parse this again) and stops the document there: an empty inline element every megabyte
    // keeps a long text whole, whether it has line breaks or not. It shows nothing.
    constexpr std::size_t kTextRunBytes = 1024 * 1024;
    // A line is escaped in pieces of this much at most, each ending before a UTF-8 character
    // starts, so a run ends between characters and never inside an escape.
    constexpr std::size_t kPieceBytes = 64 * 1024;
    std::size_t lastBreak = out.size();
    const auto endRunIfLong = [&] {
        if (out.size() - lastBreak > kTextRunBytes) {
            out += "<span></span>";
            lastBreak = out.size();
        }
    };
    // HTML drops one line break right after <pre>; a text that begins with an empty line
    // keeps it.
    if (text.starts_with('\n') || text.starts_with("\r\n"))
        out += '\n';
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        std::string_view line
            = text.substr(pos, (eol == std::string_view::npos ? text.size() : eol) - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty()) {
            std::size_t cut = std::min(line.size(), kPieceBytes);
            while (cut < line.size() && cut > 1
                && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            foundation::appendXmlEscaped(
                out, line.substr(0, cut), foundation::kXmlEscapeDoubleQuote);
            line.remove_prefix(cut);
            endRunIfLong();
        }
        if (eol == std::string_view::npos)
            break;
        out += '\n';
        pos = eol + 1;
        endRunIfLong();
    }
    out += "</pre>";
    return out;
}

char lowerChar(char c)
{
    return lowerAsciiChar(c);
}

// `what` is lower case.
bool matchesAt(std::string_view text, std::size_t at, std::string_view what)
{
    for (std::size_t k = 0; k < what.size(); ++k)
        if (lowerChar(text[at + k]) != what[k])
            return false;
    return true;
}

std::size_t findIgnoringCase(std::string_view text, std::string_view what, std::size_t from = 0)
{
    if (what.empty() || text.size() < what.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i)
        if (lowerChar(text[i]) == what[0] && matchesAt(text, i, what))
            return i;
    return std::string_view::npos;
}

std::size_t rfindIgnoringCase(std::string_view text, std::string_view what)
{
    if (text.size() < what.size())
        return std::string_view::npos;
    for (std::size_t i = text.size() - what.size() + 1; i-- > 0;)
        if (matchesAt(text, i, what))
            return i;
    return std::string_view::npos;
}

// The charset a document's own <meta> names, looked for in its first 4 KB.
std::string metaCharset(std::string_view html)
{
    std::string_view head = html.substr(0, std::min<std::size_t>(html.size(), 4096));
    std::size_t at = findIgnoringCase(head, "charset=");
    if (at == std::string_view::npos)
        return {};
    std::size_t start = at + 8;
    while (start < head.size() && (head[start] == '"' || head[start] == '\''))
        ++start;
    std::size_t end = start;
    while (end < head.size()
        && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-'
            || head[end] == '_'))
        ++end;
    return std::string(head.substr(start, end - start));
}

// The content of <body>, or the document without its head when it has no body element.
std::string cutToBody(std::string_view html)
{
    std::size_t open = findIgnoringCase(html, "<body");
    if (open != std::string_view::npos) {
        std::size_t start = html.find('>', open);
        if (start == std::string_view::npos)
            return {};
        std::string_view rest = html.substr(start + 1);
        std::size_t close = rfindIgnoringCase(rest, "</body");
        return std::string(close == std::string_view::npos ? rest : rest.substr(0, close));
    }
    std::string_view rest = html;
    std::size_t headEnd = findIgnoringCase(rest, "</head>");
    if (headEnd != std::string_view::npos)
        rest = rest.substr(headEnd + 7);
    std::size_t htmlOpen = findIgnoringCase(rest, "<html");
    if (htmlOpen != std::string_view::npos && htmlOpen < 64) {
        std::size_t end = rest.find('>', htmlOpen);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::size_t htmlClose = rfindIgnoringCase(rest, "</html");
    if (htmlClose != std::string_view::npos)
        rest = rest.substr(0, htmlClose);
    return std::string(rest);
}

std::string sizeText(std::uint64_t bytes)
{
    char buffer[32];
    if (bytes < 1024)
        std::snprintf(buffer, sizeof buffer, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(buffer, sizeof buffer, "%.0f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return buffer;
}

class HtmlRenderer {
public:
    explicit HtmlRenderer(const PartText& text)
        : text_(text)
    {
    }

    void render(const Part& part)
    {
        switch (part.kind) {
        case PartKind::Message:
            return;
        case PartKind::Single:
            if (isBodyText(part))
                renderText(part);
            return;
        case PartKind::Multipart:
            if (part.mimeType == "multipart/alternative") {
                if (const Part* chosen = preferredAlternative(part))
                    render(*chosen);
                return;
            }
            for (std::size_t i = 0; i < part.children.size(); ++i) {
                if (part.mimeType == "multipart/related" && i > 0)
                    break;
                render(part.children[i]);
            }
            return;
        }
    }

    std::string take() { return std::move(out_); }

private:
    void renderText(const Part& part)
    {
        std::optional<std::string> bytes = text_(part);
        if (!bytes)
            return;
        // Text parts shown one after another stand on lines of their own (a plain one is a
        // block of its own already).
        const bool plain = part.mimeType != "text/html";
        if (!out_.empty() && !plain && !lastWasPlain_)
            out_ += "<br/>";
        lastWasPlain_ = plain;
        if (!plain) {
            std::string declared = part.charset.empty() ? metaCharset(*bytes) : part.charset;
            out_ += cutToBody(toUtf8Detecting(*bytes, declared));
        } else {
            std::string utf8 = toUtf8Detecting(*bytes, part.charset);
            out_ += plainToHtml(utf8);
        }
    }

    const PartText& text_;
    std::string out_;
    bool lastWasPlain_ = false;
};

bool isBlockElement(const xmlChar* name)
{
    static constexpr const char* kBlocks[] = { "p", "div", "br", "tr", "li", "h1", "h2", "h3", "h4",
        "h5", "h6", "blockquote", "pre", "hr", "table", "ul", "ol", "dd", "dt", "section",
        "article", "header", "footer", "address", "center" };
    for (const char* block : kBlocks)
        if (xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(block)) == 0)
            return true;
    return false;
}

bool isSkippedElement(const xmlChar* name)
{
    static constexpr const char* kSkipped[] = { "script", "style", "head", "title", "noscript" };
    for (const char* skipped : kSkipped)
        if (xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(skipped)) == 0)
            return true;
    return false;
}

bool isElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE
        && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// How a walk of the tree turns elements into line breaks.
enum class Breaks {
    // A line break around each block element (the preview's flattening).
    AroundBlocks,
    // As a reader sees the page: a line per <br>, a block starts a line, a paragraph stands
    // apart by an empty line, and the source's own line breaks are blanks except in <pre>.
    AsShown,
};

// Text of the tree; iterative, so the depth of the document does not matter.
std::string flattenTree(xmlNode* root, Breaks breaks)
{
    std::string out;
    int preDepth = 0;
    const bool shown = breaks == Breaks::AsShown;
    auto startLine = [&out] {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    };
    auto blockEdge = [&](xmlNode* element) {
        if (!shown) {
            out += '\n';
        } else if (isElement(element, "p")) {
            startLine();
            out += '\n';
        } else if (!isElement(element, "br")) {
            startLine();
        }
    };
    xmlNode* node = root;
    while (node) {
        bool descend = false;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content) {
                std::size_t from = out.size();
                out += reinterpret_cast<const char*>(node->content);
                if (shown && preDepth == 0)
                    std::replace_if(
                        out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                        [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
            }
        } else if (node->type == XML_ELEMENT_NODE) {
            if (isSkippedElement(node->name)) {
                descend = false;
            } else {
                if (shown && isElement(node, "br"))
                    out += '\n';
                if (isBlockElement(node->name))
                    blockEdge(node);
                descend = node->children != nullptr;
                if (descend && isElement(node, "pre"))
                    ++preDepth;
            }
        }
        if (descend) {
            node = node->children;
            continue;
        }
        while (node && !node->next) {
            node = node->parent;
            if (node == root || !node)
                return out;
            if (node->type == XML_ELEMENT_NODE && isBlockElement(node->name))
                blockEdge(node);
            if (isElement(node, "pre"))
                --preDepth;
        }
        if (node == root)
            break;
        if (node)
            node = node->next;
    }
    return out;
}

// Blanks collapsed inside each line, lines trimmed, at most one empty line in a row.
std::string tidyLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t emptyLines = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        std::string_view line
            = text.substr(pos, (eol == std::string_view::npos ? text.size() : eol) - pos);
        // The line's words, one blank between them.
        bool lineEmpty = true;
        bool pending = false;
        for (char c : line) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                pending = !lineEmpty;
                continue;
            }
            if (lineEmpty) {
                if (!out.empty())
                    out += emptyLines > 0 ? "\n\n" : "\n";
                emptyLines = 0;
                lineEmpty = false;
            } else if (pending) {
                out += ' ';
            }
            pending = false;
            out += c;
        }
        if (lineEmpty)
            ++emptyLines;
        if (eol == std::string_view::npos)
            break;
        pos = eol + 1;
    }
    return out;
}

// The text of an HTML fragment before its blanks are settled; no-break spaces are blanks.
std::string flatText(std::string_view html, Breaks breaks)
{
    if (html.empty())
        return {};
    std::string wrapped = "<html><body>";
    wrapped.append(html);
    wrapped += "</body></html>";
    const HtmlDocument doc = parseHtmlDocument(wrapped, true, true);
    xmlNode* root = htmlRoot(doc);
    if (!root)
        return {};
    std::string text = flattenTree(root, breaks);
    if (!foundation::isValidUtf8(text))
        text = sanitizeUtf8(text);
    // In place: each no-break space (two bytes) becomes one blank.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            text[kept++] = ' ';
            ++i;
        } else {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
    return text;
}

std::string flatten(std::string_view html, bool collapse, Breaks breaks = Breaks::AroundBlocks)
{
    std::string text = flatText(html, breaks);
    return collapse ? collapseSpaces(text) : tidyLines(text);
}

}  // namespace

std::string renderHtmlBody(const Part& root, const PartText& text)
{
    HtmlRenderer renderer(text);
    renderer.render(root);
    std::string out = renderer.take();
    std::vector<const Part*> attachments = root.attachments();
    if (!attachments.empty()) {
        out += "<hr/>";
        for (const Part* attachment : attachments) {
            std::string name = attachment->filename;
            if (name.empty() && attachment->messageHeader)
                name = attachment->messageHeader->subject;
            if (name.empty())
                name = "Untitled";
            out += "<div>- ";
            foundation::appendXmlEscaped(out, name, foundation::kXmlEscapeDoubleQuote);
            out += ", ";
            out += sizeText(attachment->size);
            out += "</div>";
        }
    }
    return out;
}

std::string renderPlainTextBody(const Part& root, const PartText& text, bool stripWhitespace)
{
    return flatten(renderHtmlBody(root, text), stripWhitespace);
}

PlainTextRenderings plainTextRenderingsFromHtml(std::string_view htmlRendering)
{
    std::string text = flatText(htmlRendering, Breaks::AroundBlocks);
    return { collapseSpaces(text), tidyLines(text) };
}

std::string flattenHtml(std::string_view html)
{
    return flatten(html, true);
}

std::string htmlToPlainText(std::string_view html)
{
    return flatten(html, false, Breaks::AsShown);
}

}  // namespace mail
