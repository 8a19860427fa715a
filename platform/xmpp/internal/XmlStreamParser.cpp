// libxml2 SAX2 push parsing of the XMPP stream and of single documents. The SAX handler has no
// entity, DTD or processing-instruction support on purpose: a DOCTYPE, an entity declaration or
// a processing instruction fails the stream, and XML_PARSE_NONET without NOENT/DTDLOAD keeps
// libxml2 from reading anything but the bytes we feed. Depth and stanza size are capped
// (XmlLimits) so a peer cannot make us build unbounded trees.
#include "platform/xmpp/internal/XmlStreamParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cassert>
#include <cstring>
#include <mutex>
#include <utility>

namespace xmpp::internal {
namespace {

XmlStreamParser* parserOf(void* ctx)
{
    auto* context = static_cast<xmlParserCtxtPtr>(ctx);
    return static_cast<XmlStreamParser*>(context->_private);
}

void onStartElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int,
    const xmlChar**, int attributeCount, int, const xmlChar** attributes)
{
    parserOf(ctx)->startElement(reinterpret_cast<const char*>(local),
        reinterpret_cast<const char*>(prefix), reinterpret_cast<const char*>(uri), attributeCount,
        reinterpret_cast<const char**>(attributes));
}

void onEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    parserOf(ctx)->endElement();
}

void onCharacters(void* ctx, const xmlChar* text, int length)
{
    parserOf(ctx)->characters(reinterpret_cast<const char*>(text), length);
}

void onDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    parserOf(ctx)->fail("document type declarations are not allowed");
}

void onEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    parserOf(ctx)->fail("entity declarations are not allowed");
}

xmlEntityPtr onGetEntity(void*, const xmlChar*)
{
    return nullptr;
}

void onProcessingInstruction(void* ctx, const xmlChar*, const xmlChar*)
{
    parserOf(ctx)->fail("processing instructions are not allowed");
}

void onStructuredError(void* ctx, xmlErrorPtr error)
{
    if (!ctx || !error || error->level < XML_ERR_ERROR)
        return;
    std::string message = error->message ? error->message : "malformed XML";
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    parserOf(ctx)->fail(message);
}

// Without entity substitution libxml2 hands over every '&' of an attribute value as "&#38;"
// (and only those), so turning the sequence back gives the value itself.
std::string attributeValue(const char* begin, const char* end)
{
    std::string value(begin, end);
    if (value.find('&') == std::string::npos)
        return value;
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        if (value.compare(i, 5, "&#38;") == 0) {
            out += '&';
            i += 5;
        } else {
            out += value[i++];
        }
    }
    return out;
}

xmlSAXHandler makeHandler()
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    sax.characters = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.internalSubset = onDoctype;
    sax.externalSubset = onDoctype;
    sax.entityDecl = onEntityDecl;
    sax.getEntity = onGetEntity;
    sax.getParameterEntity = onGetEntity;
    sax.processingInstruction = onProcessingInstruction;
    sax.serror = onStructuredError;
    return sax;
}

}  // namespace

struct XmlStreamParser::Context {
    xmlParserCtxtPtr ctxt = nullptr;
    ~Context()
    {
        if (ctxt)
            xmlFreeParserCtxt(ctxt);
    }
};

XmlStreamParser::XmlStreamParser(Handler handler, Mode mode)
    : handler_(std::move(handler))
    , mode_(mode)
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    createContext();
}

XmlStreamParser::~XmlStreamParser() = default;

void XmlStreamParser::createContext()
{
    static const xmlSAXHandler sax = makeHandler();
    context_ = std::make_unique<Context>();
    xmlSAXHandler copy = sax;
    context_->ctxt = xmlCreatePushParserCtxt(&copy, nullptr, nullptr, 0, nullptr);
    assert(context_->ctxt && "libxml2 could not make a push parser");
    configureContext();
}

void XmlStreamParser::configureContext()
{
    // NOENT, DTDLOAD and DTDATTR stay off: no entity substitution and no external loads.
    xmlCtxtUseOptions(context_->ctxt, XML_PARSE_NONET | XML_PARSE_NOCDATA);
    context_->ctxt->_private = this;
    // SAX callbacks receive the parser context, so they can find this object.
    context_->ctxt->userData = context_->ctxt;
}

void XmlStreamParser::reset()
{
    createContext();
    clearState();
}

void XmlStreamParser::restart()
{
    if (xmlCtxtResetPush(context_->ctxt, nullptr, 0, nullptr, nullptr) != 0) {
        reset();
        return;
    }
    // As in a new context, the first bytes fed choose the encoding (a byte order mark).
    context_->ctxt->charset = XML_CHAR_ENCODING_NONE;
    configureContext();
    clearState();
}

