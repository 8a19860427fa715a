// Element tree and expat-based stream parser of the IM stand-in server. The stream parser keeps
// a stack of namespace scopes itself (expat runs without namespace processing) so that prefixed
// stream elements and default namespaces resolve the way an XMPP peer expects. DOCTYPEs,
// oversized stanzas and deep nesting end the stream.
#include "testservers/im/internal/Xml.h"

#include <expat.h>

#include <cstring>

namespace imserver::internal {

// Null means the attribute is absent, which differs from one present with an empty value. The
// pointer leads into attrs, so don't keep it across setAttr or removeAttr.
const std::string* Element::attr(std::string_view key) const
{
    for (const auto& [k, v] : attrs)
        if (k == key)
            return &v;
    return nullptr;
}

// The fallback covers only a missing attribute; one that is present but empty comes back empty.
std::string Element::attrOr(std::string_view key, std::string_view fallback) const
{
    const std::string* v = attr(key);
    return v ? *v : std::string(fallback);
}

// An existing key keeps its place and gets the new value, so this never adds a duplicate.
// Returning the element lets calls be chained.
Element& Element::setAttr(std::string_view key, std::string_view value)
{
    for (auto& [k, v] : attrs) {
        if (k == key) {
            v = value;
            return *this;
        }
    }
    attrs.emplace_back(std::string(key), std::string(value));
    return *this;
}

void Element::removeAttr(std::string_view key)
{
    std::erase_if(attrs, [&](const auto& kv) { return kv.first == key; });
}

// Searches direct children only and returns the first match in document order. An empty namespace
// argument matches any namespace.
const Element* Element::child(std::string_view n, std::string_view s) const
{
    for (const auto& c : children)
        if (c.name == n && (s.empty() || c.ns == s))
            return &c;
    return nullptr;
}

Element* Element::child(std::string_view n, std::string_view s)
{
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting the const away is sound because this element is not const here.
    return const_cast<Element*>(std::as_const(*this).child(n, s));
}

// Unlike child(), an empty argument is no wildcard here: it matches only children whose namespace
// is empty.
const Element* Element::childNs(std::string_view s) const
{
    for (const auto& c : children)
        if (c.ns == s)
            return &c;
    return nullptr;
}

std::string Element::childText(std::string_view n, std::string_view s) const
{
    const Element* c = child(n, s);
    return c ? c->text : std::string();
}

// Without a namespace argument the child takes this element's own. An explicit empty one stays
// empty, which serializeInto reads as "same as the parent".
Element& Element::add(std::string_view n, std::optional<std::string_view> s)
{
    children.emplace_back(std::string(n), std::string(s ? *s : std::string_view(ns)));
    return children.back();
}

Element& Element::addText(std::string_view n, std::string_view t)
{
    Element& c = add(n);
    c.text = t;
    return c;
}

// Quotes are escaped too, so the result fits both text and attribute values. The input is read
// once, so an ampersand introduced by a replacement is not escaped again.
std::string escapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

static void serializeInto(std::string& out, const Element& e, std::string_view parentNs)
{
    out += '<';
    out += e.name;
    // An empty namespace means "as the parent": builders need not repeat it.
    if (!e.ns.empty() && e.ns != parentNs) {
        out += " xmlns=\"";
        out += escapeXml(e.ns);
        out += '"';
    }
    for (const auto& [k, v] : e.attrs) {
        out += ' ';
        out += k;
        out += "=\"";
        out += escapeXml(v);
        out += '"';
    }
    if (e.text.empty() && e.children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // Text comes out ahead of the children. The parser gathers an element's text into one string,
    // so "a", a child, then "b" is written back as "ab" followed by the child.
    out += escapeXml(e.text);
    // An element without a namespace hands on the one it was given, so its children are compared
    // with the namespace really in force and don't repeat it.
    for (const auto& c : e.children)
        serializeInto(out, c, e.ns.empty() ? parentNs : std::string_view(e.ns));
    out += "</";
    out += e.name;
    out += '>';
}

std::string serialize(const Element& e, std::string_view parentNs)
{
    std::string out;
    serializeInto(out, e, parentNs);
    return out;
}

// Parser state ------------------------------------------------------------------------------

struct StreamParser::State {
    Callbacks callbacks;
    XML_Parser parser = nullptr;
    std::vector<std::map<std::string, std::string>> scopes;  // prefix -> namespace
    // The innermost element is last. The stream root is never put here, so an empty stack means
    // the parser is between stanzas.
    std::vector<Element> open;  // elements below the stream root being built
    int depth = 0;
    std::size_t stanzaBytes = 0;  // fed since the last stanza ended or the stream opened
    bool failed = false;
    bool brokeLimit = false;
    std::string failure;
    bool fragmentMode = false;  // parseElement: the root itself is the result
    std::optional<Element> fragment;
    std::string defaultNs;

    // The first reason wins. Expat may still deliver a few callbacks after being stopped, which is
    // why the element and text handlers return early once failed is set.
    void fail(std::string why)
    {
        if (!failed) {
            failed = true;
            failure = std::move(why);
        }
        XML_StopParser(parser, XML_FALSE);
    }

    // Searches from the innermost element outwards, so the nearest declaration wins. An undeclared
    // prefix gives an empty string, which onStart rejects; an unprefixed name falls back to
    // defaultNs.
    std::string resolve(std::string_view prefix) const
    {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            auto found = it->find(std::string(prefix));
            if (found != it->end())
                return found->second;
        }
        return prefix.empty() ? defaultNs : std::string();
    }
};

static void XMLCALL onStart(void* user, const XML_Char* rawName, const XML_Char** atts)
{
    auto* s = static_cast<StreamParser::State*>(user);
    if (s->failed)
        return;
    // The root counts as depth 1, and an element exactly at kMaxDepth still passes. Failing here
    // leaves depth and scopes out of step, which does no harm because the handlers do nothing more
    // until createParser clears both.
    if (++s->depth > StreamParser::kMaxDepth) {
        s->brokeLimit = true;
        s->fail("too deep");
        return;
    }
    std::map<std::string, std::string> scope;
    Element e;
    // Expat passes names and values in turn, ended by a null. Declarations go into the scope,
    // "xmlns:stream" under the key "stream"; other attributes keep their raw name, prefix
    // included.
    for (int i = 0; atts[i]; i += 2) {
        std::string_view key = atts[i];
        if (key == "xmlns")
            scope[""] = atts[i + 1];
        else if (key.starts_with("xmlns:"))
            scope[std::string(key.substr(6))] = atts[i + 1];
        else
            e.attrs.emplace_back(atts[i], atts[i + 1]);
    }
    // Pushed before the name is resolved, since an element may use a prefix that it declares
    // itself. It is pushed even when empty, as onEnd pops one scope per element.
    s->scopes.push_back(std::move(scope));
    std::string_view name = rawName;
    std::string_view prefix;
    if (auto colon = name.find(':'); colon != std::string_view::npos) {
        prefix = name.substr(0, colon);
        name = name.substr(colon + 1);
    }
    e.name = name;
    e.ns = s->resolve(prefix);
    // Not namespace-well-formed: an empty or undeclared prefix, an empty local name, a second
    // colon.
    bool prefixed = std::string_view(rawName).find(':') != std::string_view::npos;
    // Without namespace processing expat treats a colon as an ordinary name character, so it lets
    // these through. "a:b:c" leaves the local name "b:c", and "a:1b" leaves one that starts with a
    // digit.
    if ((prefixed && (prefix.empty() || e.ns.empty())) || name.empty()
        || name.find(':') != std::string_view::npos || (name[0] >= '0' && name[0] <= '9')
        || name[0] == '-' || name[0] == '.') {
        s->fail("bad qualified name");
        return;
    }

    // The stream root stays open for the whole connection, so it is reported at its start tag and
    // not stacked.
    if (!s->fragmentMode && s->depth == 1) {
        s->stanzaBytes = 0;
        if (s->callbacks.streamOpened)
            s->callbacks.streamOpened(e);
        return;
    }
    s->open.push_back(std::move(e));
}

static void XMLCALL onEnd(void* user, const XML_Char*)
{
    auto* s = static_cast<StreamParser::State*>(user);
    if (s->failed)
        return;
    int depth = s->depth--;
    s->scopes.pop_back();
    if (!s->fragmentMode && depth == 1) {
        if (s->callbacks.streamClosed)
            s->callbacks.streamClosed();
        return;
    }
    Element done = std::move(s->open.back());
    s->open.pop_back();
    // A nested element joins its parent; only when the stack runs empty is a whole stanza
    // finished.
    if (!s->open.empty()) {
        s->open.back().children.push_back(std::move(done));
        return;
    }
    s->stanzaBytes = 0;
    if (s->fragmentMode)
        s->fragment = std::move(done);
    else if (s->callbacks.stanza)
        s->callbacks.stanza(std::move(done));
}

static void XMLCALL onText(void* user, const XML_Char* text, int len)
{
    auto* s = static_cast<StreamParser::State*>(user);
    if (s->failed)
        return;
    if (s->open.empty()) {
        s->stanzaBytes = 0;  // whitespace between stanzas (keep-alives) starts no stanza
        return;
    }
    // Expat may split one run of text over several calls, so the pieces are appended.
    s->open.back().text.append(text, static_cast<std::size_t>(len));
}

static void XMLCALL onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // Entity declarations have no place in XMPP; refusing the DOCTYPE shuts out entity expansion.
    static_cast<StreamParser::State*>(user)->fail("DOCTYPE not allowed");
}

