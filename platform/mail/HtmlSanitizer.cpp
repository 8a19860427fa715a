// The sanitiser parses with libxml2's HTML parser (network off, recovering from any input) and
// writes a new fragment from an allow-list: kept elements with kept attributes, unknown
// elements unwrapped to their content, dangerous ones dropped with their content. Nothing of
// the input is copied unescaped, so what the parser misreads cannot reach the output.
#include "platform/mail/HtmlSanitizer.h"

#include "platform/foundation/XmlEscape.h"
#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HtmlDocument.h"
#include "platform/mail/internal/HtmlSafety.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <set>
#include <string>

namespace mail {

namespace {

using namespace mail::internal;

// Both entry points parse the input into a libxml2 tree and hand its root to a Writer, which walks
// the tree through child, sibling and parent pointers instead of recursing and builds the fragment
// in result_. enter() writes text and opening tags, leave() the closing tags. Both decide by the
// same name tables, so a condition changed in one has to change in the other or the tags stop
// matching. Embedded picture addresses are collected on the way. A Writer serves one run, since
// run() moves its result out.
const std::set<std::string, std::less<>>& keptElements()
{
    static const std::set<std::string, std::less<>> kKept
        = { "a", "abbr", "b", "big", "blockquote", "br", "caption", "center", "cite", "code", "col",
              "colgroup", "dd", "del", "dfn", "div", "dl", "dt", "em", "font", "h1", "h2", "h3",
              "h4", "h5", "h6", "hr", "i", "img", "ins", "kbd", "li", "ol", "p", "pre", "q", "s",
              "samp", "small", "span", "strike", "strong", "sub", "sup", "table", "tbody", "td",
              "tfoot", "th", "thead", "tr", "tt", "u", "ul", "var", "style" };
    return kKept;
}

// Dropped with everything inside them.
const std::set<std::string, std::less<>>& droppedElements()
{
    // A name must stand here, and not merely be absent from keptElements(), to lose its content:
    // an absent one is unwrapped, which would leave a script's source in the output as visible
    // text.
    static const std::set<std::string, std::less<>> kDropped
        = { "script", "iframe", "frame", "frameset", "object", "embed", "applet", "form", "input",
              "button", "select", "textarea", "option", "meta", "base", "link", "title", "noscript",
              "svg", "math", "template", "video", "audio", "source", "track", "param", "canvas",
              "noembed", "noframes", "xmp", "plaintext", "portal", "dialog" };
    return kDropped;
}

const std::set<std::string, std::less<>>& keptAttributes()
{
    // href, src and style are missing because writeAttribute() tests their values before it gets
    // to this table; adding one here would not change how it is treated.
    static const std::set<std::string, std::less<>> kKept
        = { "align", "valign", "width", "height", "bgcolor", "color", "face", "size", "border",
              "cellpadding", "cellspacing", "colspan", "rowspan", "alt", "title", "dir", "lang",
              "class", "span", "start", "type", "nowrap", "cite", "datetime" };
    return kKept;
}

// These get "/>" from enter(), which skips their children, and no closing tag from leave().
bool isVoid(std::string_view name)
{
    return name == "br" || name == "hr" || name == "img" || name == "col";
}

std::string attributeValue(xmlAttr* attribute)
{
    // libxml2 returns an allocated string that the caller must free, or null for an attribute
    // without a value; a lone nowrap thus comes out as nowrap="".
    xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

class Writer {
public:
    // Keeps the pointer, not a copy of the function, so the function must outlive run(). Null
    // means the walk is not interrupted.
    explicit Writer(const ShouldStop* shouldStop = nullptr)
        : shouldStop_(shouldStop)
    {
    }

    // nullopt once the stop was asked for.
    std::optional<SanitizedHtml> run(xmlNode* root)
    {
        xmlNode* node = root;
        std::size_t visited = 0;
        while (node) {
            // The counter rises before the test, so the first question comes at the 64th node, not
            // at the root.
            if (shouldStop_ && ++visited % kNodesPerStopCheck == 0 && (*shouldStop_)())
                return std::nullopt;
            bool descend = enter(node);
            if (descend && node->children) {
                node = node->children;
                continue;
            }
            // Reached by text and dropped elements too, so leave() has to recognise the nodes that
            // got no opening tag.
            leave(node);
            // Climbing closes each parent whose last child is done. It stops at root before
            // looking at root's own siblings, which are not part of the walk.
            while (node != root && !node->next) {
                node = node->parent;
                leave(node);
            }
            if (node == root)
                break;
            node = node->next;
        }
        result_.html = sanitizeUtf8(result_.html);
        return std::move(result_);
    }

private:
    // Writes the start of `node`; answers whether its children are visited.
    bool enter(xmlNode* node)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content) {
                std::string_view text = reinterpret_cast<const char*>(node->content);
                if (inStyle_ > 0) {
                    // A browser reads style content as raw text and would not turn "&lt;" back, so
                    // the CSS is filtered here rather than escaped.
                    std::string css = safeCss(text);
                    // No "<" inside a style element, so it cannot close early.
                    for (char c : css)
                        if (c != '<')
                            result_.html += c;
                } else {
                    foundation::appendXmlEscaped(result_.html, text);
                }
            }
            return false;
        }
        if (node->type != XML_ELEMENT_NODE || !node->name)
            return false;
        std::string_view name = reinterpret_cast<const char*>(node->name);
        if (droppedElements().contains(name))
            return false;
        if (!keptElements().contains(name))
            return true;  // unwrapped: the content stays
        // Text below this element is treated as CSS until leave() lowers the count again.
        if (name == "style")
            ++inStyle_;
        result_.html += '<';
        result_.html += name;
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
            writeAttribute(name, attribute);
        result_.html += isVoid(name) ? "/>" : ">";
        return !isVoid(name);
    }

