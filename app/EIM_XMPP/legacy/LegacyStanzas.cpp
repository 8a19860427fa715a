// Addresses and stanza pieces of the older interface.
#include "app/EIM_XMPP/legacy/LegacyStanzas.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/xmpp/Jid.h"

namespace legacy {

namespace {

// Builds "name + key @ host [/ resource]" and returns the full text, or nothing when the name is
// empty or the parts do not prepare. An empty `resource` gives a bare address. The four public
// address functions differ only in the host and resource they pass here.
std::optional<std::string> address(
    std::string_view name, std::string_view host, std::string_view resource)
{
    // Refused before the key is added: an empty name would otherwise become a node made of the key
    // alone, which no longer looks empty.
    if (name.empty())
        return std::nullopt;
    const std::string node = std::string(name) + NRIMPersonal::shareInstance()->appkey;
    // The parts are prepared one by one, so a name cannot move the stanza to another address.
    auto jid = xmpp::Jid::make(node, host, resource);
    if (!jid || jid->node() != xmpp::Jid::make(node, host)->node())
        return std::nullopt;
    return jid->full();
}

}  // namespace

std::optional<std::string> userAddress(std::string_view userName)
{
    return address(userName, ImAddress::domain(), im::wire::kResource);
}

std::optional<std::string> bareUserAddress(std::string_view userName)
{
    return address(userName, ImAddress::domain(), {});
}

std::optional<std::string> conferenceAddress(std::string_view groupId)
{
    // Rooms live on a subdomain: with the domain "example.com" the host is
    // "conference.example.com". groupAddress uses the group service host instead, so the two are
    // not interchangeable.
    return address(groupId, "conference." + ImAddress::domain(), {});
}

std::optional<std::string> groupAddress(std::string_view groupId)
{
    return address(groupId, ImAddress::groupService(), {});
}

std::string bareDomain()
{
    return ImAddress::domain();
}

xmpp::XmlElement messageHead(
    bool group, std::string_view to, std::string_view id, std::string_view attribute)
{
    xmpp::XmlElement message { "message" };
    message.setAttribute("type", group ? "groupchat" : "chat");
    message.setAttribute("to", std::string(to));
    message.setAttribute("id", std::string(id));
    if (!attribute.empty())
        message.setAttribute("attribute", std::string(attribute));
    return message;
}

void addBccForMessage(xmpp::XmlElement& stanza, const Names& list)
{
    XmlMessage::addBccForMessage(stanza, list);
}

xmpp::XmlElement& addText(xmpp::XmlElement& parent, std::string_view name, std::string_view text)
{
    // The child takes the parent's namespace, so a field added under an extension element belongs
    // to that extension and not to the surrounding message.
    xmpp::XmlElement child { std::string(name), parent.xmlns() };
    child.setText(std::string(text));
    return parent.addChild(std::move(child));
}

void addRequest(xmpp::XmlElement& stanza, bool typed)
{
    xmpp::XmlElement request { "request", im::wire::kReceipts };
    if (typed)
        request.setAttribute("type", im::wire::kReceiptRequestType);
    stanza.addChild(std::move(request));
}

void addFileExtension(xmpp::XmlElement& stanza, const Fields& fields)
{
    xmpp::XmlElement x { "x", im::wire::kFileExtension };
    // The order of `fields` becomes the order of the elements, and an empty value still yields its
    // element.
    for (const auto& [name, text] : fields)
        addText(x, name, text);
    stanza.addChild(std::move(x));
}

std::string pictureFileType(std::string_view name)
{
    // Only the last dot counts and case matters: "a.gif" gives "-1", while "a.GIF", "a.gif.png"
    // and a plain "gif" without a dot give "1".
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == "gif" ? "-1" : "1";
}

}  // namespace legacy