// Frees the old parser, so it must not run inside one of that parser's callbacks, while XML_Parse
// is still using it. Callbacks, defaultNs and fragmentMode are left as they were.
static void createParser(StreamParser::State& s)
{
    if (s.parser)
        XML_ParserFree(s.parser);
    s.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(s.parser, onText);
    XML_SetStartDoctypeDeclHandler(s.parser, onDoctype);
    s.scopes.clear();
    s.open.clear();
    s.depth = 0;
    s.stanzaBytes = 0;
    s.failed = false;
    s.brokeLimit = false;
    s.failure.clear();
}

StreamParser::StreamParser(Callbacks callbacks)
    : state_(std::make_unique<State>())
{
    state_->callbacks = std::move(callbacks);
    state_->defaultNs = "jabber:client";
    createParser(*state_);
}

StreamParser::~StreamParser()
{
    if (state_->parser)
        XML_ParserFree(state_->parser);
}

// XMPP starts a new XML document after STARTTLS and after SASL, and an expat parser reads only one
// document. Call this once feed() has returned, never from a callback.
void StreamParser::reset()
{
    createParser(*state_);
    error_.clear();
}

// The callbacks run inside this call. After a failure each further call returns false until
// reset(), and error_ keeps the reason.
bool StreamParser::feed(const char* data, std::size_t size)
{
    State& s = *state_;
    if (s.failed)
        return false;
    // Counted whether or not an element is open: expat keeps an unfinished start tag in its
    // own buffer, where no callback sees it grow.
    s.stanzaBytes += size;
    // Checked before parsing, so the chunk that crosses the bound triggers no callbacks.
    if (s.stanzaBytes > kMaxStanzaBytes) {
        error_ = "stanza too large";
        s.failed = true;
        s.brokeLimit = true;
        return false;
    }
    if (XML_Parse(s.parser, data, static_cast<int>(size), XML_FALSE) == XML_STATUS_ERROR
        || s.failed) {
        // When a handler stopped the parser, expat would only report an abort, so the handler's
        // own reason is used.
        error_ = s.failed ? s.failure : XML_ErrorString(XML_GetErrorCode(s.parser));
        s.failed = true;
        return false;
    }
    return true;
}

// Tells a stanza that is too large or too deep from malformed XML or a DOCTYPE, which leave this
// false.
bool StreamParser::brokeLimit() const
{
    return state_->brokeLimit;
}

// Parses a complete document in one go. The final flag makes truncated or empty text an error, so
// the result is then nullopt. The depth limit applies here, the size limit does not.
std::optional<Element> parseElement(std::string_view text, std::string_view defaultNs)
{
    StreamParser::State s;
    s.fragmentMode = true;
    s.defaultNs = defaultNs;
    createParser(s);
    bool ok = XML_Parse(s.parser, text.data(), static_cast<int>(text.size()), XML_TRUE)
        != XML_STATUS_ERROR;
    XML_ParserFree(s.parser);
    s.parser = nullptr;
    if (!ok || s.failed)
        return std::nullopt;
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // tree would be copied.
    return std::move(s.fragment);
}

}  // namespace imserver::internal