    void leave(xmlNode* node)
    {
        if (node->type != XML_ELEMENT_NODE || !node->name)
            return;
        std::string_view name = reinterpret_cast<const char*>(node->name);
        // Mirrors the tests in enter(), so a closing tag is written just for elements that got an
        // open one.
        if (!keptElements().contains(name) || isVoid(name) || droppedElements().contains(name))
            return;
        if (name == "style")
            --inStyle_;
        result_.html += "</";
        result_.html += name;
        result_.html += '>';
    }

    void writeAttribute(std::string_view element, xmlAttr* attribute)
    {
        if (!attribute->name)
            return;
        std::string attributeName = lowerAscii(reinterpret_cast<const char*>(attribute->name));
        std::string value = attributeValue(attribute);
        if (attributeName == "href") {
            // Drops the attribute alone; the element and its text stay.
            if (element != "a" || !isAllowedLink(value))
                return;
        } else if (attributeName == "src") {
            if (element != "img")
                return;
            // An address that passes this test is kept in src and also reported, once per img, so
            // a picture used twice is listed twice. A data picture is kept without being listed.
            if (isInlinePictureUrl(value))
                result_.inlineImageUrls.push_back(value);
            else if (!isDataPicture(value))
                return;  // remote: the alt text stays
        } else if (attributeName == "style") {
            value = safeCss(value);
        } else if (!keptAttributes().contains(attributeName)) {
            return;
        }
        result_.html += ' ';
        result_.html += attributeName;
        result_.html += "=\"";
        // Double quotes are escaped as well, since a bare one would end the value early.
        foundation::appendXmlEscaped(result_.html, value, foundation::kXmlEscapeDoubleQuote);
        result_.html += '"';
    }

    static constexpr std::size_t kNodesPerStopCheck = 64;

    const ShouldStop* shouldStop_;
    SanitizedHtml result_;
    int inStyle_ = 0;
};

}  // namespace

SanitizedHtml sanitizeHtml(std::string_view html)
{
    if (html.empty())
        return {};
    const HtmlDocument doc = parseHtmlDocument(sanitizeUtf8(html));
    xmlNode* root = htmlRoot(doc);
    if (!root)
        return {};
    // Dereferencing is allowed here: without a callback, run() has no path to nullopt.
    return *Writer().run(root);
}

std::optional<SanitizedHtml> sanitizeHtml(std::string_view html, const ShouldStop& shouldStop)
{
    assert(shouldStop && "a stoppable cleaning needs its question");
    // Asked before the empty check, so a stop already requested gives nullopt even for empty
    // input, which otherwise gives an empty result.
    if (shouldStop())
        return std::nullopt;
    if (html.empty())
        return SanitizedHtml {};
    std::optional<HtmlDocument> doc = parseHtmlDocument(sanitizeUtf8(html), shouldStop);
    // Passed on as a stop, unlike a document without a root, which counts as finished with nothing
    // to show.
    if (!doc)
        return std::nullopt;
    xmlNode* root = htmlRoot(*doc);
    if (!root)
        return SanitizedHtml {};
    return Writer(&shouldStop).run(root);
}

}  // namespace mail
