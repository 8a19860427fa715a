/*
 * Escapes text one byte at a time in a single pass, so an ampersand written by a replacement is
 * never escaped again; xmlEscaped() runs the same pass into a fresh string.
 */
#include "platform/foundation/XmlEscape.h"

namespace foundation {

void appendXmlEscaped(std::string& out, std::string_view text, unsigned flags)
{
    // Room for the unescaped length only: each replacement is longer than its character, so `out`
    // may still grow.
    out.reserve(out.size() + text.size());
    for (char c : text) {
        switch (c) {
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
            out += (flags & kXmlEscapeDoubleQuote) ? "&quot;" : "\"";
            break;
        case '\'':
            out += (flags & kXmlEscapeApostrophe) ? "&apos;" : "'";
            break;
        case '\r':
            out += (flags & kXmlEscapeCarriageReturn) ? "&#13;" : "\r";
            break;
        default:
            out += c;
        }
    }
}

std::string xmlEscaped(std::string_view text, unsigned flags)
{
    std::string out;
    appendXmlEscaped(out, text, flags);
    return out;
}

}  // namespace foundation
