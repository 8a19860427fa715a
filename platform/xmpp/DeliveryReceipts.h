// Message delivery receipts: the request a sender adds to a message, the receipt a recipient
// sends back, and an extension that answers requests (optional) and reports receipts.
#pragma once

#include "platform/xmpp/Extension.h"
#include "platform/xmpp/XmlElement.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace xmpp {

class DeliveryReceipts;

class DeliveryReceiptsDelegate {
public:
    virtual ~DeliveryReceiptsDelegate() = default;
    // A receipt for the message whose id is `messageId` arrived.
    virtual void receiptsDidReceiveReceipt(
        DeliveryReceipts&, const std::string& messageId, const XmlElement& message)
    {
    }
};

class DeliveryReceipts : public ExtensionWithDelegates<DeliveryReceiptsDelegate> {
public:
    [[nodiscard]] static std::shared_ptr<DeliveryReceipts> create();

    // <request xmlns='urn:xmpp:receipts'/>, added to an outgoing message.
    static void addRequest(XmlElement& message);
    [[nodiscard]] static bool hasRequest(const XmlElement& message);
    // The receipt for `message`, or nothing when it asks for none or has no id or sender.
    [[nodiscard]] static std::optional<XmlElement> makeReceipt(const XmlElement& message);
    // The id a receipt acknowledges, or nothing when `message` is no receipt.
    [[nodiscard]] static std::optional<std::string> receiptId(const XmlElement& message);

    // Answer requests automatically (on by default).
    void setAutoSendReceipts(bool on) { autoSend_.store(on); }

    // Overrides of StreamDelegate:
    void streamDidReceiveMessage(Stream&, const XmlElement& message) override;

private:
    DeliveryReceipts();

    std::atomic<bool> autoSend_ { true };
};

}  // namespace xmpp
