// The lenient HTML parse. Both forms parse through a context of their own whose text callback
// starts a new text node every megabyte (libxml2 ends the whole document at 10 MB of text in one
// node); in the stoppable form the text, element and comment callbacks first ask whether to go
// on: the parser calls them at least every kilobyte of text, so even one 12 MB text node ends
// within a kilobyte of the stop. Before the parse, a start tag's attributes past
// kMaxAttributesPerTag are left out: the parser checks each attribute against all before it.
#include "platform/mail/internal/HtmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <cassert>
#include <climits>
#include <string>

namespace mail::internal {

namespace {

int parseOptions(bool noImplied, bool onlyRead)
{
    int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    if (noImplied)
        options |= HTML_PARSE_NOIMPLIED;
    if (onlyRead)
        options |= HTML_PARSE_COMPACT | HTML_PARSE_NODEFDTD;
    return options;
}

std::string_view withinParserLimit(std::string_view html)
{
    return html.size() > static_cast<std::size_t>(INT_MAX) ? html.substr(0, INT_MAX) : html;
}

bool isTagBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isTagLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAttributeNameStart(char c)
{
    return isTagLetter(c) || c == '_' || c == ':' || c == '.';
}

bool isAttributeNameChar(char c)
{
    return isAttributeNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}

bool tagStartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((text[at + i] | 0x20) != prefix[i])
            return false;
    return true;
}

std::size_t findTagNoCase(std::string_view text, std::size_t from, std::string_view what)
{
    for (std::size_t at = text.find('<', from); at != std::string_view::npos;
         at = text.find('<', at + 1))
        if (tagStartsWithNoCase(text, at, what))
            return at;
    return text.size();
}

// `html` with every start tag cut after kMaxAttributesPerTag attributes, read as the parser reads
// them (a name, blanks, '=' and a quoted or unquoted value; anything else up to a blank is one
// bogus attribute), past comments and the raw text of script and style; nullopt when no tag has
// more. One pass over the text.
std::optional<std::string> boundedAttributes(std::string_view html)
{
    std::string out;
    std::size_t copied = 0;
    const std::size_t n = html.size();
    std::size_t i = 0;
    auto skipBlanks = [&](std::size_t p) {
        while (p < n && isTagBlank(html[p]))
            ++p;
        return p;
    };
    auto endsTag = [&](std::size_t p) {
        return p >= n || html[p] == '>' || (html[p] == '/' && p + 1 < n && html[p + 1] == '>');
    };
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        if (i + 1 >= n || !isTagLetter(html[i + 1])) {
            ++i;
            continue;
        }
        std::size_t p = i + 1;
        while (p < n && isAttributeNameChar(html[p]))
            ++p;
        const std::string_view name = html.substr(i + 1, p - i - 1);
        int count = 0;
        std::size_t cut = std::string_view::npos;
        for (p = skipBlanks(p); !endsTag(p); p = skipBlanks(p)) {
            const std::size_t start = p;
            if (isAttributeNameStart(html[p])) {
                while (p < n && isAttributeNameChar(html[p]))
                    ++p;
                std::size_t q = skipBlanks(p);
                if (q < n && html[q] == '=') {
                    q = skipBlanks(q + 1);
                    if (q < n && (html[q] == '"' || html[q] == '\'')) {
                        const std::size_t close = html.find(html[q], q + 1);
                        p = close == std::string_view::npos ? n : close + 1;
                    } else {
                        while (q < n && !isTagBlank(html[q]) && html[q] != '>')
                            ++q;
                        p = q;
                    }
                }
            } else {
                while (!endsTag(p) && !isTagBlank(html[p]))
                    ++p;
            }
            if (++count == kMaxAttributesPerTag + 1)
                cut = start;
        }
        if (cut != std::string_view::npos) {
            out.append(html.substr(copied, cut - copied));
            copied = p;
        }
        i = p;
        // The parser reads a script's or a style's content as raw text up to its end tag.
        if (p < n && html[p] == '>') {
            for (std::string_view raw : { "script", "style" })
                if (name.size() == raw.size() && tagStartsWithNoCase(name, 0, raw))
                    i = findTagNoCase(html, p, raw == "script" ? "</script" : "</style");
        }
    }
    if (copied == 0)
        return std::nullopt;
    out.append(html.substr(copied));
    return out;
}

