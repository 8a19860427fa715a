// The element tree's accessors and serialiser; parsing is XmlStreamParser in document mode.
#include "platform/xmpp/XmlElement.h"

#include "platform/xmpp/internal/XmlStreamParser.h"

#include "platform/foundation/XmlEscape.h"

#include <algorithm>
#include <memory>

namespace xmpp {
namespace {

// Holds, edits, searches and prints a tree of XML elements. For text input, parse() borrows a
// parser kept per thread, whose handler leaves the finished root in a slot that parse() then
// empties. Lookups scan the attribute and child vectors from the front, so the first match wins.
// Printing recurses over one output string and hands down the namespace in force, so that a
// namespace equal to the parent's is not repeated.
const std::string kEmpty;

// Names kept by a thread's document parser before it is made anew: a reused context keeps
// every distinct name it has seen.
constexpr std::size_t kMaxKeptNames = 4096;

// Each thread parses its documents with one parser, restarted between documents: making a
// libxml2 context costs about as much as parsing a short stanza, and pages of stored
// messages parse many in a row.
struct DocumentParser {
    // Filled by the handler while parse() feeds text; ready() does not clear it, so parse() does.
    std::optional<XmlElement> result;
    std::unique_ptr<internal::XmlStreamParser> parser;

    // Restarts the kept parser or builds a new one: with 4096 kept names it is still reused, with
    // 4097 it is replaced. The reference holds until a later call replaces the parser.
    internal::XmlStreamParser& ready()
    {
        if (parser && parser->keptNames() <= kMaxKeptNames) {
            parser->restart();
            return *parser;
        }
        internal::XmlStreamParser::Handler handler;
        // The handler captures this, so a DocumentParser must not be copied or moved once ready()
        // has run.
        handler.elementParsed = [this](XmlElement&& element) { result = std::move(element); };
        parser = std::make_unique<internal::XmlStreamParser>(
            std::move(handler), internal::XmlStreamParser::Mode::Document);
        return *parser;
    }
};

}  // namespace

XmlElement::XmlElement(std::string name, std::string xmlns)
    : name_(std::move(name))
    , xmlns_(std::move(xmlns))
{
}

std::optional<XmlElement> XmlElement::parse(std::string_view text)
{
    thread_local DocumentParser document;
    internal::XmlStreamParser& parser = document.ready();
    document.result.reset();
    const bool ok = parser.feed(text) && parser.finish();
    std::optional<XmlElement> result = std::move(document.result);
    // Moving out of an optional leaves it engaged with a hollow element; the reset empties it.
    document.result.reset();
    // The parser's verdict decides, not whether a root arrived: an element delivered before a
    // later failure is dropped.
    if (!ok)
        return std::nullopt;
    return result;
}

bool XmlElement::hasAttribute(std::string_view name) const
{
    return std::any_of(attributes_.begin(), attributes_.end(),
        [&](const Attribute& a) { return a.first == name; });
}

const std::string& XmlElement::attribute(std::string_view name) const
{
    for (const Attribute& a : attributes_) {
        if (a.first == name)
            return a.second;
    }
    // The function returns a reference, so a missing name needs an object that outlives the call.
    return kEmpty;
}

std::optional<std::string> XmlElement::attributeIfPresent(std::string_view name) const
{
    for (const Attribute& a : attributes_) {
        if (a.first == name)
            return a.second;
    }
    return std::nullopt;
}

XmlElement& XmlElement::setAttribute(std::string name, std::string value)
{
    for (Attribute& a : attributes_) {
        if (a.first == name) {
            a.second = std::move(value);
            return *this;
        }
    }
    attributes_.emplace_back(std::move(name), std::move(value));
    return *this;
}

void XmlElement::removeAttribute(std::string_view name)
{
    std::erase_if(attributes_, [&](const Attribute& a) { return a.first == name; });
}

// The reference points into the children_ vector. Adding a sibling may reallocate it, so finish
// with one child before adding the next.
XmlElement& XmlElement::addChild(XmlElement child)
{
    children_.push_back(std::move(child));
    return children_.back();
}

const XmlElement* XmlElement::child(std::string_view name) const
{
    for (const XmlElement& c : children_) {
        if (c.name_ == name)
            return &c;
    }
    return nullptr;
}

XmlElement* XmlElement::child(std::string_view name)
{
    // Casting const away is allowed because this overload runs on a non-const element.
    return const_cast<XmlElement*>(static_cast<const XmlElement*>(this)->child(name));
}

const XmlElement* XmlElement::child(std::string_view name, std::string_view xmlns) const
{
    for (const XmlElement& c : children_) {
        if (c.name_ == name && (c.xmlns_ == xmlns || c.attribute("xmlns") == xmlns))
            return &c;
    }
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::childrenNamed(std::string_view name) const
{
    std::vector<const XmlElement*> out;
    for (const XmlElement& c : children_) {
        if (c.name_ == name)
            out.push_back(&c);
    }
    return out;
}

void XmlElement::removeChildren(std::string_view name)
{
    std::erase_if(children_, [&](const XmlElement& c) { return c.name_ == name; });
}

// Takes the direct child's own text and leaves out deeper text, which stringValue() would include.
std::string XmlElement::childText(std::string_view name) const
{
    const XmlElement* c = child(name);
    return c ? c->text_ : std::string();
}

std::string XmlElement::stringValue() const
{
    std::string out;
    appendStringValue(out);
    return out;
}

void XmlElement::appendStringValue(std::string& out) const
{
    // Mixed content keeps no interleaving: own text first, then the children's.
    out += text_;
    // For text "x", a child holding "y", then text "z", text_ is "xz" and the result is "xzy".
    for (const XmlElement& c : children_)
        c.appendStringValue(out);
}

std::string XmlElement::xmlString(std::string_view parentXmlns) const
{
    std::string out;
    out.reserve(128);
    appendXml(out, parentXmlns);
    return out;
}

void XmlElement::appendXml(std::string& out, std::string_view parentXmlns) const
{
    out += '<';
    out += name_;
    // A plain xmlns attribute is printed by the attribute loop below. Writing xmlns_ as well would
    // give the tag two xmlns attributes, which is not well-formed.
    const bool hasPlainXmlns = hasAttribute("xmlns");
    if (!hasPlainXmlns && !xmlns_.empty() && xmlns_ != parentXmlns) {
        out += " xmlns=\"";
        foundation::appendXmlEscaped(out, xmlns_, foundation::kXmlEscapeAttribute);
        out += '"';
    }
    for (const Attribute& a : attributes_) {
        out += ' ';
        out += a.first;
        out += "=\"";
        foundation::appendXmlEscaped(out, a.second, foundation::kXmlEscapeAttribute);
        out += '"';
    }
    if (text_.empty() && children_.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // A raw carriage return would reach the reader as a line feed, since XML parsers normalise
    // line ends; hence the escape.
    foundation::appendXmlEscaped(out, text_, foundation::kXmlEscapeCarriageReturn);
    // With parent namespace "jabber:client" and no namespace here, inner stays "jabber:client",
    // and a child in that namespace prints no xmlns.
    const std::string_view inner = hasPlainXmlns
        ? std::string_view(attribute("xmlns"))
        : (xmlns_.empty() ? parentXmlns : std::string_view(xmlns_));
    for (const XmlElement& c : children_)
        c.appendXml(out, inner);
    out += "</";
    out += name_;
    out += '>';
}

std::string escapeXml(std::string_view text, bool attribute)
{
    return foundation::xmlEscaped(
        text, attribute ? foundation::kXmlEscapeAttribute : foundation::kXmlEscapeCarriageReturn);
}

}  // namespace xmpp
