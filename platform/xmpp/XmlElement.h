// An XML element tree for stanzas: name, namespace, ordered attributes, children in document
// order and the element's own text. Values, not identities: copy freely. Parsing goes through
// libxml2 with network access, DTDs and entity substitution switched off.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xmpp {

class XmlElement {
public:
    using Attribute = std::pair<std::string, std::string>;

    XmlElement() = default;
    explicit XmlElement(std::string name, std::string xmlns = {});

    // Parses one element from `text` (an XML declaration may come first). Nothing when the text
    // is not well-formed, holds a DTD, processing instructions, more than one root, or passes
    // the caps of XmlLimits.
    [[nodiscard]] static std::optional<XmlElement> parse(std::string_view text);

    // Name and namespace ----
    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The element's namespace URI; empty when it has none of its own.
    [[nodiscard]] const std::string& xmlns() const { return xmlns_; }
    void setXmlns(std::string xmlns) { xmlns_ = std::move(xmlns); }

    // Attributes, in the order they were added ----
    [[nodiscard]] const std::vector<Attribute>& attributes() const { return attributes_; }
    [[nodiscard]] bool hasAttribute(std::string_view name) const;
    // The value, or "" when missing.
    [[nodiscard]] const std::string& attribute(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> attributeIfPresent(std::string_view name) const;
    // Replaces the value in place when present, appends otherwise.
    XmlElement& setAttribute(std::string name, std::string value);
    void removeAttribute(std::string_view name);

    // Children ----
    [[nodiscard]] const std::vector<XmlElement>& children() const { return children_; }
    [[nodiscard]] std::vector<XmlElement>& children() { return children_; }
    // Appends and returns the stored child.
    XmlElement& addChild(XmlElement child);
    // First child named `name` (any namespace); nullptr when missing.
    [[nodiscard]] const XmlElement* child(std::string_view name) const;
    [[nodiscard]] XmlElement* child(std::string_view name);
    // First child named `name` whose namespace (or plain xmlns attribute) is `xmlns`.
    [[nodiscard]] const XmlElement* child(std::string_view name, std::string_view xmlns) const;
    // Every child named `name`.
    [[nodiscard]] std::vector<const XmlElement*> childrenNamed(std::string_view name) const;
    void removeChildren(std::string_view name);

    // Text ----
    // The element's own text (its text nodes joined).
    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    void appendText(std::string_view text) { text_.append(text); }
    // The text of the whole subtree in document order.
    [[nodiscard]] std::string stringValue() const;
    // The text of the child `name`, or "" when missing.
    [[nodiscard]] std::string childText(std::string_view name) const;

    // Serialising ----
    // The element as XML text. An xmlns attribute is written where the namespace differs from
    // the parent's (`parentXmlns`).
    [[nodiscard]] std::string xmlString(std::string_view parentXmlns = {}) const;

    friend bool operator==(const XmlElement&, const XmlElement&) = default;

private:
    void appendXml(std::string& out, std::string_view parentXmlns) const;
    void appendStringValue(std::string& out) const;

    std::string name_;
    std::string xmlns_;
    std::vector<Attribute> attributes_;
    std::vector<XmlElement> children_;
    std::string text_;
};

// Escapes text for element content (`attribute` also escapes quotes).
[[nodiscard]] std::string escapeXml(std::string_view text, bool attribute = false);

// Caps on what the parsers accept from a peer. A stream or document that passes one is refused
// as a whole.
struct XmlLimits {
    // Elements nested below the stream root (or below a parsed document's root).
    static constexpr std::size_t kMaxDepth = 64;
    // Bytes of names, attributes and text in one stanza or document.
    static constexpr std::size_t kMaxStanzaBytes = 1 << 20;
};

}  // namespace xmpp