// A text node is ended at this length and the next piece starts a new one; the tree's text is
// the same, only split.
constexpr int kTextNodeBytes = 1024 * 1024;

// The stoppable parse running on this thread: the parser's callbacks carry only its context,
// and a parse runs start to end on one thread.
struct StopHooks {
    const std::function<bool()>* shouldStop = nullptr;
    charactersSAXFunc characters = nullptr;
    startElementSAXFunc startElement = nullptr;
    commentSAXFunc comment = nullptr;
    bool stopped = false;
};
thread_local StopHooks* tHooks = nullptr;

bool stopNow(void* context)
{
    StopHooks& hooks = *tHooks;
    if (!hooks.shouldStop)
        return false;
    if (!hooks.stopped && (*hooks.shouldStop)()) {
        hooks.stopped = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
    return hooks.stopped;
}

void stoppableCharacters(void* context, const xmlChar* text, int length)
{
    if (stopNow(context) || !tHooks->characters)
        return;
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    xmlNode* parent = parser->node;
    xmlNode* last = parent ? parent->last : nullptr;
    if (last && last->type == XML_TEXT_NODE && last->name == xmlStringText
        && parser->nodelen + length > kTextNodeBytes) {
        // Linked by hand: xmlAddChild() would merge it into the one before.
        xmlNode* next = xmlNewDocTextLen(parser->myDoc, text, length);
        if (!next)
            return;
        next->parent = parent;
        next->prev = last;
        last->next = next;
        parent->last = next;
        // The parser appends the following pieces to it, growing it as it grows its own.
        parser->nodelen = length;
        parser->nodemem = length + 1;
        return;
    }
    tHooks->characters(context, text, length);
}

void stoppableStartElement(void* context, const xmlChar* name, const xmlChar** attributes)
{
    if (!stopNow(context) && tHooks->startElement)
        tHooks->startElement(context, name, attributes);
}

void stoppableComment(void* context, const xmlChar* text)
{
    if (!stopNow(context) && tHooks->comment)
        tHooks->comment(context, text);
}

struct ContextFree {
    void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

}  // namespace

HtmlDocument parseHtmlDocument(std::string_view html, bool noImplied, bool onlyRead)
{
    return *parseHtmlDocument(html, std::function<bool()>(), noImplied, onlyRead);
}

std::optional<HtmlDocument> parseHtmlDocument(
    std::string_view html, const std::function<bool()>& shouldStop, bool noImplied, bool onlyRead)
{
    assert(!tHooks && "one parse at a time on a thread");
    if (shouldStop && shouldStop())
        return std::nullopt;
    const std::optional<std::string> bounded = boundedAttributes(html);
    if (bounded)
        html = *bounded;
    html = withinParserLimit(html);
    std::unique_ptr<htmlParserCtxt, ContextFree> context(htmlNewParserCtxt());
    if (!context || !context->sax)
        return HtmlDocument();
    // The context's handler is its own copy: the defaults, with the stop asked in front.
    StopHooks hooks { shouldStop ? &shouldStop : nullptr, context->sax->characters,
        context->sax->startElement, context->sax->comment };
    context->sax->characters = stoppableCharacters;
    context->sax->startElement = stoppableStartElement;
    context->sax->comment = stoppableComment;
    tHooks = &hooks;
    HtmlDocument doc(htmlCtxtReadMemory(context.get(), html.data(), static_cast<int>(html.size()),
        nullptr, "UTF-8", parseOptions(noImplied, onlyRead)));
    tHooks = nullptr;
    if (hooks.stopped)
        return std::nullopt;
    return doc;
}

}  // namespace mail::internal
