// Escaping for XML and HTML written by hand: "&", "<" and ">" always, the rest by flag, so every
// writer of markup shares one table.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

enum XmlEscapeFlag : unsigned {
    kXmlEscapeDoubleQuote = 1u << 0,  // "&quot;": inside a "..." attribute
    kXmlEscapeApostrophe = 1u << 1,  // "&apos;": inside a '...' attribute
    kXmlEscapeCarriageReturn = 1u << 2,  // "&#13;": a raw CR is read back as a line feed
};

// Everything inside an XML attribute, whichever quote surrounds it.
inline constexpr unsigned kXmlEscapeAttribute
    = kXmlEscapeDoubleQuote | kXmlEscapeApostrophe | kXmlEscapeCarriageReturn;

void appendXmlEscaped(std::string& out, std::string_view text, unsigned flags = 0);
[[nodiscard]] std::string xmlEscaped(std::string_view text, unsigned flags = 0);

}  // namespace foundation
