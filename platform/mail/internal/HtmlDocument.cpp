// The lenient HTML parse. The stoppable form parses through a context of its own whose text,
// element and comment callbacks first ask whether to go on: the parser calls them at least every
// kilobyte of text, so even one 12 MB text node ends within a kilobyte of the stop.
#include "platform/mail/internal/HtmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <cassert>
#include <climits>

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
    if (!hooks.stopped && (*hooks.shouldStop)()) {
        hooks.stopped = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
    return hooks.stopped;
}

void stoppableCharacters(void* context, const xmlChar* text, int length)
{
    if (!stopNow(context) && tHooks->characters)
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
    html = withinParserLimit(html);
    return HtmlDocument(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
        parseOptions(noImplied, onlyRead)));
}

std::optional<HtmlDocument> parseHtmlDocument(
    std::string_view html, const std::function<bool()>& shouldStop, bool noImplied, bool onlyRead)
{
    assert(shouldStop && "a stoppable parse needs its question");
    assert(!tHooks && "one parse at a time on a thread");
    if (shouldStop())
        return std::nullopt;
    html = withinParserLimit(html);
    std::unique_ptr<htmlParserCtxt, ContextFree> context(htmlNewParserCtxt());
    if (!context || !context->sax)
        return HtmlDocument();
    // The context's handler is its own copy: the defaults, with the stop asked in front.
    StopHooks hooks { &shouldStop, context->sax->characters, context->sax->startElement,
        context->sax->comment };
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
