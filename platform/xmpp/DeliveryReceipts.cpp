// Receipt elements and the extension that answers and reports them.
#include "platform/xmpp/DeliveryReceipts.h"

#include "platform/xmpp/Jid.h"
#include "platform/xmpp/Namespaces.h"

namespace xmpp {

std::shared_ptr<DeliveryReceipts> DeliveryReceipts::create()
{
    // The constructor is private, which rules out std::make_shared. The object must live in a
    // shared_ptr, since attach() and shared() rely on it.
    return std::shared_ptr<DeliveryReceipts>(new DeliveryReceipts());
}

// The null queue makes Extension create a serial queue with this label.
DeliveryReceipts::DeliveryReceipts()
    : ExtensionWithDelegates(nullptr, "xmpp.receipts")
{
}

void DeliveryReceipts::addRequest(XmlElement& message)
{
    if (!hasRequest(message))
        message.addChild(XmlElement("request", ns::kReceipts));
}

bool DeliveryReceipts::hasRequest(const XmlElement& message)
{
    return message.child("request", ns::kReceipts) != nullptr;
}

std::optional<XmlElement> DeliveryReceipts::makeReceipt(const XmlElement& message)
{
    const std::string& type = message.attribute("type");
    // No receipts for errors; group messages are acknowledged by the room, not by each member.
    if (!hasRequest(message) || type == "error" || type == "groupchat"
        || message.attribute("id").empty() || !Jid::parse(message.attribute("from")))
        return std::nullopt;
    XmlElement receipt("message");
    receipt.setAttribute("to", message.attribute("from"));
    // A message without a type gets a receipt without one; a "chat" message gets a "chat" receipt.
    if (!type.empty())
        receipt.setAttribute("type", type);
    // The id goes on the new child, not on the receipt message. The receipt carries no request, so
    // it does not ask for a receipt in turn.
    receipt.addChild(XmlElement("received", ns::kReceipts))
        .setAttribute("id", message.attribute("id"));
    return receipt;
}

std::optional<std::string> DeliveryReceipts::receiptId(const XmlElement& message)
{
    const XmlElement* received = message.child("received", ns::kReceipts);
    if (!received)
        return std::nullopt;
    // Older peers put the id only on the message itself.
    const std::string& id = received->attribute("id");
    // With both ids missing the result is an empty string, not nullopt: the message still counts
    // as a receipt.
    return id.empty() ? message.attribute("id") : id;
}

void DeliveryReceipts::streamDidReceiveMessage(Stream& stream, const XmlElement& message)
{
    if (auto id = receiptId(message)) {
        // Delegates run on their own queues, so the call holds the extension alive and takes
        // copies of the id and the message.
        auto self = shared<DeliveryReceipts>();
        delegates().invoke([self, id = *id, message](DeliveryReceiptsDelegate& d) {
            d.receiptsDidReceiveReceipt(*self, id, message);
        });
        // A message that carries a receipt is only reported, never answered, even if it also holds
        // a request.
        return;
    }
    // Atomic because the setter may run on another thread than this queue.
    if (!autoSend_.load())
        return;
    if (auto receipt = makeReceipt(message))
        stream.send(std::move(*receipt));
}

}  // namespace xmpp