std::size_t XmlStreamParser::keptNames() const
{
    const int n = xmlDictSize(context_->ctxt->dict);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void XmlStreamParser::clearState()
{
    depth_ = 0;
    stanzaBytes_ = 0;
    current_ = XmlElement();
    stack_.clear();
    failed_ = false;
    stopped_ = false;
    closed_ = false;
    failure_.clear();
}

bool XmlStreamParser::feed(std::string_view data)
{
    if (failed_ || stopped_)
        return !failed_;
    while (!data.empty() && !failed_ && !stopped_) {
        // xmlParseChunk takes an int length.
        const std::size_t n = std::min<std::size_t>(data.size(), 1 << 20);
        xmlParseChunk(context_->ctxt, data.data(), static_cast<int>(n), 0);
        data.remove_prefix(n);
    }
    return !failed_;
}

bool XmlStreamParser::finish()
{
    if (failed_ || stopped_)
        return !failed_;
    xmlParseChunk(context_->ctxt, nullptr, 0, 1);
    if (!failed_ && mode_ == Mode::Document && !closed_)
        fail("the document ended before its root element");
    return !failed_;
}

void XmlStreamParser::stop()
{
    stopped_ = true;
    xmlStopParser(context_->ctxt);
}

void XmlStreamParser::fail(std::string reason)
{
    if (failed_)
        return;
    failed_ = true;
    failure_ = std::move(reason);
    xmlStopParser(context_->ctxt);
    if (handler_.failed)
        handler_.failed(failure_);
}

bool XmlStreamParser::countBytes(std::size_t bytes)
{
    stanzaBytes_ += bytes;
    if (stanzaBytes_ <= XmlLimits::kMaxStanzaBytes)
        return true;
    fail("stanza larger than " + std::to_string(XmlLimits::kMaxStanzaBytes) + " bytes");
    return false;
}

void XmlStreamParser::startElement(const char* local, const char* prefix, const char* uri,
    int attributeCount, const char** attributes)
{
    if (failed_ || stopped_)
        return;
    const bool isStreamRoot = mode_ == Mode::Stream && depth_ == 0;
    if (!isStreamRoot && closed_) {
        fail("content after the root element");
        return;
    }
    // Depth counted below the stream root (or from the document root).
    const std::size_t level = mode_ == Mode::Stream ? depth_ : depth_ + 1;
    if (level > XmlLimits::kMaxDepth) {
        fail("elements nested deeper than " + std::to_string(XmlLimits::kMaxDepth));
        return;
    }
    ++depth_;

    XmlElement element(local, uri ? uri : "");
    std::size_t bytes = std::strlen(local);
    for (int i = 0; i < attributeCount; ++i) {
        // Five pointers per attribute: local name, prefix, URI, value start, value end.
        const char* attrLocal = attributes[i * 5];
        const char* attrPrefix = attributes[i * 5 + 1];
        const char* begin = attributes[i * 5 + 3];
        const char* end = attributes[i * 5 + 4];
        std::string name = attrPrefix ? std::string(attrPrefix) + ":" + attrLocal : attrLocal;
        bytes += name.size() + static_cast<std::size_t>(end - begin);
        element.setAttribute(std::move(name), attributeValue(begin, end));
    }
    (void)prefix;

    if (isStreamRoot) {
        if (handler_.streamOpened)
            handler_.streamOpened(std::move(element));
        return;
    }
    if (stack_.empty()) {
        stanzaBytes_ = 0;
        if (!countBytes(bytes))
            return;
        current_ = std::move(element);
        stack_.push_back(&current_);
        return;
    }
    if (!countBytes(bytes))
        return;
    stack_.push_back(&stack_.back()->addChild(std::move(element)));
}

void XmlStreamParser::endElement()
{
    if (failed_ || stopped_)
        return;
    assert(depth_ > 0 && "an end without a start");
    --depth_;
    if (stack_.empty()) {
        // The stream root closed.
        closed_ = true;
        if (handler_.streamClosed)
            handler_.streamClosed();
        return;
    }
    stack_.pop_back();
    if (!stack_.empty())
        return;
    if (mode_ == Mode::Document)
        closed_ = true;
    XmlElement done = std::move(current_);
    current_ = XmlElement();
    if (handler_.elementParsed)
        handler_.elementParsed(std::move(done));
}

void XmlStreamParser::characters(const char* text, int length)
{
    // Text between stanzas (whitespace keep-alives) belongs to no element.
    if (failed_ || stopped_ || stack_.empty())
        return;
    if (!countBytes(static_cast<std::size_t>(length)))
        return;
    stack_.back()->appendText(std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace xmpp::internal
