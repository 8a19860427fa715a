// Redaction of elements before they reach the log.
#include "platform/xmpp/internal/StanzaLog.h"

#include "platform/foundation/Log.h"
#include "platform/xmpp/Namespaces.h"

namespace xmpp::internal {
namespace {

// The secret flag passes down the recursion, so once an element is secret, the text of its whole
// subtree is masked. Attributes are judged by their own names alone.
void redactInPlace(XmlElement& element, bool inSecret)
{
    const bool secret
        = inSecret || element.xmlns() == ns::kSasl || foundation::isSecretKey(element.name());
    if (secret && !element.text().empty())
        element.setText("***");
    for (const auto& [name, value] : element.attributes()) {
        if (foundation::isSecretKey(name))
            element.setAttribute(name, "***");
    }
    for (XmlElement& child : element.children())
        redactInPlace(child, secret);
}

}  // namespace

XmlElement redactedForLog(const XmlElement& element)
{
    // Masking works on a copy because the caller's element must keep its real values.
    XmlElement copy = element;
    redactInPlace(copy, false);
    return copy;
}

std::string describeForLog(const XmlElement& element)
{
    std::string text = redactedForLog(element).xmlString();
    constexpr std::size_t kMax = 2000;
    // The cut comes after redaction and counts bytes; the ellipsis is added on top of the 2,000.
    if (text.size() > kMax) {
        text.resize(kMax);
        text += "…";
    }
    return text;
}

}  // namespace xmpp::internal
