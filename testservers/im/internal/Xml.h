// The server's own XML: a small element tree, its serialiser, and a stream parser on expat that
// hands over each top-level stanza once it is complete. Independent of the client's XML code so
// that the two sides cannot share a parsing fault.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace imserver::internal {

struct Element {
    std::string name;  // local name, prefix removed
    std::string ns;  // resolved namespace (inherited when not declared)
    std::vector<std::pair<std::string, std::string>> attrs;  // xmlns declarations left out
    std::string text;  // the element's own character data, concatenated
    std::vector<Element> children;

    Element() = default;
    Element(std::string n, std::string s = {})
        : name(std::move(n))
        , ns(std::move(s))
    {
    }

    [[nodiscard]] const std::string* attr(std::string_view key) const;
    [[nodiscard]] std::string attrOr(std::string_view key, std::string_view fallback = {}) const;
    Element& setAttr(std::string_view key, std::string_view value);
    void removeAttr(std::string_view key);

    // First child with that name (and namespace, when given).
    [[nodiscard]] const Element* child(std::string_view name, std::string_view ns = {}) const;
    [[nodiscard]] Element* child(std::string_view name, std::string_view ns = {});
    // First child element in `ns`, any name.
    [[nodiscard]] const Element* childNs(std::string_view ns) const;
    [[nodiscard]] std::string childText(std::string_view name, std::string_view ns = {}) const;
    [[nodiscard]] const Element* firstChild() const
    {
        return children.empty() ? nullptr : &children.front();
    }

    // Appends a child; the namespace defaults to this element's.
    Element& add(std::string_view name, std::optional<std::string_view> ns = std::nullopt);
    Element& addText(std::string_view name, std::string_view text);
};

[[nodiscard]] std::string escapeXml(std::string_view text);
// Serialises `e`; an xmlns attribute is written where its namespace differs from `parentNs`.
[[nodiscard]] std::string serialize(const Element& e, std::string_view parentNs = "jabber:client");
// Parses one complete element (a stored stanza, a test fixture). Nothing on malformed input.
[[nodiscard]] std::optional<Element> parseElement(
    std::string_view text, std::string_view defaultNs = "jabber:client");

// Incremental parser of an XMPP stream. Feed bytes as they arrive; callbacks run inside feed().
class StreamParser {
public:
    struct Callbacks {
        std::function<void(const Element& header)> streamOpened;  // attributes in header.attrs
        std::function<void(Element stanza)> stanza;
        std::function<void()> streamClosed;
    };
    static constexpr std::size_t kMaxStanzaBytes = 1 << 20;
    static constexpr int kMaxDepth = 64;

    explicit StreamParser(Callbacks callbacks);
    ~StreamParser();
    StreamParser(const StreamParser&) = delete;
    StreamParser& operator=(const StreamParser&) = delete;

    // False once the input is not well-formed XML or breaks a limit; the stream must then end.
    // A stanza may not exceed kMaxStanzaBytes, counting from the end of the one before, so an
    // unfinished start tag (which expat buffers whole) is bounded too.
    [[nodiscard]] bool feed(const char* data, std::size_t size);
    // Starts over for a restarted stream (after TLS or authentication).
    void reset();
    [[nodiscard]] const std::string& error() const { return error_; }
    // The failure was a size or depth limit rather than malformed XML.
    [[nodiscard]] bool brokeLimit() const;

    struct State;  // defined in Xml.cpp; public only so expat's C callbacks can name it

private:
    std::unique_ptr<State> state_;
    std::string error_;
};

}  // namespace imserver::internal
