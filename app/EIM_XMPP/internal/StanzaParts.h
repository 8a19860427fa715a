// Pieces shared by the stanza builders.
#pragma once

#include "platform/xmpp/Jid.h"
#include "platform/xmpp/XmlElement.h"

#include <string>
#include <string_view>

namespace im::internal {

// A child that inherits the parent's namespace, so that it is written without an xmlns of
// its own, holding `text` as given.
inline xmpp::XmlElement& addTextChild(
    xmpp::XmlElement& parent, std::string_view name, std::string_view text)
{
    xmpp::XmlElement child { std::string(name), parent.xmlns() };
    child.setText(std::string(text));
    return parent.addChild(std::move(child));
}

// `address` through the stack's address preparation; "" when it is no valid address.
inline std::string preparedAddress(std::string_view address)
{
    auto jid = xmpp::Jid::parse(address);
    return jid ? jid->full() : std::string();
}

inline xmpp::XmlElement& addEmptyChild(xmpp::XmlElement& parent, std::string_view name)
{
    return parent.addChild(xmpp::XmlElement { std::string(name), parent.xmlns() });
}

// <iq type= id= [to=]>
inline xmpp::XmlElement iq(std::string_view type, std::string_view id, std::string_view to)
{
    xmpp::XmlElement e { "iq" };
    e.setAttribute("type", std::string(type));
    e.setAttribute("id", std::string(id));
    if (!to.empty())
        e.setAttribute("to", std::string(to));
    return e;
}

inline xmpp::XmlElement& addQuery(xmpp::XmlElement& iq, std::string_view xmlns)
{
    return iq.addChild(xmpp::XmlElement { "query", std::string(xmlns) });
}

}  // namespace im::internal
